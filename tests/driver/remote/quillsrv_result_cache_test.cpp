// The proxy against a scripted server object on a Unix socket: its outcome
// (ERResult, ERDescription) comes from the replies of the members that change
// it, without a round trip of its own; its calls end at their deadline and
// its pings find out a server that has stopped answering. The scripted object
// counts what the proxy asks and answers each mutating member with an
// outcome of its own; the real server with the ORNIK emulator shows that its
// replies carry the object's outcome.

// g++ 12 sees kj::Maybe<capnp::MessageSize> of the inlined RPC code as maybe
// uninitialized (it is not).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <capnp/rpc-twoparty.h>
#include <capnp/schema.h>
#include <gtest/gtest.h>
#include <kj/async-io.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "driver/common/driver_errors.h"
#include "driver/common/quillsrv_members.h"
#include "driver/common/tech_thread.h"
#include "driver/remote/quillsrv.capnp.h"
#include "driver/remote/quillsrv_link.h"
#include "emulators/ornik/ornik_server.h"
#include "tests/driver/common/ipc_test_fixture.h"
#include "tests/support/quillsrv_test_util.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using quillsrv_test::kAnswer;
using quillsrv_test::kCommand;
using quillsrv_test::LinkErrorCode;
using quillsrv_test::WaitUntil;

// What the scripted object holds as its outcome when it is asked directly.
constexpr std::int32_t kHeldResult = -77;
const WideString kHeldDescription = u"held \u0417";

// The description a reply carries with `result` (Cyrillic letters: the text
// crosses as UTF-8).
WideString ReplyDescription(std::int32_t result) {
  return u"\u041a\u043e\u0434 " + fiscal::AsciiToWide(std::to_string(result));
}

// What the test reads of the scripted object (shared with its thread).
struct TScript {
  std::atomic<int> resultReads{0};
  std::atomic<int> descriptionReads{0};
  // The value of the last SetPCCommNumber served.
  std::atomic<std::int32_t> lastCommNumber{0};
  // The limit every reply tells.
  std::atomic<std::uint32_t> limitMs{1000};
  std::atomic<int> pings{0};
  // From now on pings are not answered.
  std::atomic<bool> silent{false};
};

// A command the scripted object never answers.
const std::vector<std::uint8_t> kUnanswered{0xEE};

// The schema's number of a method.
std::int32_t Ordinal(const char* method) {
  return capnp::Schema::from<rpc::Quillsrv>().getMethodByName(method).getOrdinal();
}

// What the scripted object answers to a member: 100 + the ordinal of its
// method; SetPCCommNumber answers with its value.
template <TQuillsrvMember Member>
std::int32_t ScriptedResult(const char* method, std::int32_t commNumber) {
  if constexpr (Member == TQuillsrvMember::PCCommNumber) {
    return commNumber;
  } else {
    return 100 + Ordinal(method);
  }
}

