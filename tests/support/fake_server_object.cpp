/*
 * Plays the server object for driver tests by logging each request and handing back prepared
 * outcomes. An exchange is logged first, then answered from the script queue, else by the model,
 * else with an empty success; its result code and text go into the stub values that the error
 * interface reads. Time-out puts share the same log, so a test can check their order against the
 * exchanges.
 */
#include "tests/support/fake_server_object.h"

namespace quillon::test {

// Fills the values directly and not through the setters, so the log starts empty.
TFakeServerObject::TFakeServerObject() {
  PCCommNumberValue = 1;
  PCBaudRateValue = 5;
  PCACKTimeoutValue = DefaultAckTimeout;
  PCENQCountValue = DefaultEnqCount;
  PCENQTimeoutValue = DefaultEnqTimeout;
}

std::vector<TFakeCall> TFakeServerObject::Exchanges() const {
  std::vector<TFakeCall> out;
  for (const TFakeCall& c : calls_)
    if (c.What == TFakeCall::Kind::kExchange) out.push_back(c);
  return out;
}

void TFakeServerObject::Record(TFakeCall::Kind kind, std::int32_t value) {
  TFakeCall call;
  call.What = kind;
  call.Value = value;
  calls_.push_back(std::move(call));
  // A put counts as a success, so the error of an earlier exchange does not outlive it.
  ERResultValue = 0;
  ERDescriptionValue.clear();
}

void TFakeServerObject::SetPCACKTimeout(std::int32_t v) {
  AckTimeout = v;
  Record(TFakeCall::Kind::kAckTimeout, v);
}

void TFakeServerObject::SetPCENQCount(std::int32_t v) {
  EnqCount = v;
  Record(TFakeCall::Kind::kEnqCount, v);
}

void TFakeServerObject::SetPCENQTimeout(std::int32_t v) {
  EnqTimeout = v;
  Record(TFakeCall::Kind::kEnqTimeout, v);
}

void TFakeServerObject::PCSetDefault() {
  // Writing the values here instead of calling the setters logs one kSetDefault entry and no
  // separate puts.
  AckTimeout = DefaultAckTimeout;
  EnqCount = DefaultEnqCount;
  EnqTimeout = DefaultEnqTimeout;
  Record(TFakeCall::Kind::kSetDefault, 0);
}

void TFakeServerObject::SERun(std::span<const std::uint8_t> command,
                              std::vector<std::uint8_t>& answer, bool waitResponse,
                              std::int32_t intProtocol, std::span<const TTechSecretRange> secrets,
                              std::span<const TTechSecretRange> answerSecrets) {
  TFakeCall call;
  call.What = TFakeCall::Kind::kExchange;
  call.Payload.assign(command.begin(), command.end());
  call.WaitResponse = waitResponse;
  call.IntProtocol = intProtocol;
  call.Secrets.assign(secrets.begin(), secrets.end());
  call.AnswerSecrets.assign(answerSecrets.begin(), answerSecrets.end());
  // Logged by copy because the model still needs `call`; a model that re-enters the driver may
  // grow calls_ and invalidate references into it.
  calls_.push_back(call);

  TFakeAnswer reply;
  if (!script_.empty()) {
    reply = std::move(script_.front());
    script_.pop_front();
  } else if (model_) {
    reply = model_(call);
  }
  // Set after the model returns, so this outcome replaces that of a nested call.
  ERResultValue = reply.Result;
  ERDescriptionValue = reply.Text;
  if (reply.Result == 0)
    answer = std::move(reply.Reply);
  else
    answer.clear();
}

// Both factories share object_, which must be declared before link_ because link_'s initialiser
// copies it.
TFakeServerLink::TFakeServerLink()
    : object_(std::make_shared<TFakeServerObject>()),
      link_(
          [o = object_] { return std::static_pointer_cast<IKvExecutive>(o); },
          [o = object_](const AnsiString&) { return std::static_pointer_cast<IKvExecutive>(o); }) {
  link_.Connect("");
}

}  // namespace quillon::test
