// Identification of the register against a fake port: the 'E' reply, every
// row of the model table by the exact bytes of its name, version parsing,
// capabilities and the failures that close the port again.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "component/vorkfprtvcl/vork_models.h"
#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "platform/serial/fake_serial_port.h"
#include "platform/sysutils/exceptions.h"
#include "tests/component/vorkfprtvcl/vork_test_util.h"

namespace vorkfprt {
namespace {

using fiscal::FakeSerialPort;
using namespace std::string_literals;

// The using-declaration makes ResetIdentification public here, so a test can reset the
// identification directly while the port stays open.
class TestFPrt : public TVorkelFPrt {
 public:
  using TVorkelFPrt::ResetIdentification;
};

// Status and printer status are fixed to zeros, so a test varies the letter, the data and the
// error code. The error is four hex digits: "0014" arrives as 20.
std::string Reply(char letter, const std::string& data, const std::string& error = "0000") {
  return test::Reply(letter, "0000", error, "00", data);
}

// Cuts first and then fills with zero bytes, so the result has exactly `size` bytes. "VELMORA" in
// a field of 30 becomes 7 letters and 23 zeros.
std::string Padded(const std::string& text, std::size_t size) {
  std::string s = text.substr(0, size);
  s.resize(size, '\0');
  return s;
}

// Data of the identification reply (101 bytes).
std::string IdentData(const std::string& model, const std::string& firmware,
                      const std::string& serial = "1234567", const std::string& maker = "VELMORA") {
  // The layout is 7+1+30+1+30+1+30+1 = 101 bytes: the serial number at 0, the model at 8, the
  // maker at 39 and the firmware at 70, with separators at 7, 38, 69 and 100. The separator must
  // be the character '\0', since appending the string literal "\0" would add nothing.
  return Padded(serial, 7) + '\0' + Padded(model, 30) + '\0' + Padded(maker, 30) + '\0' +
         Padded(firmware, 30) + '\0';
}

// "ВОРКЕЛ-ТА-Ф" in code page 866.
const std::string kTaF = "\x82\x8E\x90\x8A\x85\x8B\x2D\x92\x80\x2D\x94"s;
// "Воркел ТЦ-K" in code page 866. The last byte is 4B, the Latin K, and not 8A, the Cyrillic one,
// so the two spellings are different names.
const std::string kTcK = "\x82\xAE\xE0\xAA\xA5\xAB\x20\x92\x96\x2D\x4B"s;
// "Мирдал МДЛ-Ф" in code page 866, all letters Cyrillic.
const std::string kTfSF = "\x8C\xA8\xE0\xA4\xA0\xAB\x20\x8C\x84\x8B\x2D\x94"s;
// "TG-ФKZ": Latin letters around one Cyrillic Ф, byte 94.
const std::string kTgFKZ = "\x54\x47\x2D\x94\x4B\x5A"s;

// clang-format off
const std::string kIdentRequest = "\x02" "E5829\0" "1D\x03"s;
// clang-format on

class IdentTest : public ::testing::Test {
 protected:
  // Installs the factory and the handlers but opens nothing. StartConnection creates the port, so
  // a test can still set `openFailure` or queue replies after this has run.
  void SetUp() override {
    fprt.SetPortFactory([this](int) {
      auto p = std::make_unique<FakeSerialPort>();
      // The flag is read when the port is created. The failure then comes from applying the line
      // settings, before a byte is sent.
      if (openFailure) p->FailNext(FakeSerialPort::Op::SetSettings, EIO);
      p->SetResponder([this](FakeSerialPort& port, const std::string& chunk) {
        // The end byte of a request arrives as a chunk of its own, so the answer is given once the
        // request is complete. Each request uses up one queued reply, and with an empty queue the
        // port stays silent.
        if (chunk == "\x03" && !replies.empty()) {
          port.PushInput(replies.front());
          replies.erase(replies.begin());
        }
      });
      return p;
    });
    // Collects the bytes over all connections of a test. A test that looks at a later request
    // alone must clear `sent` first.
    fprt.OnDataSend = [this](TVorkelFPrt&, const void* d, int n) {
      sent.append(static_cast<const char*>(d), static_cast<std::size_t>(n));
    };
    // Keeps the state at each update, so a test can tell "opened and closed again" from "never
    // opened".
    fprt.OnConnStateUpdate = [this](TVorkelFPrt& f) { states.push_back(f.ConnState()); };
  }