// A value of each type to put.
template <class T>
T SampleValue();
template <>
WideString SampleValue() {
  return u"till";
}
template <>
bool SampleValue() {
  return true;
}
template <>
std::int32_t SampleValue() {
  return 7;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// Every mutating member answers with ScriptedResult (a negative port number
// fails the call); SERun gives the command reversed and its length as the
// code.
class TScriptedObject final : public rpc::Quillsrv::Server {
 public:
  explicit TScriptedObject(std::shared_ptr<TScript> script) : script_(std::move(script)) {}

#define SCRIPTED(Intf, Name, Kind, Type) SCRIPTED_##Kind(Name)
// clang-format off
#define SCRIPTED_Property(Name)                                         \
  kj::Promise<void> set##Name(Set##Name##Context context) override {   \
    return Answer<TQuillsrvMember::Name>(context, "set" #Name);        \
  }
// clang-format on
// clang-format off
#define SCRIPTED_Action(Name)                                           \
  kj::Promise<void> call##Name(Call##Name##Context context) override { \
    return Answer<TQuillsrvMember::Name>(context, "call" #Name);       \
  }
// clang-format on
#define SCRIPTED_ReadOnly(Name)
#define SCRIPTED_Outcome(Name)
#define SCRIPTED_Custom(Name)
  QUILLSRV_MEMBERS(SCRIPTED)
#undef SCRIPTED_Custom
#undef SCRIPTED_Outcome
#undef SCRIPTED_ReadOnly
#undef SCRIPTED_Action
#undef SCRIPTED_Property
#undef SCRIPTED

  kj::Promise<void> ping(PingContext context) override {
    if (script_->silent) return kj::NEVER_DONE;
    ++script_->pings;
    context.getResults().setLimitMs(script_->limitMs);
    return kj::READY_NOW;
  }

  kj::Promise<void> getPCCommNumber(GetPCCommNumberContext context) override {
    context.getResults().setValue(script_->lastCommNumber);
    return kj::READY_NOW;
  }

  kj::Promise<void> callSERun(CallSERunContext context) override {
    const auto command = context.getParams().getCommand();
    if (std::vector<std::uint8_t>(command.begin(), command.end()) == kUnanswered) {
      return kj::NEVER_DONE;
    }
    std::vector<std::uint8_t> answer(command.begin(), command.end());
    std::reverse(answer.begin(), answer.end());
    auto results = context.getResults();
    results.setAnswer(kj::arrayPtr(answer.data(), answer.size()));
    Reply(results, static_cast<std::int32_t>(command.size()));
    return kj::READY_NOW;
  }

  kj::Promise<void> getERResult(GetERResultContext context) override {
    ++script_->resultReads;
    context.getResults().setValue(kHeldResult);
    return kj::READY_NOW;
  }

  kj::Promise<void> getERDescription(GetERDescriptionContext context) override {
    ++script_->descriptionReads;
    const std::string text = fiscal::WideToUtf8(kHeldDescription);
    context.getResults().setValue(kj::StringPtr(text.c_str(), text.size()));
    return kj::READY_NOW;
  }

 private:
  template <TQuillsrvMember Member, class Context>
  kj::Promise<void> Answer(Context& context, const char* method) {
    std::int32_t value = 0;
    if constexpr (Member == TQuillsrvMember::PCCommNumber) {
      value = context.getParams().getValue();
      if (value < 0) return KJ_EXCEPTION(FAILED, "refused");
      script_->lastCommNumber = value;
    }
    Reply(context.getResults(), ScriptedResult<Member>(method, value));
    return kj::READY_NOW;
  }

  template <class Results>
  void Reply(Results results, std::int32_t result) {
    results.setResult(result);
    results.setLimitMs(script_->limitMs);
    const std::string text = fiscal::WideToUtf8(ReplyDescription(result));
    results.setDescription(kj::StringPtr(text.c_str(), text.size()));
  }

  std::shared_ptr<TScript> script_;
};
#pragma GCC diagnostic pop

// Serves a new scripted object to every connection on `path`, on a thread of
// its own, until Stop (which drops every connection).
class TScriptedServer {
 public:
  TScriptedServer(std::string path, std::shared_ptr<TScript> script) {
    std::promise<void> listening;
    auto ready = listening.get_future();
    thread_ = std::thread([this, path = std::move(path), script = std::move(script), &listening] {
      auto io = kj::setupAsyncIo();
      auto stop = kj::newPromiseAndCrossThreadFulfiller<void>();
      stop_ = kj::mv(stop.fulfiller);
      auto address =
          io.provider->getNetwork().parseAddress(kj::str("unix:", path.c_str())).wait(io.waitScope);
      auto listener = address->listen();
      {
        capnp::TwoPartyServer server(kj::heap<TScriptedObject>(script));
        auto serving = server.listen(*listener);
        listening.set_value();
        stop.promise.exclusiveJoin(kj::mv(serving)).wait(io.waitScope);
      }
    });
    ready.wait();
  }
  ~TScriptedServer() noexcept { Stop(); }
  TScriptedServer(const TScriptedServer&) = delete;
  TScriptedServer& operator=(const TScriptedServer&) = delete;

  void Stop() {
    if (!thread_.joinable()) return;
    stop_->fulfill();
    thread_.join();
  }

 private:
  kj::Own<kj::CrossThreadPromiseFulfiller<void>> stop_;
  std::thread thread_;
};

class QuillsrvResultCacheTest : public ::testing::Test {
 protected:
  std::shared_ptr<IKvExecutive> Connect(TQuillsrvEndpoint endpoint = {}) {
    endpoint.SocketPath = path_;
    return ConnectQuillsrv(endpoint);
  }

  fiscal::test::TempDir dir_{"quillsrv-cache"};
  std::string path_ = (dir_.Path() / "scripted.sock").string();
  std::shared_ptr<TScript> script_ = std::make_shared<TScript>();
  TScriptedServer server_{path_, script_};
};

TEST_F(QuillsrvResultCacheTest, EveryMutatingMemberSetsTheOutcomeFromItsReply) {
  auto executive = Connect();
  auto error = QueryKv<IKvError>(executive);
  // Before any member has told it, the outcome is asked of the object.
  EXPECT_EQ(error->ERResult(), kHeldResult);
  EXPECT_EQ(error->ERDescription(), kHeldDescription);
  EXPECT_EQ(script_->resultReads, 1);
  EXPECT_EQ(script_->descriptionReads, 1);

  struct Case {
    const char* name;
    std::function<void()> call;
    std::int32_t result;
  };
  std::vector<std::uint8_t> answer;
#define MUTATING(Intf, Name, Kind, Type) MUTATING_##Kind(Intf, Name, Type)
#define MUTATING_Property(Intf, Name, Type)                                        \
  {"Set" #Name, [&] { QueryKv<Intf>(executive)->Set##Name(SampleValue<Type>()); }, \
   ScriptedResult<TQuillsrvMember::Name>("set" #Name, SampleValue<std::int32_t>())},
#define MUTATING_Action(Intf, Name, Type)            \
  {#Name, [&] { QueryKv<Intf>(executive)->Name(); }, \
   ScriptedResult<TQuillsrvMember::Name>("call" #Name, 0)},
#define MUTATING_ReadOnly(Intf, Name, Type)
#define MUTATING_Outcome(Intf, Name, Type)
#define MUTATING_Custom(Intf, Name, Type)
  // clang-format off
  const Case cases[] = {
      QUILLSRV_MEMBERS(MUTATING)
      {"SERun",
       [&] { executive->SERun(std::vector<std::uint8_t>{1, 2, 3, 4}, answer, true, 0, {}, {}); },
       4},
  };
  // clang-format on
#undef MUTATING_Custom
#undef MUTATING_Outcome
#undef MUTATING_ReadOnly
#undef MUTATING_Action
#undef MUTATING_Property
#undef MUTATING
  for (const auto& c : cases) {
    c.call();
    EXPECT_EQ(error->ERResult(), c.result) << c.name;
    EXPECT_EQ(error->ERDescription(), ReplyDescription(c.result)) << c.name;
  }
  EXPECT_EQ(answer, (std::vector<std::uint8_t>{4, 3, 2, 1}));
  // None of them cost a question of its own.
  EXPECT_EQ(script_->resultReads, 1);
  EXPECT_EQ(script_->descriptionReads, 1);
}

TEST_F(QuillsrvResultCacheTest, AFailedCallForgetsTheOutcome) {
  auto executive = Connect();
  auto pc = QueryKv<IKvPortConnect>(executive);
  auto error = QueryKv<IKvError>(executive);
  pc->SetPCCommNumber(5);
  ASSERT_EQ(error->ERResult(), 5);
  EXPECT_EQ(LinkErrorCode([&] { pc->SetPCCommNumber(-1); }), -13);
  // Nobody knows what the failed call left behind: the object is asked.
  EXPECT_EQ(error->ERResult(), kHeldResult);
  EXPECT_EQ(error->ERDescription(), kHeldDescription);
  EXPECT_EQ(script_->resultReads, 1);
}

TEST_F(QuillsrvResultCacheTest, CallsFromSeveralThreadsLeaveTheOutcomeOfTheLastServed) {
  auto executive = Connect();
  auto pc = QueryKv<IKvPortConnect>(executive);
  auto error = QueryKv<IKvError>(executive);
  // Rounds of one call from each thread at once; after each round the outcome
  // is that of the call the object served last.
  constexpr int kThreads = 4;
  constexpr int kRounds = 100;
  std::atomic<int> wrongRounds{0};
  std::barrier roundEnd(kThreads, [&]() noexcept {
    if (error->ERResult() != script_->lastCommNumber) ++wrongRounds;
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 1; round <= kRounds; ++round) {
        pc->SetPCCommNumber(round * 10 + t);
        roundEnd.arrive_and_wait();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrongRounds, 0);
  const std::int32_t last = pc->PCCommNumber();
  EXPECT_EQ(error->ERResult(), last);
  EXPECT_EQ(error->ERDescription(), ReplyDescription(last));
  EXPECT_EQ(script_->resultReads, 0);
}

TEST_F(QuillsrvResultCacheTest, ALostLinkRaisesLinkErrorAlsoForTheOutcome) {
  auto executive = Connect();
  auto pc = QueryKv<IKvPortConnect>(executive);
  auto error = QueryKv<IKvError>(executive);
  pc->SetPCCommNumber(5);
  ASSERT_EQ(error->ERResult(), 5);
  server_.Stop();
  EXPECT_TRUE(WaitUntil([&] { return LinkErrorCode([&] { error->ERResult(); }) == -13; }));
  EXPECT_EQ(LinkErrorCode([&] { error->ERDescription(); }), -13);
}

TEST_F(QuillsrvResultCacheTest, ACallNotAnsweredByItsDeadlineIsMinusThirteenAndLosesTheLink) {
  script_->limitMs = 100;
  TQuillsrvEndpoint endpoint;
  endpoint.CallMargin = std::chrono::milliseconds(200);
  auto executive = Connect(endpoint);
  auto pc = QueryKv<IKvPortConnect>(executive);
  pc->SetPCACKTimeout(20);  // a reply tells the limit too
  ASSERT_EQ(QueryKv<IKvError>(executive)->ERResult(), 100 + Ordinal("setPCACKTimeout"));

  auto text = std::make_shared<std::string>();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(quillsrv_test::FinishesWithin(std::chrono::seconds(10), [executive, text] {
    std::vector<std::uint8_t> answer;
    *text = quillsrv_test::LinkErrorText(
        [&] { executive->SERun(kUnanswered, answer, true, 0, {}, {}); });
  }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(*text, " (no answer within 300 ms)");
  EXPECT_TRUE(QueryKv<IKvLink>(executive)->LinkLost());
  EXPECT_EQ(LinkErrorCode([&] { pc->PCCommNumber(); }), -13);
}

TEST_F(QuillsrvResultCacheTest, AnIdleLinkPingsAndAServerThatStopsAnsweringIsLost) {
  TQuillsrvEndpoint endpoint;
  endpoint.PingInterval = std::chrono::milliseconds(20);
  endpoint.PingDeadline = std::chrono::milliseconds(200);
  auto executive = Connect(endpoint);
  auto link = QueryKv<IKvLink>(executive);
  EXPECT_TRUE(WaitUntil([&] { return script_->pings >= 4; }));
  EXPECT_FALSE(link->LinkLost());
  script_->silent = true;
  EXPECT_TRUE(WaitUntil([&] { return link->LinkLost(); }, std::chrono::seconds(10)));
  const std::string text =
      quillsrv_test::LinkErrorText([&] { QueryKv<IKvPortConnect>(executive)->PCCommNumber(); });
  EXPECT_EQ(text, " (the link is lost)");
}

// The real server's replies carry its object's outcome, step by step.
class QuillsrvServerOutcomeTest : public ::testing::Test {
 protected:
  static constexpr int kCom = 27;

  void SetUp() override {
    ipc_test::UseOwnIpcPrefix();
    emulator_.SetAnswer(kCommand, kAnswer);
    emulator_.Start();
    comEnv_ = std::make_unique<fiscal::test::ScopedEnv>("FISCAL_COM" + std::to_string(kCom),
                                                        emulator_.SlavePath());
    TQuillsrvServerConfig config;
    config.SocketPath = (dir_.Path() / "quillsrv.sock").string();
    config.ObjectOptions.LogFileName = (dir_.Path() / "log.txt").string();
    endpoint_.SocketPath = config.SocketPath;
    server_ = std::make_unique<TQuillsrvServer>(std::move(config));
    runThread_ = std::thread([this] { server_->Run(); });
    server_->WaitListening();
  }
  void TearDown() override {
    server_->Stop();
    runThread_.join();
    emulator_.Stop();
    ipc_test::RemoveOwnIpcFiles();
  }

  fiscal::test::TempDir dir_{"quillsrv-outcome"};
  ornik_emu::OrnikServer emulator_;
  std::unique_ptr<fiscal::test::ScopedEnv> comEnv_;
  TQuillsrvEndpoint endpoint_;
  std::unique_ptr<TQuillsrvServer> server_;
  std::thread runThread_;
};

TEST_F(QuillsrvServerOutcomeTest, EachReplyCarriesTheObjectsOutcome) {
  auto executive = ConnectQuillsrv(endpoint_);
  auto pc = QueryKv<IKvPortConnect>(executive);
  auto error = QueryKv<IKvError>(executive);
  std::vector<std::uint8_t> answer;
  const std::vector<std::uint8_t> tooLong(kTechBufferSize + 1, 0x01);
  struct Step {
    const char* name;
    std::function<void()> call;
    std::int32_t result;
  };
  const Step steps[] = {
      {"exchange without a protocol", [&] { executive->SERun(kCommand, answer, true, 0, {}, {}); },
       kResultDeviceNotEnabled},
      {"unknown protocol", [&] { pc->SetPCProtocol(9); }, kResultInvalidValue},
      {"protocol", [&] { pc->SetPCProtocol(kKvProtocolOrnik1); }, kResultOk},
      {"bad baud rate", [&] { pc->SetPCBaudRate(2); }, kResultInvalidValue},
      {"baud rate", [&] { pc->SetPCBaudRate(18); }, kResultOk},
      {"port", [&] { pc->SetPCCommNumber(kCom); }, kResultOk},
      {"open", [&] { pc->SetPCConnected(true); }, kResultOk},
      {"exchange", [&] { executive->SERun(kCommand, answer, true, 0, {}, {}); }, kResultOk},
      {"command too long", [&] { executive->SERun(tooLong, answer, true, 0, {}, {}); },
       kResultInvalidValue},
      {"exchange again", [&] { executive->SERun(kCommand, answer, true, 0, {}, {}); }, kResultOk},
  };
  for (const auto& step : steps) {
    step.call();
    EXPECT_EQ(error->ERResult(), step.result) << step.name;
    EXPECT_EQ(error->ERDescription(), u"") << step.name;
  }
  EXPECT_EQ(answer, kAnswer);
}

}  // namespace
}  // namespace quillon
