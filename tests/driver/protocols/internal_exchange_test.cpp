// The exchange services of the driver object on a fake server object: what
// goes to the server, what comes back, the failures on the way, the raw
// command and its time-outs, and the guard against host calls that come back
// while an operation waits.

#include <gtest/gtest.h>

#include <functional>

#include "driver/protocols/internal.h"
#include "driver/remote/local_server.h"
#include "platform/ui/ui_services.h"
#include "tests/driver/protocols/internal_test_util.h"
#include "tests/driver/protocols/test_protocol.h"

namespace quillon {
namespace {

using test::Bytes;
using test::TFakeAnswer;
using test::TFakeCall;
using Kind = TFakeCall::Kind;

// Runs the driver object against a scripted server object and compares the recorded calls with
// what the host should have caused. A test queues answers with Script, calls a host method through
// internal_, then reads the recorded calls and the results left in bag_ or in device_.ReplyLength.
// Answers are used up in the order queued, so they have to be scripted before the operation that
// needs them. Recorded calls pile up within a test until ClearCalls, which is why loops clear them
// before counting. The fixture's password puts two bytes in front of every payload unless a test
// turns UseAccessPassword off.
class ExchangeTest : public InternalTest {
 protected:
  ExchangeTest() {
    // Read as four decimal digits, two to a byte, this gives the 27 06 that opens the expected
    // payloads.
    device_.AccessPassword = 2706;
    // Format 0 writes each byte as three decimal digits, so "069" stands for the single byte 45
    // hex.
    bag_.StreamFormat = 0;
  }
  test::TFakeServerObject& Server() { return fake_.Object(); }
  // Holds only the exchanges, in sending order; time-out calls carry no payload and are left out.
  std::vector<Bytes> Payloads() {
    std::vector<Bytes> out;
    for (const TFakeCall& c : Server().Exchanges()) out.push_back(c.Payload);
    return out;
  }
  // Unlike Payloads, this covers every recorded call, so the order of time-outs and exchanges can
  // be checked.
  std::vector<Kind> CallKinds() {
    std::vector<Kind> out;
    for (const TFakeCall& c : Server().Calls()) out.push_back(c.What);
    return out;
  }

  test::TTestProtocol device_{bag_, &fake_.Link()};
  TInternal& internal_ = device_;  // as the host holds it
};

// Byte 2 ends up in Operator (7) and byte 3 in LogicalNumber (3), so a shorter reply lacks a
// field.
const Bytes kStatusReply = {0x55, 0x00, 0x07, 0x03};

TEST_F(ExchangeTest, WithoutAServerLinkTheModulesAreNotLoaded) {
  // The next object falls back on the process-wide link, so the case only means something while
  // there is none.
  ASSERT_EQ(LocalServer(), nullptr);
  test::TTestProtocol alone(bag_);  // the process-wide link, which nobody made
  // A stale length is planted so that the 0 expected below proves the failed operation cleared it.
  alone.ReplyLength = 5;
  TInternal& host = alone;
  EXPECT_EQ(DriverError([&] { host.GetStatus(); }), (Failure{kResultModulesNotLoaded, 0, ""}));
  EXPECT_EQ(alone.ReplyLength, 0);

  // A link object that exists but has no server behind it must give the same code as no link at
  // all.
  TLocalServer neverConnected;
  test::TTestProtocol unlinked(bag_, &neverConnected);
  TInternal& other = unlinked;
  EXPECT_EQ(DriverError([&] { other.GetStatus(); }).Code, kResultModulesNotLoaded);
}

TEST_F(ExchangeTest, ThePasswordGoesInFrontAsTwoSecretBcdBytes) {
  struct Case {
    bool use;
    std::int32_t password;
    Bytes payload;
    std::vector<TTechSecretRange> secrets;
  };
  // Short passwords are padded with zeros to four digits: 30 becomes 00 30. The secret range {0,
  // 2} covers just those two bytes, so the command byte 3F stays outside it, and without a
  // password there is no range at all.
  const Case cases[] = {
      {true, 2706, {0x27, 0x06, 0x3F}, {{0, 2}}},
      {true, 30, {0x00, 0x30, 0x3F}, {{0, 2}}},
      {true, 9999, {0x99, 0x99, 0x3F}, {{0, 2}}},
      {false, 2706, {0x3F}, {}},
      {false, 10000, {0x3F}, {}},  // not sent, so not refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    // Without this the exchanges of earlier cases would be counted too, and the size check below
    // would fail from the second case on.
    Server().ClearCalls();
    Server().Script(TFakeAnswer::Of(kStatusReply));
    device_.UseAccessPassword = c.use;
    device_.AccessPassword = c.password;
    internal_.GetStatus();
    const auto exchanges = Server().Exchanges();
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].Payload, c.payload);
    EXPECT_TRUE(exchanges[0].WaitResponse);
    EXPECT_EQ(exchanges[0].IntProtocol, 0);
    ASSERT_EQ(exchanges[0].Secrets.size(), c.secrets.size());
    for (std::size_t i = 0; i < c.secrets.size(); ++i) {
      EXPECT_EQ(exchanges[0].Secrets[i].Offset, c.secrets[i].Offset);
      EXPECT_EQ(exchanges[0].Secrets[i].Count, c.secrets[i].Count);
    }
    EXPECT_EQ(bag_.Operator, 7);
    EXPECT_EQ(bag_.LogicalNumber, 3);
  }
}

