// The proxy's outcome (ERResult, ERDescription) comes from the replies of the
// members that change it, without a round trip of its own. A scripted server
// object on a Unix socket counts what the proxy asks and answers each
// mutating member with an outcome of its own; the real server with the ORNIK
// emulator shows that its replies carry the object's outcome.

// g++ 12 sees kj::Maybe<capnp::MessageSize> of the inlined RPC code as maybe
// uninitialized (it is not).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <capnp/rpc-twoparty.h>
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
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// Every mutating member answers with its own code: 100 + its ordinal in the
// schema; SetPCCommNumber answers with its value (a negative value fails the
// call); SERun gives the command reversed and its length as the code.
class TScriptedObject final : public rpc::Quillsrv::Server {
 public:
  explicit TScriptedObject(std::shared_ptr<TScript> script) : script_(std::move(script)) {}

#define SCRIPTED_SETTER(Method, Context, Ordinal)                   \
  kj::Promise<void> Method(Context context) override {             \
    Reply(context.getResults(), 100 + (Ordinal));                  \
    return kj::READY_NOW;                                          \
  }
  SCRIPTED_SETTER(setLSRemoteMachineName, SetLSRemoteMachineNameContext, 1)
  SCRIPTED_SETTER(setLSRemoteApplicationName, SetLSRemoteApplicationNameContext, 3)
  SCRIPTED_SETTER(setLSRemoteDriverName, SetLSRemoteDriverNameContext, 5)
  SCRIPTED_SETTER(setLSLogEnabled, SetLSLogEnabledContext, 8)
  SCRIPTED_SETTER(setPCBaudRate, SetPCBaudRateContext, 12)
  SCRIPTED_SETTER(setPCConnected, SetPCConnectedContext, 14)
  SCRIPTED_SETTER(setPCProtocol, SetPCProtocolContext, 16)
  SCRIPTED_SETTER(setPCACKTimeout, SetPCACKTimeoutContext, 18)
  SCRIPTED_SETTER(setPCENQCount, SetPCENQCountContext, 20)
  SCRIPTED_SETTER(setPCENQTimeout, SetPCENQTimeoutContext, 22)
  SCRIPTED_SETTER(pcSetDefault, PcSetDefaultContext, 23)
#undef SCRIPTED_SETTER

  kj::Promise<void> setPCCommNumber(SetPCCommNumberContext context) override {
    const std::int32_t value = context.getParams().getValue();
    if (value < 0) return KJ_EXCEPTION(FAILED, "refused");
    script_->lastCommNumber = value;
    Reply(context.getResults(), value);
    return kj::READY_NOW;
  }

  kj::Promise<void> getPCCommNumber(GetPCCommNumberContext context) override {
    context.getResults().setValue(script_->lastCommNumber);
    return kj::READY_NOW;
  }

  kj::Promise<void> seRun(SeRunContext context) override {
    const auto command = context.getParams().getCommand();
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
  template <class Results>
  static void Reply(Results results, std::int32_t result) {
    results.setResult(result);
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
      auto address = io.provider->getNetwork().parseAddress(kj::str("unix:", path.c_str())).wait(io.waitScope);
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
  std::shared_ptr<IKvExecutive> Connect() {
    TQuillsrvEndpoint endpoint;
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
  auto local = QueryKv<IKvLocalServer>(executive);
  auto pc = QueryKv<IKvPortConnect>(executive);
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
  const Case cases[] = {
      {"SetLSRemoteMachineName", [&] { local->SetLSRemoteMachineName(u"till"); }, 101},
      {"SetLSRemoteApplicationName", [&] { local->SetLSRemoteApplicationName(u"app"); }, 103},
      {"SetLSRemoteDriverName", [&] { local->SetLSRemoteDriverName(u"drv"); }, 105},
      {"SetLSLogEnabled", [&] { local->SetLSLogEnabled(true); }, 108},
      {"SetPCCommNumber", [&] { pc->SetPCCommNumber(7); }, 7},
      {"SetPCBaudRate", [&] { pc->SetPCBaudRate(18); }, 112},
      {"SetPCConnected", [&] { pc->SetPCConnected(true); }, 114},
      {"SetPCProtocol", [&] { pc->SetPCProtocol(1); }, 116},
      {"SetPCACKTimeout", [&] { pc->SetPCACKTimeout(500); }, 118},
      {"SetPCENQCount", [&] { pc->SetPCENQCount(3); }, 120},
      {"SetPCENQTimeout", [&] { pc->SetPCENQTimeout(500); }, 122},
      {"PCSetDefault", [&] { pc->PCSetDefault(); }, 123},
      {"SERun", [&] { executive->SERun(std::vector<std::uint8_t>{1, 2, 3, 4}, answer, true, 0, {}); }, 4},
  };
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
      {"exchange without a protocol", [&] { executive->SERun(kCommand, answer, true, 0, {}); },
       kResultDeviceNotEnabled},
      {"unknown protocol", [&] { pc->SetPCProtocol(9); }, kResultInvalidValue},
      {"protocol", [&] { pc->SetPCProtocol(kKvProtocolOrnik1); }, kResultOk},
      {"bad baud rate", [&] { pc->SetPCBaudRate(2); }, kResultInvalidValue},
      {"baud rate", [&] { pc->SetPCBaudRate(18); }, kResultOk},
      {"port", [&] { pc->SetPCCommNumber(kCom); }, kResultOk},
      {"open", [&] { pc->SetPCConnected(true); }, kResultOk},
      {"exchange", [&] { executive->SERun(kCommand, answer, true, 0, {}); }, kResultOk},
      {"command too long", [&] { executive->SERun(tooLong, answer, true, 0, {}); },
       kResultInvalidValue},
      {"exchange again", [&] { executive->SERun(kCommand, answer, true, 0, {}); }, kResultOk},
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
