// The emulator served on a pseudo-terminal, driven through the slave side as
// a driver would drive its serial port.

#include "emulators/vorkel/vorkel_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/emulators/vorkel/wire.h"
#include "tests/support/raw_port.h"

namespace vorkel_emu {
namespace {

using std::chrono::milliseconds;
using test::Show;
using test::Wire;

// Only a bound against a hang, never a timing assertion.
constexpr int kGiveUpMs = fiscal::test::RawPort::kGiveUpMs;

using Port = fiscal::test::RawPort;

// The check is the low byte of the sum from the letter to the last 0x00: 4A+35+38+32+39 is 122,
// sent as "22". The reply sums to 22A, hence "2A".
const Bytes kRequestJ = Wire("<STX>J5829<0>22<ETX>");
const Bytes kReplyJ = Wire("<STX>J<0>0000<0>0000<0>00<0>2A<ETX>");

// The server is started before the slave side is opened. Members are destroyed in reverse order,
// so the port goes before the server; keep port_ declared last.
class VorkelServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Start();
    port_ = std::make_unique<Port>(server_.SlavePath());
    ASSERT_TRUE(port_->Ok());
  }
  VorkelServer server_;
  std::unique_ptr<Port> port_;
};

TEST_F(VorkelServerTest, AnswersRequestAndRecordsIt) {
  // Stray bytes ahead of STX get no answer, yet they stay in the received log checked at the end.
  port_->Write(Wire("zz"));
  port_->Write(kRequestJ);
  EXPECT_EQ(Show(port_->Read(kReplyJ.size())), Show(kReplyJ));
  ASSERT_TRUE(server_.WaitForRequests(1, milliseconds(kGiveUpMs)));
  EXPECT_EQ(server_.Requests().at(0).letter, 'J');
  Bytes all = Wire("zz");
  all.insert(all.end(), kRequestJ.begin(), kRequestJ.end());
  EXPECT_EQ(server_.Received(), all);
}

TEST_F(VorkelServerTest, RequestWrittenInPiecesGetsOneReply) {
  // As the driver writes it: STX; letter, password, 0x00; check; ETX.
  port_->Write(Bytes(kRequestJ.begin(), kRequestJ.begin() + 1));
  // Bytes 1 to 6 are the letter, password and 0x00, bytes 7 and 8 the check, and byte 9 the ETX.
  port_->Write(Bytes(kRequestJ.begin() + 1, kRequestJ.begin() + 7));
  port_->Write(Bytes(kRequestJ.begin() + 7, kRequestJ.begin() + 9));
  port_->Write(Bytes(kRequestJ.begin() + 9, kRequestJ.end()));
  EXPECT_EQ(Show(port_->Read(kReplyJ.size())), Show(kReplyJ));
}

TEST_F(VorkelServerTest, EnqDialogueThroughTheLine) {
  // The status 0x40 travels as two hex digits after ENQ, so the host reads three bytes.
  server_.ScriptFault(Fault::Enq({0x40}), 'J');
  port_->Write(kRequestJ);
  EXPECT_EQ(Show(port_->Read(3)), Show(Wire("<ENQ>40")));
  port_->Write({kHostExtendedStatus});
  const Bytes ext = port_->Read(19 + kExtendedStatusSize);
  ASSERT_EQ(ext.size(), 19 + kExtendedStatusSize);
  EXPECT_EQ(ext[1], '\\');
  // The retry releases the pending J reply; the request is not sent again.
  port_->Write({kHostRetry});
  EXPECT_EQ(Show(port_->Read(kReplyJ.size())), Show(kReplyJ));
  EXPECT_EQ(server_.EnqAnswers(), (Bytes{kHostExtendedStatus, kHostRetry}));
}

TEST_F(VorkelServerTest, PausedFaultsDeliverEverythingInOrder) {
  server_.ScriptFault(Fault::Acks(2, milliseconds(20)));
  server_.ScriptFault(Fault::Cut(10, milliseconds(20)));
  server_.ScriptXoff(XoffFault{.afterBytes = 1, .pause = milliseconds(20)});
  port_->Write(kRequestJ);
  // The XOFF and XON pair comes ahead of the ACKs and the reply. Pauses leave no mark in the
  // bytes, so both replies must read back whole.
  Bytes first{kXoff, kXon, kAck, kAck};
  first.insert(first.end(), kReplyJ.begin(), kReplyJ.end());
  EXPECT_EQ(Show(port_->Read(first.size())), Show(first));
  port_->Write(kRequestJ);
  EXPECT_EQ(Show(port_->Read(kReplyJ.size())), Show(kReplyJ));
}

TEST_F(VorkelServerTest, ConfiguredWhileRunning) {
  // Error 20 goes out in hex as 0014, which raises the check from 2A to 2F.
  server_.With([](VorkelEmulator& emu) { emu.SetReply('J', Reply{.error = 20}); });
  port_->Write(kRequestJ);
  EXPECT_EQ(Show(port_->Read(19)), Show(Wire("<STX>J<0>0000<0>0014<0>00<0>2F<ETX>")));
}

TEST_F(VorkelServerTest, BsTextStream) {
  port_->Write(Wire("<STX>65829<0>0E<ETX>"));
  EXPECT_EQ(port_->Read(19).size(), 19u);
  // Text goes in step, one ACK per byte. The first ESC is acknowledged too; the second brings the
  // final reply, and neither is stored with "Hi".
  for (std::uint8_t b : Wire("Hi<ESC>")) {
    port_->Write({b});
    EXPECT_EQ(port_->Read(1), Bytes{kAck});
  }
  port_->Write({kEsc});
  EXPECT_EQ(Show(port_->Read(19)), Show(Wire("<STX>6<0>0000<0>0000<0>00<0>16<ETX>")));
  EXPECT_EQ(server_.Texts().at(0).text, Wire("Hi"));
}

TEST(VorkelServerLifeTest, StopsWhileIdleAndWithoutStart) {
  VorkelServer idle;
  idle.Start();
  EXPECT_TRUE(idle.Running());
  idle.Stop();
  EXPECT_FALSE(idle.Running());
  // The path is available from construction on, and leaving the scope destroys a server that never
  // ran.
  VorkelServer neverStarted;
  EXPECT_FALSE(neverStarted.SlavePath().empty());
}

}  // namespace
}  // namespace vorkel_emu
