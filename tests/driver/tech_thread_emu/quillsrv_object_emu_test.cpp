// The low-level server object end to end: the line protocols against the
// register emulators on pseudo-terminals, through the real port table.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "driver/common/qel_str_utils.h"
#include "driver/common/quillsrv_object.h"
#include "emulators/ornik/ornik_server.h"
#include "emulators/shtrih/shtrih_server.h"
#include "emulators/vorkel/vorkel_server.h"
#include "tests/driver/common/ipc_test_fixture.h"
#include "tests/driver/common/tech_thread_fakes.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using ornik_emu::Bytes;

const Bytes kCommand{0x00, 0x00, 0x10, 0x03, 0x45};
const Bytes kAnswer{0x00, 0x03, 0x10, 0x41, 0x42, 0x43};

class QuillsrvObjectEmuTest : public ::testing::Test {
 protected:
  // The same number names the variable FISCAL_COM23 and goes to SetPCCommNumber, so both uses must
  // change together.
  static constexpr int kCom = 23;

  // The order matters: the emulator has to run before its SlavePath is read, and FISCAL_COM23 has
  // to point at that path before a test opens the port.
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
    // The object goes first, while its emulator and IPC files still exist; env_ is left to its
    // destructor and so outlives the object.
    obj_.reset();
    server_.Stop();
    ipc_test::RemoveOwnIpcFiles();
  }

  // One exchange of kCommand; the answer bytes (empty on failure).
  Bytes Run() {
    std::vector<std::uint8_t> answer;
    // A failure is not thrown away here: callers read ERResult after Run to tell a failed exchange
    // from an empty answer.
    obj_->SERun(kCommand, answer, true, 0, {}, {});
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
  // The outcome read here is that of SetPCConnected, the last member called.
  ASSERT_EQ(obj_->ERResult(), 0);
  ASSERT_TRUE(obj_->PCConnected());

  EXPECT_EQ(Run(), kAnswer);
  ASSERT_EQ(obj_->ERResult(), 0);
  // Must stop the test when nothing arrived, since front() on an empty container is undefined.
  ASSERT_FALSE(server_.Commands().empty());
  EXPECT_EQ(server_.Commands().front(), kCommand);
  // Waits until the emulator also counts the first exchange as done, so that the protocol does not
  // change in the middle of it.
  ASSERT_TRUE(server_.WaitForExchanges(1, std::chrono::seconds(30)));

  // Switches while the port is open. The checks that follow expect connection, port number and
  // baud rate to survive, so the second Run needs no new SetPCConnected.
  obj_->SetPCProtocol(0);
  EXPECT_EQ(obj_->ERResult(), 0);
  EXPECT_TRUE(obj_->PCConnected());
  EXPECT_EQ(obj_->PCCommNumber(), kCom);
  EXPECT_EQ(obj_->PCBaudRate(), 18);

  EXPECT_EQ(Run(), kAnswer);
  EXPECT_EQ(obj_->ERResult(), 0);
  ASSERT_TRUE(server_.WaitForExchanges(2, std::chrono::seconds(30)));
  // One command per Run: a command repeated because of the switch would make this 3.
  EXPECT_EQ(server_.Commands().size(), 2u);
  EXPECT_EQ(server_.Commands().back(), kCommand);
}

// One register emulator of each line protocol, serving one command.
struct TEmulatedRegister {
  const char* name;
  std::int32_t protocol;
  Bytes command;
  // Starts the emulator and gives the path of its port.
  std::function<std::string()> start;
};

TEST(QuillsrvObjectEmuSecrets, DeclaredAnswerBytesAreMaskedInTheLogOfEveryProtocol) {
  ipc_test::UseOwnIpcPrefix();
  fiscal::test::TempDir dir("quillsrvsecrets");
  // The start functions below capture the emulators by reference, so these must outlive the table.
  ornik_emu::OrnikServer ornik;
  shtrih_emu::ShtrihServer shtrih;
  vorkel_emu::VorkelServer vorkel;
  const Bytes shtrihCommand{0x11, 0x1E, 0x00, 0x00, 0x00};
  const TEmulatedRegister registers[] = {
      {"ORNIK", kKvProtocolOrnik2, kCommand,
       [&] {
         ornik.SetAnswer(kCommand, kAnswer);
         ornik.Start();
         return ornik.SlavePath();
       }},
      {"Shtrih", kKvProtocolShtrih, shtrihCommand,
       [&] {
         shtrih.SetAnswer(shtrihCommand, Bytes{0x11, 0x00, 0x1E, 0x42, 0x43});
         shtrih.Start();
         return shtrih.SlavePath();
       }},
      {"Vorkel", kKvProtocolVorkel, Bytes{'E', '5', '8', '2', '9', 0x00},
       [&] {
         // No answer is set for this emulator, which is why the checks build their expected dumps
         // from the bytes received.
         vorkel.Start();
         return vorkel.SlavePath();
       }},
  };
  constexpr int kCom = 24;
  const TTechSecretRange secret{1, 2};
  for (const auto& r : registers) {
    SCOPED_TRACE(r.name);
    // Calling start() here launches the emulator just before its path is published, and each turn
    // points FISCAL_COM24 at its own register.
    fiscal::test::ScopedEnv com("FISCAL_COM" + std::to_string(kCom), r.start());
    TQuillsrv45::Options o;
    // A log per protocol, such as ORNIK.txt, keeps the line counts below from mixing registers.
    o.LogFileName = (dir.Path() / (std::string(r.name) + ".txt")).string();
    auto obj = TQuillsrv45::Create(o);
    obj->SetLSLogEnabled(true);
    obj->SetPCProtocol(r.protocol);
    obj->SetPCBaudRate(18);
    obj->SetPCCommNumber(kCom);
    obj->SetPCConnected(true);
    ASSERT_EQ(obj->ERResult(), 0);
    std::vector<std::uint8_t> answer;
    obj->SERun(r.command, answer, true, 0, {}, {&secret, 1});
    ASSERT_EQ(obj->ERResult(), 0);
    // Keeps the range {1, 2} inside the answer before the dumps are made from it.
    ASSERT_GE(answer.size(), 3u);
    // Releases the object before its log is read.
    obj.reset();

    const auto texts = test::QelLogTexts(o.LogFileName);
    const std::string masked = "    " + MaskedHexDump(answer, {&secret, 1});
    const std::string plain = "    " + BytesToHexDump(answer.data(), answer.size());
    // Exactly one masked line and no plain one: if masking changed nothing, both strings would be
    // equal and the two counts could not both hold.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), masked), 1) << masked;
    EXPECT_EQ(std::count(texts.begin(), texts.end(), plain), 0) << plain;
  }
  ornik.Stop();
  shtrih.Stop();
  vorkel.Stop();
  ipc_test::RemoveOwnIpcFiles();
}

}  // namespace
}  // namespace quillon
