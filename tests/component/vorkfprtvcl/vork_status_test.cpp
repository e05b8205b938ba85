// Register and printer status: decoding per model (bits and masks), the bit
// checks, and the extended status query in its frame form and inside a
// printer error dialogue, with exact bytes on the wire.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "platform/serial/fake_serial_port.h"

namespace vorkfprt {
namespace {

using fiscal::FakeSerialPort;
using namespace std::string_literals;

class TestFPrt : public TVorkelFPrt {
 public:
  using TVorkelFPrt::ResetStatus;
  using TVorkelFPrt::RunCommand;
  using TVorkelFPrt::UpdateDevStatus;
  using TVorkelFPrt::UpdateEcrStatus;
  void Identify(TVorkEcrModel model, int generation, int version = 0x100, int subVersion = 0) {
    ecrModel_ = model;
    generation_ = generation;
    ecrVersion_ = version;
    ecrSubVersion_ = subVersion;
  }
  void SetRaw(std::uint16_t w, std::uint8_t b) {
    rawEcrStatus_ = w;
    rawDevStatus_ = b;
  }
  // Decodes a status word and printer byte as a reply would.
  void Decode(std::uint16_t w, std::uint8_t b) {
    SetRaw(w, b);
    UpdateEcrStatus();
    UpdateDevStatus();
  }
  void DropCachedReceipt() override { ++drops; }
  int drops = 0;
};

std::string Hex2(unsigned v) {
  char b[3];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

std::string Reply(char letter, const std::string& printer = "00", const std::string& data = "",
                  const std::string& error = "0000") {
  std::string body =
      std::string(1, letter) + '\0' + "0000" + '\0' + error + '\0' + printer + '\0' + data;
  unsigned sum = 0;
  for (unsigned char c : body) sum += c;
  return "\x02"s + body + Hex2(sum) + "\x03";
}

// Data of the extended status reply: parameter 306, X0..X4 in hex, 30 unused bytes.
std::string ExData(const std::uint8_t (&x)[5], const std::string& parameter = "306") {
  std::string s = parameter + '\0';
  for (std::uint8_t b : x) s += Hex2(b);
  s += std::string(30, '0');
  s += '\0';
  return s;
}

constexpr std::uint32_t B(int n) { return std::uint32_t{1} << n; }

// ---- Register status word ---------------------------------------------------

TEST(EcrStatus, EachWordBitOfAGenerationSevenRegister) {
  // W bit -> EcrStatus bit; the other W bits carry protocol and document state.
  const std::pair<int, int> bits[] = {{0, 0}, {2, 1},  {4, 2}, {5, 3},
                                      {6, 4}, {15, 5}, {1, 6}, {3, 7}};
  TestFPrt f;
  f.Identify(memTcK, 7);
  for (auto [w, e] : bits) {
    f.Decode(static_cast<std::uint16_t>(1u << w), 0);
    EXPECT_EQ(f.EcrStatus(), static_cast<int>(B(e))) << "W bit " << w;
  }
  for (int w = 7; w <= 14; ++w) {
    f.Decode(static_cast<std::uint16_t>(1u << w), 0);
    EXPECT_EQ(f.EcrStatus(), 0) << "W bit " << w;
  }
}

TEST(EcrStatus, MasksAndProtocolPerGeneration) {
  struct Case {
    TVorkEcrModel model;
    int generation;
    std::uint16_t w;
    int status;
    int mask;
    TVorkProtocol protocol;
  };
  // clang-format off
  const Case cases[] = {
      {memTaF, 1, 0xFFFF, 0x1D, 0x1D, mprBS},  // bit 7 set, but generation 1
      {memTaF, 2, 0xFFFF, 0x1D, 0x1D, mprXOnXoff},
      {memTbF, 6, 0x0080, 0x00, 0x1D, mprXOnXoff},
      {memTaK, 8, 0x0075, 0x1D, 0x1D, mprBS},
      {memTaF, 3, 0xFFFF, 0xFF, 0xFF, mprXOnXoff},
      {memTcK, 7, 0xFFFF, 0xFF, 0xFF, mprXOnXoff},
      {memTdK, 9, 0xFFFF, 0x7F, 0x7F, mprXOnXoff},
      {memTdK, 9, 0x0000, 0x00, 0x7F, mprBS},
  };
  // clang-format on
  for (const Case& c : cases) {
    TestFPrt f;
    f.Identify(c.model, c.generation);
    f.Decode(c.w, 0);
    EXPECT_EQ(f.EcrStatus(), c.status) << c.generation << " " << c.w;
    EXPECT_EQ(f.EcrStatusMask(), c.mask) << c.generation;
    EXPECT_EQ(f.Protocol(), c.protocol) << c.generation << " " << c.w;
  }
}

TEST(EcrStatus, ShiftOpenFiscalisedSaleOnGenerationThree) {
  TestFPrt f;
  f.Identify(memTaF, 3, 0x300);
  f.Decode(0x0111, 0);
  EXPECT_EQ(f.EcrStatus(), 0x05);
  EXPECT_EQ(f.CheckEcrStatus(0), 1);
  EXPECT_EQ(f.CheckEcrStatus(2), 1);
  EXPECT_EQ(f.CheckEcrStatus(1), -1);
  EXPECT_EQ(f.DocStatus(), mdsOpened);
  EXPECT_EQ(f.CurrentOper(), motSale);
  EXPECT_EQ(f.Protocol(), mprBS);
  EXPECT_EQ(f.drops, 1);  // a document is open: no receipt held locally
}

TEST(EcrStatus, DocumentStateAndOperation) {
  struct Case {
    std::uint16_t w;
    TVorkDocStatus doc;
    TVorkOperType oper;
  };
  // clang-format off
  const Case cases[] = {
      {0x0000, mdsClosed, motSale},         {0x0100, mdsOpened, motSale},
      {0x0200, mdsTotal, motSale},          {0x0300, mdsCompleted, motSale},
      {0x0500, mdsOpened, motRefund},       {0x0900, mdsOpened, motCashIn},
      {0x0D00, mdsOpened, motCashOut},      {18u << 10 | 0x100, mdsOpened, motRefundCashless},
      {4u << 10 | 0x100, mdsOpened, motUnknown}, {31u << 10 | 0x200, mdsTotal, motUnknown},
  };
  // clang-format on
  for (const Case& c : cases) {
    TestFPrt f;
    f.Identify(memTdK, 9);
    f.Decode(c.w, 0);
    EXPECT_EQ(f.DocStatus(), c.doc) << c.w;
    EXPECT_EQ(f.CurrentOper(), c.oper) << c.w;
    EXPECT_EQ(f.drops, c.doc == mdsClosed ? 0 : 1) << c.w;
  }
}

TEST(EcrStatus, OlderGenerationsLeaveTheDocumentStateAlone) {
  TestFPrt f;
  f.Identify(memTaK, 8);
  f.Decode(0x0300, 0);
  EXPECT_EQ(f.DocStatus(), mdsUnknown);
  EXPECT_EQ(f.CurrentOper(), motUnknown);
  EXPECT_EQ(f.drops, 0);
}

TEST(EcrStatus, UnidentifiedRegisterReportsNothing) {
  TestFPrt f;
  f.Identify(memTaF, 3, 0x300);
  f.Decode(0x0175, 0);
  f.Identify(memUnknown, 0, 0);
  f.drops = 0;
  f.Decode(0x0175, 0xFF);
  EXPECT_EQ(f.EcrStatus(), 0);
  EXPECT_EQ(f.EcrStatusMask(), 0xFF);  // left as it was
  EXPECT_EQ(f.DocStatus(), mdsUnknown);
  EXPECT_EQ(f.CurrentOper(), motUnknown);
  EXPECT_EQ(f.Protocol(), mprUnknown);
  EXPECT_EQ(f.DevStatus(), 0);
  EXPECT_EQ(f.DevStatusMask(), 0);
  EXPECT_EQ(f.drops, 1);
}

TEST(EcrStatus, StatusUpdateOnlyWhenSomethingChanged) {
  TestFPrt f;
  int updates = 0;
  f.OnStatusUpdate = [&](TVorkelFPrt&) { ++updates; };
  f.Identify(memTaF, 3, 0x300);
  f.SetRaw(0x0011, 0);
  f.UpdateEcrStatus();
  EXPECT_EQ(updates, 1);  // from mprUnknown / mdsUnknown
  f.UpdateEcrStatus();
  EXPECT_EQ(updates, 1);
  f.SetRaw(0x0111, 0);  // only the document state changes
  f.UpdateEcrStatus();
  EXPECT_EQ(updates, 2);
  f.SetRaw(0x0191, 0);  // only the protocol changes
  f.UpdateEcrStatus();
  EXPECT_EQ(updates, 3);
  f.SetRaw(0x0591, 0);  // only the operation changes
  f.UpdateEcrStatus();
  EXPECT_EQ(updates, 4);
}

TEST(CheckStatus, BitsOutsideTheMaskOrRange) {
  TestFPrt f;
  f.Identify(memTdK, 9);
  f.Decode(0xFFFF, 0);
  EXPECT_EQ(f.CheckEcrStatus(7), 0);  // generation 9 does not report it
  EXPECT_EQ(f.CheckEcrStatus(6), 1);
  EXPECT_EQ(f.CheckEcrStatus(32), 0);
  EXPECT_EQ(f.CheckEcrStatus(-1), 0);
  EXPECT_EQ(f.CheckEcrStatus(31), 0);
  f.Identify(memTaF, 3, 0x300);
  f.Decode(0x0000, 0x00);
  EXPECT_EQ(f.CheckEcrStatus(7), -1);
  EXPECT_EQ(f.CheckDevStatus(5), 1);   // B bit 3 clear: printer error
  EXPECT_EQ(f.CheckDevStatus(30), 0);  // no extended status on this model
  EXPECT_EQ(f.CheckDevStatus(10), 0);  // an older generation's bit
  EXPECT_EQ(f.CheckDevStatus(-5), 0);
  EXPECT_EQ(f.CheckDevStatus(32), 0);
}

// ---- Printer status byte ------------------------------------------------------

TEST(DevStatus, EachPrinterBitOfGenerationThree) {
  TestFPrt f;
  f.Identify(memTaF, 3, 0x300);
  f.Decode(0, 0x00);
  const std::uint32_t base = B(5) | B(19);  // error and paper feed mode: bits 3 and 2 clear
  EXPECT_EQ(f.DevStatus(), static_cast<int>(base));
  const std::uint32_t flips[8] = {B(18), B(0), B(19), B(5), B(21), B(22), B(23), B(24)};
  for (int bit = 0; bit < 8; ++bit) {
    f.Decode(0, static_cast<std::uint8_t>(1u << bit));
    EXPECT_EQ(static_cast<std::uint32_t>(f.DevStatus()), base ^ flips[bit]) << "B bit " << bit;
  }
  f.Decode(0, 0x48);
  EXPECT_EQ(f.DevStatus(), static_cast<int>(B(19) | B(23)));
}

TEST(DevStatus, EachPrinterBitOfTheOlderGenerations) {
  TestFPrt f;
  f.Identify(memTaF, 2, 0x200);
  f.Decode(0, 0x00);
  EXPECT_EQ(f.DevStatus(), static_cast<int>(B(5)));
  const std::uint32_t flips[8] = {B(10), B(11), B(19), B(5), B(20), B(22), B(23), B(24)};
  for (int bit = 0; bit < 8; ++bit) {
    f.Decode(0, static_cast<std::uint8_t>(1u << bit));
    EXPECT_EQ(static_cast<std::uint32_t>(f.DevStatus()), B(5) ^ flips[bit]) << "B bit " << bit;
  }
}

TEST(DevStatus, MasksPerModel) {
  struct Case {
    TVorkEcrModel model;
    int generation;
    int version;
    int subVersion;
    int mask;
    int statusOfFF;  // DevStatus for B = 0xFF
  };
  const Case cases[] = {
      {memTaF, 1, 0x100, 0, 0x1D00020, 0x1D00000},
      {memTbF, 1, 0x100, 0, 0x1D00020, 0x1D00000},
      {memTaF, 2, 0x200, 0, 0x1D80C20, 0x1D80C00},
      {memTaF, 6, 0x600, 0, 0x41D80C20, 0x1D80C00},
      {memTbF, 6, 0x200, 0, 0x1D80C20, 0x1D80C00},
      {memTaK, 8, 0x100, 0, 0x41D80C20, 0x1D80C00},
      {memTbK, 8, 0x100, 0, 0x1D80C20, 0x1D80C00},
      {memTaF, 3, 0x300, 0x302, 0x1EC0021, 0x1E40001},
      {memTaFMD, 3, 0x100, 0, 0x1EC0021, 0x1E40001},
      {memTcFAZ, 3, 0x100, 0, 0x1EC0021, 0x1E40001},
      {memTfSF, 3, 0x100, 0, 0x41EC0021, 0x1E40001},
      {memTgFKZ, 3, 0x301, 0, 0x41C00021, 0x1C00001},
      {memTcK, 7, 0x100, 0x2FF, 0x1EC0021, 0x1E40001},
      {memTcK, 7, 0x100, 0x300, 0x41EC0021, 0x1E40001},
      {memTdK, 9, 0x100, 0, 0x41EC0021, 0x1E40001},
      {memTeFAZ, 9, 0x100, 0, 0x41EC0021, 0x1E40001},
  };
  for (const Case& c : cases) {
    TestFPrt f;
    f.Identify(c.model, c.generation, c.version, c.subVersion);
    f.Decode(0, 0xFF);
    EXPECT_EQ(f.DevStatusMask(), c.mask) << c.model << "/" << c.generation;
    EXPECT_EQ(f.DevStatus(), c.statusOfFF) << c.model << "/" << c.generation;
  }
}

TEST(DevStatus, ResetStatusClearsEverything) {
  TestFPrt f;
  f.Identify(memTdK, 9);
  f.Decode(0xFFFF, 0xFF);
  f.ResetStatus();
  EXPECT_EQ(f.RawEcrStatus(), 0);
  EXPECT_EQ(f.RawDevStatus(), 0);
  EXPECT_EQ(f.EcrStatus(), 0);
  EXPECT_EQ(f.EcrStatusMask(), 0);
  EXPECT_EQ(f.DevStatus(), 0);
  EXPECT_EQ(f.DevStatusMask(), 0);
}

// ---- Extended status ----------------------------------------------------------

class ExStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fprt.SetPortFactory([this](int) {
      auto p = std::make_unique<FakeSerialPort>();
      port = p.get();
      return p;
    });
    fprt.OpenPort();
    port->SetResponder([this](FakeSerialPort& p, const std::string& chunk) {
      auto it = answers.find(chunk);
      if (it != answers.end() && !it->second.empty()) {
        p.PushInput(it->second.front());
        it->second.erase(it->second.begin());
      }
    });
    fprt.OnStatusUpdate = [this](TVorkelFPrt& f) { updates.push_back(f.DevStatus()); };
  }

