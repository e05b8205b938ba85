#pragma once
// A low-level server object for tests of the driver objects: the four
// interfaces of one object, with no port and no thread behind them. It
// records every exchange (payload, wait flag, IntProtocol, secret ranges) and
// every time-out put and PCSetDefault, in the order they came, and answers
// each exchange from a script (reply bytes, or a result code with its text),
// else from a register model's callback, else with no bytes.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "driver/common/quillsrv_intf.h"
#include "driver/remote/local_server.h"
#include "tests/support/quillsrv_stubs.h"

namespace quillon::test {

using Bytes = std::vector<std::uint8_t>;

// One request the object was given.
struct TFakeCall {
  enum class Kind { kExchange, kAckTimeout, kEnqTimeout, kEnqCount, kSetDefault };
  Kind What = Kind::kExchange;
  // kExchange
  Bytes Payload;
  bool WaitResponse = false;
  std::int32_t IntProtocol = 0;
  std::vector<TTechSecretRange> Secrets;
  std::vector<TTechSecretRange> AnswerSecrets;
  // The time-out puts
  std::int32_t Value = 0;
};

// The outcome of one exchange: the reply when Result is 0, else the result
// code with its text (and no reply).
struct TFakeAnswer {
  Bytes Reply;
  std::int32_t Result = 0;
  WideString Text;

  static TFakeAnswer Of(Bytes reply) { return {std::move(reply), 0, {}}; }
  static TFakeAnswer Failure(std::int32_t result, WideString text = {}) {
    return {{}, result, std::move(text)};
  }
};

// The value members are the stubs' (Name##Value, see quillsrv_stubs.h), so a
// member added to the list is served here with no edit; the fake adds the
// recording of the time-out puts and of PCSetDefault, the exchanges and a link
// that a test can report lost (LinkLostValue).
class TFakeServerObject final : public TStubObject, public IKvLink {
 public:
  using TModel = std::function<TFakeAnswer(const TFakeCall& exchange)>;

  // Answers for the coming exchanges, one each, in order.
  void Script(TFakeAnswer answer) { script_.push_back(std::move(answer)); }
  // Answers the exchanges the script has none for. It may call into the
  // driver object, as the host does while a wait loop processes messages.
  void SetModel(TModel model) { model_ = std::move(model); }

  const std::vector<TFakeCall>& Calls() const noexcept { return calls_; }
  std::vector<TFakeCall> Exchanges() const;
  void ClearCalls() { calls_.clear(); }

  void SetPCACKTimeout(std::int32_t v) override;
  void SetPCENQCount(std::int32_t v) override;
  void SetPCENQTimeout(std::int32_t v) override;
  void PCSetDefault() override;

  void SERun(std::span<const std::uint8_t> command, std::vector<std::uint8_t>& answer,
             bool waitResponse, std::int32_t intProtocol, std::span<const TTechSecretRange> secrets,
             std::span<const TTechSecretRange> answerSecrets) override;

  bool LinkLost() override { return LinkLostValue; }
  bool LinkLostValue = false;

  // Shorter names of the stubs' values, readable and settable by the test.
  WideString &MachineName = LSRemoteMachineNameValue,
             &ApplicationName = LSRemoteApplicationNameValue, &DriverName = LSRemoteDriverNameValue,
             &Version = LSVersionValue;
  bool& LogEnabled = LSLogEnabledValue;
  std::int32_t &CommNumber = PCCommNumberValue, &BaudRate = PCBaudRateValue,
               &Protocol = PCProtocolValue;
  bool& Connected = PCConnectedValue;
  std::int32_t &AckTimeout = PCACKTimeoutValue, &EnqCount = PCENQCountValue,
               &EnqTimeout = PCENQTimeoutValue;
  // The defaults PCSetDefault restores.
  std::int32_t DefaultAckTimeout = 500, DefaultEnqCount = 10, DefaultEnqTimeout = 10000;

  TFakeServerObject();
  TFakeServerObject(const TFakeServerObject&) = delete;
  TFakeServerObject& operator=(const TFakeServerObject&) = delete;

 private:
  void Record(TFakeCall::Kind kind, std::int32_t value);

  std::vector<TFakeCall> calls_;
  std::deque<TFakeAnswer> script_;
  TModel model_;
};

// An object that offers only the interfaces of the given stubs, for the
// links that must cope with an object lacking some.
template <class... Stubs>
class TFakePartialObject final : public Stubs... {};

// A server link connected to a fresh fake object through its factories (the
// same object for this process and for any machine name).
class TFakeServerLink {
 public:
  TFakeServerLink();
  TLocalServer& Link() noexcept { return link_; }
  TFakeServerObject& Object() noexcept { return *object_; }

 private:
  std::shared_ptr<TFakeServerObject> object_;
  TLocalServer link_;
};

}  // namespace quillon::test
