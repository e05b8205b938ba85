#pragma once
// What the drivers' components need of the class library's component base:
// an owner that frees what it owns, the designing and loading flags of the
// component state, and Loaded, called once streaming has finished.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace fiscal {

enum TComponentStateFlag : std::uint8_t { csLoading = 1, csDesigning = 2 };

class TComponent {
 public:
  explicit TComponent(TComponent* owner = nullptr) : owner_(owner) {
    if (owner_) owner_->components_.push_back(this);
  }
  virtual ~TComponent() {
    // Owned components go first, newest last created first out.
    while (!components_.empty()) {
      TComponent* c = components_.back();
      components_.pop_back();
      c->owner_ = nullptr;
      delete c;
    }
    if (owner_) {
      auto& list = owner_->components_;
      list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
  }
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const noexcept { return owner_; }
  int ComponentCount() const noexcept { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const {
    return components_.at(static_cast<std::size_t>(index));
  }

  std::uint8_t ComponentState() const noexcept { return state_; }
  bool Designing() const noexcept { return state_ & csDesigning; }
  bool Loading() const noexcept { return state_ & csLoading; }
  void SetDesigning(bool on) noexcept { SetFlag(csDesigning, on); }

  // Streaming: BeginLoading before the properties are read, then EndLoading,
  // which clears the flag and calls Loaded.
  void BeginLoading() noexcept { SetFlag(csLoading, true); }
  void EndLoading() {
    SetFlag(csLoading, false);
    Loaded();
  }

 protected:
  virtual void Loaded() {}

 private:
  void SetFlag(std::uint8_t flag, bool on) noexcept {
    state_ = static_cast<std::uint8_t>(on ? (state_ | flag) : (state_ & ~flag));
  }

  TComponent* owner_;
  std::vector<TComponent*> components_;
  std::uint8_t state_ = 0;
};

}  // namespace fiscal