  // Identified as `model` with the status of a reply with printer status `b`.
  void Connect(TVorkEcrModel model, int generation, int version, int subVersion, std::uint8_t b) {
    fprt.Identify(model, generation, version, subVersion);
    fprt.Decode(0, b);
    updates.clear();
  }

  // DevStatus after an extended status query with printer byte b and bytes x.
  std::uint32_t Query(std::uint8_t b, const std::uint8_t (&x)[5]) {
    answers["\x03"] = {Reply('\\', Hex2(b), ExData(x))};
    fprt.QueryDevExStatus();
    return static_cast<std::uint32_t>(fprt.DevStatus());
  }

  TestFPrt fprt;
  FakeSerialPort* port = nullptr;
  std::map<std::string, std::vector<std::string>> answers;  // reply per chunk written
  std::vector<int> updates;                                 // DevStatus at each OnStatusUpdate
};

TEST_F(ExStatusTest, FrameFormGoldenBytes) {
  Connect(memTdK, 9, 0x100, 0, 0x48);
  const std::uint8_t x[5] = {0, 0, 0, 0, 0};
  Query(0x48, x);
  EXPECT_THAT(port->Writes(),
              ::testing::ElementsAre("\x02"s, "\\5829\0"s, "306\0"s, "CD"s, "\x03"s));
  EXPECT_EQ(fprt.CheckDevStatus(30), 1);
}

// One X bit at a time against the zero baseline: which DevStatus bit follows it.
struct ExBitCase {
  int byte;
  int bit;
  int dev;  // DevStatus bit that goes from clear to set (or, with clear, set to clear)
};

TEST_F(ExStatusTest, KazakhModelBits) {
  Connect(memTgFKZ, 3, 0x301, 0, 0x00);
  const std::uint8_t zero[5] = {};
  const std::uint32_t base = Query(0x00, zero);
  EXPECT_EQ(base, B(5) | B(30));  // printer error (X1 bit 6 clear), extended status valid
  EXPECT_EQ(fprt.DevStatusMask(), 0x47C02BE5);
  // clang-format off
  const ExBitCase cases[] = {{0, 2, 0},  {0, 3, 24}, {0, 4, 23}, {0, 6, 25}, {0, 7, 26},
                             {1, 2, 2},  {1, 6, 5},  {2, 2, 6},  {2, 3, 7},  {2, 5, 8},
                             {2, 6, 9},  {3, 3, 11}, {3, 6, 13}};
  // clang-format on
  for (const auto& c : cases) {
    std::uint8_t x[5] = {};
    x[c.byte] = static_cast<std::uint8_t>(1u << c.bit);
    EXPECT_EQ(Query(0x00, x), base ^ B(c.dev)) << "X" << c.byte << " bit " << c.bit;
  }
  // Bits the table does not list change nothing.
  const std::uint8_t rest[5] = {0x23, 0xBB, 0x93, 0xB7, 0xFF};
  EXPECT_EQ(Query(0x00, rest), base);
}

TEST_F(ExStatusTest, GenerationNineBits) {
  Connect(memTdK, 9, 0x100, 0, 0x00);
  const std::uint8_t zero[5] = {};
  // B 0x08 clears the printer error of B; bit 19 from B bit 2 clear is replaced by X0 bit 5.
  const std::uint32_t base = Query(0x08, zero);
  EXPECT_EQ(base, B(5) | B(30));
  EXPECT_EQ(fprt.DevStatusMask(), 0x4FEC0021);
  // clang-format off
  const ExBitCase cases[] = {{0, 0, 18}, {0, 2, 0},  {0, 3, 24}, {0, 4, 23}, {0, 5, 19},
                             {0, 6, 25}, {0, 7, 26}, {1, 6, 5},  {2, 0, 21}, {3, 1, 27},
                             {3, 6, 22}};
  // clang-format on
  for (const auto& c : cases) {
    std::uint8_t x[5] = {};
    x[c.byte] = static_cast<std::uint8_t>(1u << c.bit);
    EXPECT_EQ(Query(0x08, x), base ^ B(c.dev)) << "X" << c.byte << " bit " << c.bit;
  }
  // Generation 9 has no cover, head raised or tape-used-up bits.
  const std::uint8_t other[5] = {0x00, 0x04, 0x00, 0x21, 0x00};
  EXPECT_EQ(Query(0x08, other), base);
}

TEST_F(ExStatusTest, GenerationSevenBits) {
  Connect(memTcK, 7, 0x100, 0x300, 0x00);
  const std::uint8_t zero[5] = {};
  const std::uint32_t base = Query(0x20, zero);  // paper end from B stays
  EXPECT_EQ(base, B(5) | B(22) | B(30));
  EXPECT_EQ(fprt.DevStatusMask(), 0x5FEC3025);
  const ExBitCase cases[] = {{0, 0, 18}, {0, 2, 0},  {0, 3, 24}, {0, 4, 23}, {0, 5, 19},
                             {0, 6, 25}, {0, 7, 26}, {1, 6, 5},  {2, 0, 21}, {3, 1, 27},
                             {1, 2, 2},  {3, 0, 28}, {3, 5, 12}, {3, 6, 13}};
  for (const auto& c : cases) {
    std::uint8_t x[5] = {};
    x[c.byte] = static_cast<std::uint8_t>(1u << c.bit);
    EXPECT_EQ(Query(0x20, x), base ^ B(c.dev)) << "X" << c.byte << " bit " << c.bit;
  }
}

TEST_F(ExStatusTest, OlderModelBits) {
  Connect(memTaK, 8, 0x100, 0, 0x00);
  const std::uint8_t zero[5] = {};
  // B 0x54: paper feed mode (19), printer ready (20, 23) stay from B.
  const std::uint32_t base = Query(0x54, zero);
  EXPECT_EQ(base, B(14) | B(19) | B(20) | B(23) | B(30));
  EXPECT_EQ(fprt.DevStatusMask(), 0x41DBFFFF);
  const ExBitCase cases[] = {{0, 2, 0},  {0, 3, 1},  {1, 2, 2},  {1, 3, 3},  {1, 5, 4},
                             {1, 6, 5},  {2, 2, 6},  {2, 3, 7},  {2, 5, 8},  {2, 6, 9},
                             {3, 2, 10}, {3, 3, 11}, {3, 5, 12}, {3, 6, 13}, {4, 2, 14},
                             {4, 3, 15}, {4, 5, 16}, {4, 6, 17}};
  for (const auto& c : cases) {
    std::uint8_t x[5] = {};
    x[c.byte] = static_cast<std::uint8_t>(1u << c.bit);
    EXPECT_EQ(Query(0x54, x), base ^ B(c.dev)) << "X" << c.byte << " bit " << c.bit;
  }
}

TEST_F(ExStatusTest, ChangeDuringTheQueryIsReportedOnceAfterIt) {
  Connect(memTdK, 9, 0x100, 0, 0x48);
  const std::uint8_t x[5] = {0x10, 0x40, 0, 0, 0};  // printer ready, no error
  Query(0x08, x);                                   // the reply's printer byte differs from before
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0] & static_cast<int>(B(30)), static_cast<int>(B(30)));
  Query(0x08, x);  // nothing changed
  EXPECT_EQ(updates.size(), 1u);
}