TEST_F(ExchangeTest, APasswordBeyondFourDigitsIsRefusedAndNothingIsSent) {
  // 10000 is the first value that no longer fits two BCD bytes, and -1 lies below the range.
  for (std::int32_t password : {10000, 99999, -1}) {
    device_.AccessPassword = password;
    EXPECT_EQ(DriverError([&] { internal_.GetStatus(); }),
              (Failure{kResultInvalidValue, kParamAccessPassword}));
  }
  // The password is checked before the server is touched, so not even a time-out call is recorded.
  EXPECT_TRUE(Server().Calls().empty());
}

TEST_F(ExchangeTest, AFailureOfTheServerObjectComesWithItsTextAndLeavesNoReply) {
  struct Case {
    std::int32_t result;
    WideString text;
  };
  const Case cases[] = {
      {kResultNoLink, u""},
      {kResultDeviceNotEnabled, u"Устройство не включено"},
      {kResultPortBusy, u"Порт занят приложением: (\\\\kassa\\1C\\Квиллон)"},
  };
  for (const Case& c : cases) {
    // Each round first succeeds, leaving a reply of 4 bytes; otherwise the 0 after the failure
    // could be a leftover from the start.
    Server().Script(TFakeAnswer::Of(kStatusReply));
    internal_.GetStatus();
    ASSERT_EQ(device_.ReplyLength, 4);
    Server().Script(TFakeAnswer::Failure(c.result, c.text));
    // The server object reports wide text, while the driver's error carries it converted to ANSI;
    // an empty text stays empty.
    EXPECT_EQ(DriverError([&] { internal_.GetStatus(); }),
              (Failure{c.result, 0, fiscal::WideToAnsi(c.text)}));
    EXPECT_EQ(device_.ReplyLength, 0);
  }
}

TEST_F(ExchangeTest, AReplyTooLongForTheBufferOrTooShortForItsFieldIsBadData) {
  // Exactly kReplyBufferSize bytes is the longest reply accepted; one more byte, added below,
  // turns the same reply into bad data and resets the length.
  Bytes full(kReplyBufferSize, 0x01);
  full[0] = 0x55;
  Server().Script(TFakeAnswer::Of(full));
  internal_.GetStatus();
  EXPECT_EQ(device_.ReplyLength, static_cast<std::int32_t>(kReplyBufferSize));

  full.push_back(0x01);
  Server().Script(TFakeAnswer::Of(full));
  EXPECT_EQ(DriverError([&] { internal_.GetStatus(); }), (Failure{kResultBadDeviceData, 0, ""}));
  EXPECT_EQ(device_.ReplyLength, 0);

  // The short reply does carry a 7 for Operator but nothing for LogicalNumber. Starting from 1
  // shows that no field is stored when a later one is missing.
  bag_.Operator = 1;
  Server().Script(TFakeAnswer::Of({0x55, 0x00, 0x07}));
  EXPECT_EQ(DriverError([&] { internal_.GetStatus(); }), (Failure{kResultBadDeviceData, 0, ""}));
  EXPECT_EQ(bag_.Operator, 1);
}

