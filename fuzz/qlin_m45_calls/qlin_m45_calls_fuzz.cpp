// Arbitrary names and values through the 1C interface and the dispatch of the
// automation object, to every member, over a fake server link: every call
// ends in a result code (S_OK and ResultCode, S_FALSE, or a dispatch error);
// none lets a failure escape (DISP_E_EXCEPTION) and a method's value is
// always ResultCode.
//
// Input: a series of commands, each a selector byte and its operands:
//   0 FindProp/FindMethod by a name (length byte, UTF-8 bytes)
//   1 GetPropVal   2 SetPropVal (number byte, value)   3 CallAsFunc (number byte)
//   4 Invoke by member row (row byte, flags byte, value)
// A value is a kind byte and up to eight bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "driver/automation/quillon_object.h"
#include "tests/support/fake_server_object.h"

namespace {

using namespace quillon;
using fiscal::automation::Variant;

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint64_t Bytes(std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | Byte();
    return v;
  }
  std::string Text() {
    const std::size_t n = Byte() % 48;
    std::string s;
    for (std::size_t i = 0; i < n && !Done(); ++i) s += static_cast<char>(Byte());
    return s;
  }
  Variant Value() {
    switch (Byte() % 6) {
      case 0:
        return Variant::Int32(static_cast<std::int32_t>(Bytes(4)));
      case 1: {
        const std::uint64_t bits = Bytes(8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return Variant::Double(d);
      }
      case 2:
        return Variant::String(fiscal::Utf8ToWide(Text()));
      case 3:
        return Variant::Bool(Byte() & 1);
      case 4:
        return Variant::Integer(fiscal::automation::VT_I8, static_cast<std::int64_t>(Bytes(8)));
      default:
        return Variant();
    }
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

struct Harness {
  std::shared_ptr<test::TFakeServerObject> server = std::make_shared<test::TFakeServerObject>();
  ComPtr<automation::IDispatch> dispatch;
  ComPtr<onec::ILanguageExtender> ext;

  Harness() {
    std::string templ = (std::filesystem::temp_directory_path() / "fuzzqlin.XXXXXX").string();
    if (!::mkdtemp(templ.data())) std::abort();
    ::setenv("FISCAL_REGISTRY_DIR", templ.c_str(), 1);
    SetLocalServerFactories([this] { return server; },
                            [this](const AnsiString&) { return server; });
    const auto object = TQlinM45::Create();
    dispatch = object.As<automation::IDispatch>();
    ext = object.As<onec::ILanguageExtender>();
  }
};

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckMethodResult(automation::HRESULT hr, const Variant& v) {
  Check(hr != automation::DISP_E_EXCEPTION);
  if (hr == automation::S_OK)
    Check(v.Type() == automation::VT_I4 && v.RawInteger() == TQlinM45::Results().ResultCode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness h;
  Reader in(data, size);
  for (int steps = 0; !in.Done() && steps < 64; ++steps) {
    std::int32_t count = 0;
    const std::uint8_t op = in.Byte() % 5;
    if (op == 0) {
      const WideString name = fiscal::Utf8ToWide(in.Text());
      std::int32_t n = 0;
      const auto a = h.ext->FindProp(name.c_str(), &n);
      Check((a == automation::S_OK) == (n >= 0));
      const auto b = h.ext->FindMethod(name.c_str(), &n);
      Check((b == automation::S_OK) == (n >= 0));
    } else if (op == 1 || op == 2) {
      h.ext->GetNProps(&count);
      const std::int32_t n = static_cast<std::int8_t>(in.Byte()) % (count + 8);
      Variant v = op == 2 ? in.Value() : Variant();
      const auto hr = op == 1 ? h.ext->GetPropVal(n, &v) : h.ext->SetPropVal(n, &v);
      Check(hr == automation::S_OK || hr == automation::S_FALSE);
      if (op == 1 && hr == automation::S_OK) Check(v.Type() != automation::VT_BOOL);
    } else if (op == 3) {
      h.ext->GetNMethods(&count);
      const std::int32_t n = static_cast<std::int8_t>(in.Byte()) % (count + 8);
      Variant v;
      const auto hr = h.ext->CallAsFunc(n, &v, nullptr);
      Check(hr == automation::S_OK || hr == automation::S_FALSE);
      if (hr == automation::S_OK) CheckMethodResult(hr, v);
    } else {
      const TQlinMember& m = kQlinM45Members[in.Byte() % kQlinM45MemberCount];
      const std::uint16_t flags = static_cast<std::uint16_t>(in.Byte() & 0x07);
      Variant arg = in.Value();
      Variant result;
      const bool put = (flags & automation::DISPATCH_PROPERTYPUT) != 0;
      const auto hr =
          h.dispatch->Invoke(m.DispID, flags, put ? &arg : nullptr, put ? 1 : 0, &result, nullptr);
      Check(hr != automation::DISP_E_EXCEPTION || m.Reaches == TMemberReach::Kept);
      if (hr == automation::S_OK && m.Access == TMemberAccess::Method && !put)
        CheckMethodResult(hr, result);
    }
  }
  return 0;
}