TEST_F(ExStatusTest, FailedQueryDoesNotSilenceLaterUpdates) {
  Connect(memTdK, 9, 0x100, 0, 0x48);
  // The register refuses the query, and its printer byte changed meanwhile.
  answers["\x03"] = {Reply('\\', "08", "", "0014")};
  EXPECT_THROW(fprt.QueryDevExStatus(), EVorkEcrError);
  EXPECT_EQ(fprt.ErrCodeEx(), 20);
  EXPECT_EQ(updates.size(), 1u);  // the change that came with the failed reply
  // A register that does not answer at all.
  EXPECT_THROW(fprt.QueryDevExStatus(), EVorkNoResponse);
  // An ordinary reply with a new printer byte is reported again.
  updates.clear();
  answers["\x03"] = {Reply('R', "48")};
  fprt.RunCommand([&] { fprt.TransferSimple('R', mctInternal); });
  EXPECT_EQ(updates.size(), 1u);
}

TEST_F(ExStatusTest, ReplyChecks) {
  Connect(memTdK, 9, 0x100, 0, 0x00);
  const std::uint8_t x[5] = {};
  struct Case {
    std::string data;
    int defect;
  };
  std::string badSeparator = ExData(x);
  badSeparator[3] = '0';
  std::string badEnd = ExData(x);
  badEnd[44] = '0';
  std::string badHex = ExData(x);
  badHex[5] = 'G';
  const Case cases[] = {
      {ExData(x, "307"), 6}, {ExData(x, "3A6"), 6}, {badSeparator, 5}, {badEnd, 5}, {badHex, 2}};
  for (const Case& c : cases) {
    answers["\x03"] = {Reply('\\', "00", c.data)};
    try {
      fprt.QueryDevExStatus();
      ADD_FAILURE() << "accepted " << c.data;
    } catch (const EVorkBadResponse& e) {
      EXPECT_EQ(e.CodeEx(), c.defect) << c.data;
    }
    EXPECT_EQ(fprt.CheckDevStatus(30), -1);
  }
}