TEST_F(ExchangeTest, RunCommandSendsTheStreamWithTheHostsTimeoutsAndRestoresTheDefaults) {
  // With no password in front, the payload is exactly the decoded stream.
  device_.UseAccessPassword = false;
  // Groups of three digits: 000, 255 and 016 become 00 FF 10.
  bag_.OutboundStream = "000255016";
  bag_.ENQTimeout = 7000;
  bag_.ACKTimeout = 300;
  Server().Script(TFakeAnswer::Of({0x55, 0x00, 0xFF, 0x20}));
  internal_.RunCommand();
  // Both time-outs have to be set before the exchange they apply to, and the defaults come back
  // only after it.
  EXPECT_EQ(CallKinds(), (std::vector<Kind>{Kind::kEnqTimeout, Kind::kAckTimeout, Kind::kExchange,
                                            Kind::kSetDefault}));
  EXPECT_EQ(Server().Calls()[0].Value, 7000);
  EXPECT_EQ(Server().Calls()[1].Value, 300);
  // Bytes 0 and 255 cross unchanged in both directions.
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x00, 0xFF, 0x10}}));
  EXPECT_TRUE(Server().Exchanges()[0].WaitResponse);
  // The reply is encoded in the same format: 55 00 FF 20 becomes 085 000 255 032.
  EXPECT_EQ(bag_.InboundStream, "085000255032");
  EXPECT_EQ(Server().EnqTimeout, Server().DefaultEnqTimeout);

  // Format 5 uses hexadecimal pairs parted by blanks, for the outgoing stream and the reply alike.
  bag_.StreamFormat = 5;
  bag_.OutboundStream = "00 FF";
  Server().Script(TFakeAnswer::Of({0x55, 0x0A}));
  internal_.RunCommand();
  // The calls of the first command are still recorded, so only the last payload belongs to this
  // one.
  EXPECT_EQ(Payloads().back(), (Bytes{0x00, 0xFF}));
  EXPECT_EQ(bag_.InboundStream, "55 0A");
}

TEST_F(ExchangeTest, RunCommandRestoresTheDefaultsAlsoWhenTheExchangeFails) {
  bag_.OutboundStream = "069";
  const TFakeAnswer failures[] = {TFakeAnswer::Failure(kResultNoLink),
                                  TFakeAnswer::Of({0x00, 0x01})};  // the class refuses it
  const std::int32_t codes[] = {kResultNoLink, kResultBadDeviceData};
  for (std::size_t i = 0; i < std::size(failures); ++i) {
    Server().ClearCalls();
    // A marker value shows that a failed command leaves the previous inbound stream alone.
    bag_.InboundStream = "untouched";
    Server().Script(failures[i]);
    EXPECT_EQ(DriverError([&] { internal_.RunCommand(); }).Code, codes[i]);
    // The second failure is noticed only after a reply has arrived, yet the sequence of calls is
    // the same as for a lost link.
    EXPECT_EQ(CallKinds(), (std::vector<Kind>{Kind::kEnqTimeout, Kind::kAckTimeout, Kind::kExchange,
                                              Kind::kSetDefault}));
    EXPECT_EQ(bag_.InboundStream, "untouched");
  }
  // The base class has no exchange at all: the defaults still come back.
  Server().ClearCalls();
  TInternal base(bag_, &fake_.Link());
  EXPECT_EQ(DriverError([&] { base.RunCommand(); }).Code, kResultUnsupported);
  // The time-outs are set before the missing exchange is noticed, so they have to be undone even
  // though nothing was sent.
  EXPECT_EQ(CallKinds(),
            (std::vector<Kind>{Kind::kEnqTimeout, Kind::kAckTimeout, Kind::kSetDefault}));
}

TEST_F(ExchangeTest, RunCommandRefusesAStreamThatDoesNotDecodeIsEmptyOrDoesNotFit) {
  struct Case {
    const char* name;
    AnsiString stream;
    std::int32_t format;
  };
  // "0010" is one full group of three digits and a lone fourth; in "1 256" the second number does
  // not fit a byte. Format 6 takes each character as one byte, so the last stream is exactly one
  // byte over the limit.
  const Case cases[] = {
      {"cut digit group", "0010", 0},
      {"empty", "", 0},
      {"above 255", "1 256", 1},
      {"not hexadecimal", "0G", 3},
      {"blanks only", "   ", 4},
      {"one byte too many", AnsiString(kSendBufferSize + 1, 'x'), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag_.OutboundStream = c.stream;
    bag_.StreamFormat = c.format;
    EXPECT_EQ(DriverError([&] { internal_.RunCommand(); }),
              (Failure{kResultInvalidValue, kParamOutboundStream}));
  }
  // Decoding comes before the time-out calls, so a refused stream needs no restoring of defaults.
  EXPECT_TRUE(Server().Calls().empty());

  // A stream that fills the buffer goes out whole, behind the password.
  bag_.OutboundStream = AnsiString(kSendBufferSize, 'x');
  // StreamFormat is still 6 from the last case, so each 'x' counts as one byte.
  Server().Script(TFakeAnswer::Of({0x55}));
  internal_.RunCommand();
  ASSERT_EQ(Payloads().size(), 1u);
  // The limit applies to the host's stream alone; the two password bytes come on top of it.
  EXPECT_EQ(Payloads()[0].size(), kSendBufferSize + 2);
  EXPECT_EQ(Payloads()[0].back(), 'x');
}

TEST_F(ExchangeTest, RunCommandNeitherChecksTheSequenceNorIdentifies) {
  // An open sequence makes CheckNotBusy fail, as a later test shows; the raw command has to run in
  // spite of it.
  device_.SequenceState = ssDocument;
  bag_.ModelCheck = true;
  bag_.OutboundStream = "069";
  Server().Script(TFakeAnswer::Of({0x55}));
  internal_.RunCommand();
  EXPECT_EQ(device_.Identifies, 0);
  // A single payload, password and 45, shows that no identifying command went out ahead of the raw
  // one.
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x27, 0x06, 0x45}}));
}