  // Identifies a register that answers with this model and firmware.
  void Identify(const std::string& model, const std::string& firmware) {
    // Replaces the queue instead of adding to it, so nothing left from an earlier step can answer.
    // Failures of StartConnection pass through to the caller.
    replies = {Reply('E', IdentData(model, firmware))};
    fprt.StartConnection();
  }

  TestFPrt fprt;
  std::vector<std::string> replies;
  // Lives in the fixture like `replies` and `states`, so it outlasts the port that StartConnection
  // creates.
  std::string sent;
  std::vector<TVorkConnState> states;
  bool openFailure = false;
};

// ---- The model table, row by row -------------------------------------------

struct ModelCase {
  // A std::string built with the s suffix, compared byte for byte. The zero padding is added by
  // IdentData.
  std::string nameBytes;  // as the register sends it
  std::u16string name;    // as ModelName reads it
  const char* firmware;
  TVorkEcrModel model;
  TVorkCodingType coding;
  // Major version in the high byte and minor in the low one. It belongs to the table row and is
  // not parsed from the firmware text: "1.0 VTC B3.2" expects 0x300.
  int version;
  // The build, coded the same way: "3.2" is 0x302. It is 0 for rows without a parse tag, even if
  // the text ends in " B3.2".
  int subVersion;
  // Depends on model and firmware together: firmware "2.0" means generation 2 on memTaF but 6 on
  // memTbF.
  int generation;
  bool eklz;
};

class ModelRows : public IdentTest, public ::testing::WithParamInterface<ModelCase> {};

// Runs one full identification per table row and compares each property that the row decides.
TEST_P(ModelRows, IdentifiesTheRow) {
  const ModelCase& c = GetParam();
  Identify(c.nameBytes, c.firmware);
  // Exactly one request is sent, whichever row matches. The rows are told apart from a single
  // reply.
  EXPECT_EQ(sent, kIdentRequest);
  EXPECT_TRUE(fprt.Connected());
  EXPECT_EQ(fprt.ConnState(), mcsIdle);
  EXPECT_EQ(fprt.EcrModel(), c.model);
  EXPECT_EQ(fprt.CodingType(), c.coding);
  EXPECT_EQ(fprt.EcrVersion(), c.version);
  EXPECT_EQ(fprt.EcrSubVersion(), c.subVersion);
  EXPECT_EQ(fprt.Generation(), c.generation);
  EXPECT_EQ(fprt.EKLZSupported(), c.eklz);
  // False for the Belarusian row too, because its build here is 3.2 and multiple passwords start
  // at 8.0.
  EXPECT_FALSE(fprt.MultiPassword());
  EXPECT_EQ(fprt.CapEKLSupporting(), c.model == memTgFKZ);
  // The name comes back decoded to UTF-16 and without the zero padding of its field.
  EXPECT_EQ(fprt.ModelName(), c.name);
  EXPECT_EQ(fprt.SerialNumber(), u"1234567");
  EXPECT_EQ(fprt.Manufacturer(), u"VELMORA");
  // The whole firmware text is kept, not just the tag that selected the row.
  EXPECT_EQ(fprt.FirmwareVersion(), fiscal::Utf8ToWide(c.firmware));
}

// Firmware strings: the row's parse tag followed by "3.2", or, for rows
// without one, the firmware tag followed by " B3.2" (no build version).
INSTANTIATE_TEST_SUITE_P(
    Vorkel, ModelRows,
    ::testing::Values(ModelCase{"\x82\x8E\x90\x8A\x85\x8B\x2D\x92\x80\x2D\x94"s, u"ВОРКЕЛ-ТА-Ф",
                                "1.0 VTC B3.2", memTaF, mctGeneral, 0x300, 0x302, 3, false},
                      ModelCase{"\x82\x8E\x90\x8A\x85\x8B\x2D\x92\x80\x2D\x94"s, u"ВОРКЕЛ-ТА-Ф",
                                "1.0 B3.2", memTaF, mctGeneral, 0x100, 0, 1, false},
                      ModelCase{"\x82\x8E\x90\x8A\x85\x8B\x2D\x92\x80\x2D\x94"s, u"ВОРКЕЛ-ТА-Ф",
                                "2.0 B3.2", memTaF, mctGeneral, 0x200, 0, 2, false},
                      ModelCase{"\x82\x8E\x90\x8A\x85\x8B\x2D\x92\x80\x2D\x94"s, u"ВОРКЕЛ-ТА-Ф",
                                "6.0 B3.2", memTaF, mctGeneral, 0x600, 0, 6, false},
                      ModelCase{"\x82\x8E\x90\x8A\x85\x8B\x2D\x92\x81\x2D\x94"s, u"ВОРКЕЛ-ТБ-Ф",
                                "1.0 B3.2", memTbF, mctGeneral, 0x100, 0, 1, false},
                      ModelCase{"\x82\x8E\x90\x8A\x85\x8B\x2D\x92\x81\x2D\x94"s, u"ВОРКЕЛ-ТБ-Ф",
                                "2.0 B3.2", memTbF, mctGeneral, 0x200, 0, 6, false},
                      ModelCase{"\x82\xAE\xE0\xAA\xA5\xAB\x20\x92\x96\x2D\x4B"s, u"Воркел ТЦ-K",
                                "1.0 TCK B3.2", memTcK, mctGeneral, 0x100, 0x302, 7, true},
                      ModelCase{"\x56\x4F\x52\x4B\x45\x4C\x2D\x54\x41\x2D\x46"s, u"VORKEL-TA-F",
                                "1.0 MD B3.2", memTaFMD, mctMoldavian, 0x100, 0x302, 3, false},
                      ModelCase{"\x82\x8E\x90\x8A\x85\x8B\x2D\x92\x80\x2D\x8A"s, u"ВОРКЕЛ-ТА-К",
                                "1.0 B3.2", memTaK, mctGeneral, 0x100, 0, 8, true},
                      ModelCase{"\x82\x8E\x90\x8A\x85\x8B\x2D\x92\x81\x2D\x8A"s, u"ВОРКЕЛ-ТБ-К",
                                "1.0 B3.2", memTbK, mctGeneral, 0x100, 0, 8, true},
                      ModelCase{"\x82\xAE\xE0\xAA\xA5\xAB\x2D\x92\x84\x2D\x4B"s, u"Воркел-ТД-K",
                                "1.0 B3.2", memTdK, mctGeneral, 0x100, 0, 9, true},
                      ModelCase{"\x82\xAE\xE0\xAA\xA5\xAB\x2D\x92\x85\x2D\x4B"s, u"Воркел-ТЕ-K",
                                "1.0 B3.2", memTeK, mctGeneral, 0x100, 0, 9, true},
                      ModelCase{"\x56\x4F\x52\x4B\x45\x4C\x2D\x54\x45\x2D\x46"s, u"VORKEL-TE-F",
                                "1.0 AZ B3.2", memTeFAZ, mctAzerbaijani, 0x100, 0, 9, false},
                      ModelCase{"\x56\x4F\x52\x4B\x45\x4C\x2D\x54\x44\x2D\x46"s, u"VORKEL-TD-F",
                                "1.0 AZ B3.2", memTdFAZ, mctAzerbaijani, 0x100, 0, 9, false},
                      ModelCase{"\x8C\xA8\xE0\xA4\xA0\xAB\x20\x8C\x84\x8B\x2D\x94"s,
                                u"Мирдал МДЛ-Ф", "1.0 BY B3.2", memTfSF, mctBelarussian, 0x100,
                                0x302, 3, false},
                      ModelCase{"\x54\x47\x2D\x94\x4B\x5A"s, u"TG-ФKZ", "3.13.2", memTgFKZ,
                                mctGeneral, 0x301, 0x302, 3, false},
                      ModelCase{"\x56\x4F\x52\x4B\x45\x4C\x20\x54\x43\x2D\x46"s, u"VORKEL TC-F",
                                "1.0 AZ3.2", memTcFAZ, mctAzerbaijani, 0x100, 0x302, 3, false}));

// Ties the table's own text to the bytes on the line, independently of the identification itself.
TEST(ModelTable, HoldsSeventeenRowsWithTheRegistersNameBytes) {
  const auto table = ModelTable();
  // Must be an ASSERT, since the lines below index up to row 15. The indexes follow the order of
  // the cases above, so inserting a row in the middle shifts them.
  ASSERT_EQ(table.size(), 17u);
  EXPECT_EQ(ModelNameBytes(table[0].Name), kTaF);
  EXPECT_EQ(ModelNameBytes(table[6].Name), kTcK);
  EXPECT_EQ(ModelNameBytes(table[14].Name), kTfSF);
  EXPECT_EQ(ModelNameBytes(table[15].Name), kTgFKZ);
}

// ---- Firmware tags and build versions ----------------------------------------

struct FirmwareCase {
  // The raw name bytes, so a case can use a name that no row has.
  std::string model;
  const char* firmware;
  // Zero also makes the test expect EVorkUnknownDevice, and the two version fields are then not
  // looked at.
  int generation;  // 0: not identified
  int version;
  int subVersion;
};

class FirmwareCases : public IdentTest, public ::testing::WithParamInterface<FirmwareCase> {};

TEST_P(FirmwareCases, Identify) {
  const FirmwareCase& c = GetParam();
  if (c.generation == 0) {
    // The firmware text is printed on failure because all cases share this line.
    EXPECT_THROW(Identify(c.model, c.firmware), EVorkUnknownDevice) << c.firmware;
    EXPECT_FALSE(fprt.Connected());
    // Leaves before the version checks, which have no meaning for a device that was not
    // identified.
    return;
  }
  Identify(c.model, c.firmware);
  EXPECT_EQ(fprt.Generation(), c.generation) << c.firmware;
  EXPECT_EQ(fprt.EcrVersion(), c.version) << c.firmware;
  EXPECT_EQ(fprt.EcrSubVersion(), c.subVersion) << c.firmware;
}

// "1.0 VTC B3.2" begins with both "1.0" and "1.0 VTC" and must land on the longer tag, generation
// 3 and not 1. A tag that matches without a readable build still identifies the register, with
// sub-version 0.
INSTANTIATE_TEST_SUITE_P(
    Vorkel, FirmwareCases,
    ::testing::Values(FirmwareCase{kTaF, "1.0 VTC B3.2", 3, 0x300, 0x302},
                      FirmwareCase{kTaF, "1.0 VTC X3.2", 3, 0x300, 0},
                      FirmwareCase{kTaF, "1.0 VTC", 3, 0x300, 0},
                      FirmwareCase{kTaF, "1.05", 1, 0x100, 0},    // the tag is a prefix
                      FirmwareCase{kTaF, "1.0 VT", 1, 0x100, 0},  // too short for "1.0 VTC"
                      FirmwareCase{kTaF, "3.0", 0, 0, 0}, FirmwareCase{kTaF, "", 0, 0, 0},
                      FirmwareCase{kTaF, "1", 0, 0, 0}, FirmwareCase{kTgFKZ, "3.1", 3, 0x301, 0},
                      FirmwareCase{kTgFKZ, "3.0", 0, 0, 0},
                      // A name with a trailing blank inside its field is another name.
                      FirmwareCase{kTaF + " ", "1.0", 0, 0, 0},
                      FirmwareCase{"VORKEL-TA", "1.0 MD B1.0", 0, 0, 0}));

// Covers the parser alone: the result is major * 256 + minor, read as decimal digits from the text
// that follows the tag.
TEST(ParseVersionSuffix, Cases) {
  struct Case {
    const char* text;
    // Must match the start of the text exactly, upper and lower case included. Otherwise the
    // result is 0.
    const char* tag;
    int result;
  };
  // Reading stops at the first character that does not fit. "12.34" gives 0x0C22, "3x.2" stops at
  // the x and loses its minor part, "3.2.1" stops at the second dot, and a blank before the digits
  // gives 0.
  const Case cases[] = {
      {"1.0 VTC B3.2", "1.0 VTC B", 0x302},
      {"1.0 VTC B12.34", "1.0 VTC B", 0x0C22},
      {"1.0 VTC B3", "1.0 VTC B", 0x300},
      {"1.0 VTC B3.", "1.0 VTC B", 0x300},
      {"1.0 VTC B.7", "1.0 VTC B", 0x007},
      {"1.0 VTC B3.2.1", "1.0 VTC B", 0x302},
      {"1.0 VTC B3x.2", "1.0 VTC B", 0x300},
      {"1.0 VTC B 3.2", "1.0 VTC B", 0},
      {"1.0 VTC B", "1.0 VTC B", 0},
      {"1.0 VTC", "1.0 VTC B", 0},
      {"1.0 vtc B3.2", "1.0 VTC B", 0},
      {"3.1300", "3.1", 300 * 256},
      {"1.0 AZ2.300", "1.0 AZ", 2 * 256 + 300},  // a long minor runs into the major
      // Digits without end do not overflow: each part saturates.
      {"B99999999999999999999.99999999999999", "B", 0x3FFFFF * 256 + 0x3FFFFF},
  };
  // With both parts saturated the sum is 0x3FFFFF * 256 + 0x3FFFFF = 1077935871, which still fits
  // a 32-bit int.
  for (const Case& c : cases) EXPECT_EQ(ParseVersionSuffix(c.text, c.tag), c.result) << c.text;
}

// ---- Multiple passwords, capabilities, versions -------------------------------

TEST_F(IdentTest, MultiPasswordFromBuildEightOfTheBelarusianModel) {
  struct Case {
    const char* firmware;
    bool multi;
  };
  // The build is compared as a number: 10.0 is 0xA00 and lies above 8.0 (0x800), where a
  // comparison as text would put it below. 7.9 is 0x709 and a missing build is 0.
  for (const Case c : {Case{"1.0 BY B8.0", true}, Case{"1.0 BY B7.9", false},
                       Case{"1.0 BY B10.0", true}, Case{"1.0 BY", false}}) {
    // The same object is used for all four rows, so the true of the first row must be overwritten
    // by the false of the second.
    Identify(kTfSF, c.firmware);
    EXPECT_EQ(fprt.MultiPassword(), c.multi) << c.firmware;
    // Closes the port so that the next Identify starts a new connection.
    fprt.ClosePort(true);
  }
}

// Two limits apply to generation 7: build 3.2 for the quick queries and build 3.3 for reprinting a
// document.
TEST_F(IdentTest, CapabilitiesOfGenerationSevenBuilds) {
  struct Case {
    const char* firmware;
    bool headerPrePrinting;
    bool docReprinting;
  };
  // "4.0" shows that a higher major part counts whatever the minor one is. "2.99" is 0x263 and so
  // stays below 0x302 despite its large minor part.
  for (const Case c : {Case{"1.0 TCK B3.3", true, true}, Case{"1.0 TCK B3.2", true, false},
                       Case{"1.0 TCK B4.0", true, true}, Case{"1.0 TCK B2.99", false, false},
                       Case{"1.0 TCK", false, false}}) {
    Identify(kTcK, c.firmware);
    // Three capabilities share one limit, so one column of the table serves them all.
    EXPECT_EQ(fprt.CapHeaderPrePrinting(), c.headerPrePrinting) << c.firmware;
    EXPECT_EQ(fprt.CapQuickInfoQuering(), c.headerPrePrinting) << c.firmware;
    EXPECT_EQ(fprt.CapDocInfoPreLoading(), c.headerPrePrinting) << c.firmware;
    EXPECT_EQ(fprt.CapDocReprinting(), c.docReprinting) << c.firmware;
    // This model has an EKLZ, but that alone does not give it the journal capability.
    EXPECT_FALSE(fprt.CapEKLSupporting());
    fprt.ClosePort(true);
  }
}

TEST_F(IdentTest, BuildThreeOfAnotherGenerationHasNoQuickQueries) {
  // Build 3.5 is above both limits for generation 7, so the false results below can come from the
  // generation alone.
  Identify(kTaF, "1.0 VTC B3.5");  // generation 3
  EXPECT_FALSE(fprt.CapHeaderPrePrinting());
  EXPECT_FALSE(fprt.CapDocReprinting());
}

// EKLZSupported and CapEKLSupporting are independent here. Code that needs the journal must ask
// for the latter.
TEST_F(IdentTest, EklJournalOnlyOnTheKazakhModelThoughItHasNoEklz) {
  Identify(kTgFKZ, "3.1");
  EXPECT_TRUE(fprt.CapEKLSupporting());
  EXPECT_FALSE(fprt.EKLZSupported());
}

// The register is at 0x100 with build 0x303. The model must match, a newer protocol version passes
// at once, and the build counts just when the versions are equal.
TEST_F(IdentTest, CheckVersion) {
  Identify(kTcK, "1.0 TCK B3.3");
  EXPECT_TRUE(fprt.CheckVersion(memTcK, 0x100, 0x303));
  EXPECT_TRUE(fprt.CheckVersion(memTcK, 0x100, 0x000));
  EXPECT_FALSE(fprt.CheckVersion(memTcK, 0x100, 0x304));
  EXPECT_TRUE(fprt.CheckVersion(memTcK, 0x0FF, 0xFFFF));  // older protocol: any build
  // A protocol version above the register's fails even with a build of 0.
  EXPECT_FALSE(fprt.CheckVersion(memTcK, 0x101, 0));
  // The lowest possible versions do not help when the model is another one.
  EXPECT_FALSE(fprt.CheckVersion(memTaF, 0, 0));
}

// ---- Failures ----------------------------------------------------------------

TEST_F(IdentTest, UnknownDeviceClosesThePortAgain) {
  // The frame and its separators are valid, so the unknown name is what makes StartConnection
  // fail.
  replies = {Reply('E', IdentData("SOMETHING", "1.0"))};
  try {
    fprt.StartConnection();
    // Without this the test would pass silently if the device were accepted.
    FAIL() << "identified";
  } catch (const EVorkUnknownDevice& e) {
    EXPECT_EQ(e.Message(), u"ККМ не опознана");
  }
  // The request did go out: the failure comes from judging the reply, not from the port.
  EXPECT_EQ(sent, kIdentRequest);
  EXPECT_FALSE(fprt.Connected());
  EXPECT_EQ(fprt.ConnState(), mcsNone);
  // front() and back() need at least one element, hence ASSERT.
  ASSERT_FALSE(states.empty());
  // The port is announced as open before the register is known, and the last update takes that
  // back.
  EXPECT_EQ(states.front(), mcsIdle);
  EXPECT_EQ(states.back(), mcsNone);
  EXPECT_EQ(fprt.EcrModel(), memUnknown);
  EXPECT_EQ(fprt.Generation(), 0);
}

TEST_F(IdentTest, SeparatorsOfTheReplyAreChecked) {
  // The four separator positions of IdentData, each spoilt in turn.
  for (std::size_t at : {7u, 38u, 69u, 100u}) {
    // This name and firmware are accepted when intact, so the changed byte is the sole cause of
    // the failure.
    std::string data = IdentData(kTaF, "1.0");
    data[at] = ' ';
    replies = {Reply('E', data)};
    try {
      fprt.StartConnection();
      // ADD_FAILURE instead of FAIL, so the remaining positions are still tried.
      ADD_FAILURE() << "accepted separator " << at;
    } catch (const EVorkBadResponse& e) {
      // Detail code 5 is the one for a wrong separator, as with the separators of the frame
      // header.
      EXPECT_EQ(e.CodeEx(), 5) << at;
    }
    // Each failure closes the port, which lets the next round call StartConnection again.
    EXPECT_FALSE(fprt.Connected());
    EXPECT_EQ(fprt.ConnState(), mcsNone);
  }
}

TEST_F(IdentTest, DeviceErrorClosesThePortAndPassesThrough) {
  // "0014" is hexadecimal, so the detail code below is 20. A reply with an error carries no data.
  replies = {Reply('E', "", "0014")};
  try {
    fprt.StartConnection();
    FAIL() << "no error";
  } catch (const EVorkEcrError& e) {
    // The register's own error reaches the caller and is not turned into "unknown device".
    EXPECT_EQ(e.CodeEx(), 20);
  }
  EXPECT_FALSE(fprt.Connected());
  EXPECT_EQ(fprt.ConnState(), mcsNone);
}

TEST_F(IdentTest, PortThatCannotBeSetUpFailsAsItIs) {
  openFailure = true;
  // The system error passes through unwrapped, so callers of StartConnection must expect it beside
  // the component's own exceptions.
  EXPECT_THROW(fprt.StartConnection(), fiscal::EOSError);
  EXPECT_FALSE(fprt.Connected());
  EXPECT_EQ(fprt.ConnState(), mcsNone);
  // The port never became usable, so no state update was raised, unlike with an unknown device.
  EXPECT_TRUE(states.empty());
  EXPECT_TRUE(sent.empty());
}

TEST_F(IdentTest, StartConnectionClearsMultiPasswordBeforeItIdentifies) {
  Identify(kTfSF, "1.0 BY B8.0");
  // Without a true to start from, the last check would prove nothing.
  ASSERT_TRUE(fprt.MultiPassword());
  fprt.ClosePort(true);
  // The second attempt fails before any row matches, so the flag can only have been cleared on the
  // way in.
  replies = {Reply('E', IdentData("SOMETHING", "1.0"))};
  EXPECT_THROW(fprt.StartConnection(), EVorkUnknownDevice);
  EXPECT_FALSE(fprt.MultiPassword());
}

// ---- Re-reading the strings, resetting -----------------------------------------

TEST_F(IdentTest, QueryFirmwareInfoRereadsOnlyTheStrings) {
  Identify(kTcK, "1.0 TCK B3.3");
  // Drops the request of the identification, so the check below sees the bytes of
  // QueryFirmwareInfo alone.
  sent.clear();
  // Describes another known register. If the query identified again, the model would become memTaF
  // and the generation 6.
  replies = {Reply('E', IdentData(kTaF, "6.0", "7654321", "OTHER"))};
  fprt.QueryFirmwareInfo();
  EXPECT_EQ(sent, kIdentRequest);
  EXPECT_EQ(fprt.ModelName(), u"ВОРКЕЛ-ТА-Ф");
  EXPECT_EQ(fprt.SerialNumber(), u"7654321");
  EXPECT_EQ(fprt.Manufacturer(), u"OTHER");
  EXPECT_EQ(fprt.FirmwareVersion(), u"6.0");
  // Model, generation and build still belong to the first reply although all four strings are new.
  EXPECT_EQ(fprt.EcrModel(), memTcK);
  EXPECT_EQ(fprt.Generation(), 7);
  EXPECT_EQ(fprt.EcrSubVersion(), 0x303);
  EXPECT_EQ(fprt.ErrCode(), 0);
}

TEST_F(IdentTest, QueryFirmwareInfoChecksSeparators) {
  Identify(kTcK, "1.0 TCK B3.3");
  std::string data = IdentData(kTaF, "6.0");
  // The last of the four separators, behind all the strings. The strings may therefore be stored
  // only after the whole reply has been checked.
  data[100] = 'x';
  replies = {Reply('E', data)};
  EXPECT_THROW(fprt.QueryFirmwareInfo(), EVorkBadResponse);
  EXPECT_EQ(fprt.ErrCodeEx(), 5);
  // Still the name from the identification, so nothing of the spoilt reply was taken.
  EXPECT_EQ(fprt.ModelName(), u"Воркел ТЦ-K");
  // Unlike StartConnection, a failed query leaves the connection open.
  EXPECT_TRUE(fprt.Connected());
}

TEST_F(IdentTest, QueryFirmwareInfoOnAClosedConnection) {
  EXPECT_THROW(fprt.QueryFirmwareInfo(), EVorkConnClosed);
  // The error state is set even though the query failed before a byte was sent.
  EXPECT_NE(fprt.ErrCode(), 0);
  EXPECT_TRUE(sent.empty());
}

TEST_F(IdentTest, ResetForgetsIdentificationButKeepsTheStrings) {
  // This model differs from the defaults in coding, multiple passwords and generation, so the
  // reset is visible in each of them.
  Identify(kTfSF, "1.0 BY B8.0");
  fprt.ResetIdentification();
  EXPECT_EQ(fprt.EcrModel(), memUnknown);
  EXPECT_EQ(fprt.EcrVersion(), 0);
  EXPECT_EQ(fprt.EcrSubVersion(), 0);
  EXPECT_EQ(fprt.Generation(), 0);
  // Was mctBelarussian before the reset. mctGeneral is the default, not a separate "unknown"
  // value.
  EXPECT_EQ(fprt.CodingType(), mctGeneral);
  EXPECT_FALSE(fprt.MultiPassword());
  EXPECT_FALSE(fprt.EKLZSupported());
  EXPECT_EQ(fprt.Protocol(), mprUnknown);
  // The strings stay as the last reply gave them, so a filled ModelName does not mean that a
  // register is identified now.
  EXPECT_EQ(fprt.ModelName(), u"Мирдал МДЛ-Ф");
  EXPECT_EQ(fprt.SerialNumber(), u"1234567");
  EXPECT_EQ(fprt.Manufacturer(), u"VELMORA");
  EXPECT_EQ(fprt.FirmwareVersion(), u"1.0 BY B8.0");
}

}  // namespace
}  // namespace vorkfprt