TEST_F(ExStatusTest, UnsupportedAndClosed) {
  Connect(memTaF, 1, 0x100, 0, 0x00);
  try {
    fprt.QueryDevExStatus();
    FAIL() << "accepted";
  } catch (const EVorkUnsupported& e) {
    EXPECT_EQ(
        e.Message(),
        u"Операция не поддерживается используемой ККМ:\r\nзапрос расширенного статуса устройства");
  }
  EXPECT_TRUE(port->Writes().empty());
  fprt.Identify(memTdK, 9);
  fprt.UpdateDevStatus();
  fprt.ClosePort(true);
  EXPECT_THROW(fprt.QueryDevExStatus(), EVorkConnClosed);
}

TEST_F(ExStatusTest, InsidePrinterErrorDialogueAsksWithOneByte) {
  Connect(memTdK, 9, 0x100, 0, 0x08);
  // clang-format off
  const std::uint8_t x[5] = {0x10, 0x40, 0x00, 0x40, 0x00};  // ready, no error, paper end
  answers["\x03"] = {"\x05" "40"s};                            // ENQ: printer status 0x40
  answers["\x07"] = {Reply('\\', "40", ExData(x))};
  // clang-format on
  answers["\x01"] = {Reply('R', "48")};
  std::vector<TVorkConnState> stateInHandler;
  int devInHandler = 0;
  fprt.OnPrinterError = [&](TVorkelFPrt& f) {
    f.QueryDevExStatus();
    stateInHandler.push_back(f.ConnState());
    devInHandler = f.DevStatus();
  };
  fprt.RunCommand([&] { fprt.TransferSimple('R', mctProtocol); });
  // The request, then the query byte inside the dialogue, then the cancel.
  EXPECT_THAT(port->Writes(),
              ::testing::ElementsAre("\x02"s, "R5829\0"s, "2A"s, "\x03"s, "\x07"s, "\x01"s));
  EXPECT_THAT(stateInHandler, ::testing::ElementsAre(mcsPrinterError));
  EXPECT_EQ(devInHandler, static_cast<int>(B(22) | B(23) | B(30)));
  EXPECT_EQ(fprt.ConnState(), mcsIdle);
  EXPECT_EQ(fprt.CheckDevStatus(30), -1);  // the final reply carries the plain byte
}