TEST_F(ExchangeTest, AHostCallFromAWaitLoopIsRefusedAndTheOuterOperationCompletes) {
  test::TReentrantUi ui;
  const fiscal::ScopedUiServices scope(ui);
  std::vector<Failure> nested;
  // Starts at a value Price does not have, so 1.0 later proves that the getter really ran inside
  // the wait.
  double priceSeen = 0;
  // Runs while the outer operation waits, and tries operations, setters, the raw command, the busy
  // check and a put by table row. Each must fail with kResultWrongSequence before it changes the
  // bag or sends anything.
  ui.OnMessages = [&] {
    nested.push_back(DriverError([&] { internal_.GetStatus(); }));
    nested.push_back(DriverError([&] { internal_.Set_Price(5.0); }));
    nested.push_back(DriverError([&] { internal_.Set_Day(3); }));
    nested.push_back(DriverError([&] { internal_.RunCommand(); }));
    nested.push_back(DriverError([&] { internal_.CheckNotBusy(); }));
    nested.push_back(
        DriverError([&] { internal_.PutProperty(*FindDeviceProperty("Scale"), 5.0); }));
    priceSeen = internal_.Get_Price();  // getters answer
  };
  // A valid stream, so the nested RunCommand can only be refused by the guard and not by the
  // decoding.
  bag_.OutboundStream = "001";
  // GetCurrentMode uses both answers: it waits after the first, which is when the nested calls
  // come in, and takes Mode 4 from the second.
  Server().Script(TFakeAnswer::Of({0x55, 0x01}));
  Server().Script(TFakeAnswer::Of({0x55, 0x04}));
  internal_.GetCurrentMode();

  // Exactly six entries also means that the wait loop ran the callback once.
  EXPECT_EQ(nested, std::vector<Failure>(6, Failure{kResultWrongSequence, 0, ""}));
  EXPECT_EQ(priceSeen, 1.0);
  EXPECT_EQ(bag_.Price, 1.0);
  EXPECT_EQ(bag_.Day, 1);
  EXPECT_EQ(bag_.Scale, 100.0);
  EXPECT_EQ(bag_.Mode, 4);
  EXPECT_EQ(Payloads().size(), 2u);  // nothing of the nested calls reached the server

  // Once it has ended, the object takes host calls again, also after a failure.
  ui.OnMessages = nullptr;
  // A failing operation must release the guard too; if it did not, the object would refuse every
  // later call.
  Server().Script(TFakeAnswer::Failure(kResultNoLink));
  EXPECT_EQ(DriverError([&] { internal_.GetCurrentMode(); }).Code, kResultNoLink);
  EXPECT_NO_THROW(internal_.CheckNotBusy());
  internal_.Set_Price(5.0);
  EXPECT_EQ(bag_.Price, 5.0);
}

TEST_F(ExchangeTest, TheObjectsOwnCallsPassTheGuard) {
  // No answer is scripted, because this operation sends its command without waiting for a
  // response.
  internal_.CloseCheck();
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x27, 0x06, 0x47}}));
  EXPECT_FALSE(Server().Exchanges()[0].WaitResponse);
  // The test never puts 2.5 itself: the price is stored in the course of CloseCheck, so a put made
  // by the running operation is let through where a host's put would be refused.
  EXPECT_EQ(bag_.Price, 2.5);
}

TEST_F(ExchangeTest, AnOpenSequenceMakesTheObjectBusy) {
  EXPECT_NO_THROW(internal_.CheckNotBusy());
  // The sequence state alone is enough, with no operation running, and gives the same code as a
  // nested call.
  device_.SequenceState = ssAdding;
  EXPECT_EQ(DriverError([&] { internal_.CheckNotBusy(); }), (Failure{kResultWrongSequence, 0, ""}));
}

}  // namespace
}  // namespace quillon
