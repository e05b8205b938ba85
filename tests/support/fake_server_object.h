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
#include <vector>

#include "driver/common/quillsrv_intf.h"
#include "driver/remote/local_server.h"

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

class TFakeServerObject final : public IKvLocalServer,
                                public IKvPortConnect,
                                public IKvError,
                                public IKvExecutive {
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

  // IKvLocalServer
  WideString LSRemoteMachineName() override { return MachineName; }
  void SetLSRemoteMachineName(const WideString& v) override { MachineName = v; }
  WideString LSRemoteApplicationName() override { return ApplicationName; }
  void SetLSRemoteApplicationName(const WideString& v) override { ApplicationName = v; }
  WideString LSRemoteDriverName() override { return DriverName; }
  void SetLSRemoteDriverName(const WideString& v) override { DriverName = v; }
  WideString LSVersion() override { return Version; }
  bool LSLogEnabled() override { return LogEnabled; }
  void SetLSLogEnabled(bool v) override { LogEnabled = v; }

  // IKvPortConnect
  std::int32_t PCCommNumber() override { return CommNumber; }
  void SetPCCommNumber(std::int32_t v) override { CommNumber = v; }
  std::int32_t PCBaudRate() override { return BaudRate; }
  void SetPCBaudRate(std::int32_t v) override { BaudRate = v; }
  bool PCConnected() override { return Connected; }
  void SetPCConnected(bool v) override { Connected = v; }
  std::int32_t PCProtocol() override { return Protocol; }
  void SetPCProtocol(std::int32_t v) override { Protocol = v; }
  std::int32_t PCACKTimeout() override { return AckTimeout; }
  void SetPCACKTimeout(std::int32_t v) override;
  std::int32_t PCENQCount() override { return EnqCount; }
  void SetPCENQCount(std::int32_t v) override;
  std::int32_t PCENQTimeout() override { return EnqTimeout; }
  void SetPCENQTimeout(std::int32_t v) override;
  void PCSetDefault() override;

  // IKvError
  std::int32_t ERResult() override { return result_; }
  WideString ERDescription() override { return resultText_; }

  // IKvExecutive
  void SERun(std::span<const std::uint8_t> command, std::vector<std::uint8_t>& answer,
             bool waitResponse, std::int32_t intProtocol,
             std::span<const TTechSecretRange> secrets,
             std::span<const TTechSecretRange> answerSecrets) override;

  // What the object was told, readable and settable by the test.
  WideString MachineName, ApplicationName, DriverName, Version;
  bool LogEnabled = false;
  std::int32_t CommNumber = 1, BaudRate = 5, Protocol = 0;
  bool Connected = false;
  // The defaults PCSetDefault restores.
  std::int32_t DefaultAckTimeout = 500, DefaultEnqCount = 10, DefaultEnqTimeout = 10000;
  std::int32_t AckTimeout = 500, EnqCount = 10, EnqTimeout = 10000;

 private:
  void Record(TFakeCall::Kind kind, std::int32_t value);

  std::vector<TFakeCall> calls_;
  std::deque<TFakeAnswer> script_;
  TModel model_;
  std::int32_t result_ = 0;
  WideString resultText_;
};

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