TEST_F(ExStatusTest, InsideDialogueTheHandlerMayStillRetry) {
  Connect(memTdK, 9, 0x100, 0, 0x08);
  const std::uint8_t x[5] = {};
  // clang-format off
  answers["\x03"] = {"\x05" "40"s};
  // clang-format on
  answers["\x07"] = {"\x06"s + Reply('\\', "40", ExData(x))};  // stray byte before STX
  answers["\x04"] = {Reply('R', "48")};
  fprt.OnPrinterError = [&](TVorkelFPrt& f) {
    f.QueryDevExStatus();
    f.SetRetryOperation(true);
  };
  fprt.RunCommand([&] { fprt.TransferSimple('R', mctExternal); });
  const auto writes = port->Writes();
  EXPECT_THAT(std::vector<std::string>(writes.end() - 2, writes.end()),
              ::testing::ElementsAre("\x07"s, "\x04"s));
  // The external time-out of the command is in force again after the query.
  const auto t = port->TimeoutCalls();
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(t.back().ReadTotalTimeoutConstant, static_cast<std::uint32_t>(fprt.ExternalTimeout()));
  EXPECT_EQ(t[t.size() - 2].ReadTotalTimeoutConstant,
            static_cast<std::uint32_t>(fprt.InternalTimeout()));
}

}  // namespace
}  // namespace vorkfprt
