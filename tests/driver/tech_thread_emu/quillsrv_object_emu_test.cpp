// The low-level server object end to end: ORNIK line protocols against the
// register emulator on a pseudo-terminal, through the real port table.

#include <gtest/gtest.h>

#include <chrono>

#include "driver/common/quillsrv_object.h"
#include "emulators/ornik/ornik_server.h"
#include "tests/driver/common/ipc_test_fixture.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using ornik_emu::Bytes;

const Bytes kCommand{0x00, 0x00, 0x10, 0x03, 0x45};
const Bytes kAnswer{0x00, 0x03, 0x10, 0x41, 0x42, 0x43};

class QuillsrvObjectEmuTest : public ::testing::Test {
 protected:
  static constexpr int kCom = 23;

  void SetUp() override {
    ipc_test::UseOwnIpcPrefix();
    server_.Start();
    env_ = std::make_unique<fiscal::test::ScopedEnv>("FISCAL_COM" + std::to_string(kCom),
                                                     server_.SlavePath());
    TQuillsrv45::Options o;
    o.LogFileName = (dir_.Path() / "log.txt").string();
    obj_ = TQuillsrv45::Create(std::move(o));
  }
  void TearDown() override {
    obj_.reset();
    server_.Stop();
    ipc_test::RemoveOwnIpcFiles();
  }

  // One exchange of kCommand; the answer bytes (empty on failure).
  Bytes Run() {
    std::vector<std::uint8_t> answer;
    obj_->SERun(kCommand, answer, true, 0, {});
    return Bytes(answer.begin(), answer.end());
  }

  fiscal::test::TempDir dir_{"quillsrvemu"};
  ornik_emu::OrnikServer server_;
  std::unique_ptr<fiscal::test::ScopedEnv> env_;
  std::shared_ptr<TQuillsrv45> obj_;
};

TEST_F(QuillsrvObjectEmuTest, ExchangesAcrossAProtocolSwitch) {
  server_.SetAnswer(kCommand, kAnswer);
  obj_->SetLSLogEnabled(true);
  obj_->SetPCProtocol(1);
  obj_->SetPCBaudRate(18);
  obj_->SetPCCommNumber(kCom);
  obj_->SetPCConnected(true);
  ASSERT_EQ(obj_->ERResult(), 0);
  ASSERT_TRUE(obj_->PCConnected());

  EXPECT_EQ(Run(), kAnswer);
  ASSERT_EQ(obj_->ERResult(), 0);
  ASSERT_FALSE(server_.Commands().empty());
  EXPECT_EQ(server_.Commands().front(), kCommand);
  ASSERT_TRUE(server_.WaitForExchanges(1, std::chrono::seconds(30)));

  obj_->SetPCProtocol(0);
  EXPECT_EQ(obj_->ERResult(), 0);
  EXPECT_TRUE(obj_->PCConnected());
  EXPECT_EQ(obj_->PCCommNumber(), kCom);
  EXPECT_EQ(obj_->PCBaudRate(), 18);

  EXPECT_EQ(Run(), kAnswer);
  EXPECT_EQ(obj_->ERResult(), 0);
  ASSERT_TRUE(server_.WaitForExchanges(2, std::chrono::seconds(30)));
  EXPECT_EQ(server_.Commands().size(), 2u);
  EXPECT_EQ(server_.Commands().back(), kCommand);
}

}  // namespace
}  // namespace quillon
