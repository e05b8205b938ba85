// The last-document record: its size and layout per generation and model,
// the type characters, "no document" and malformed records.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/component/vorkfprtvcl/vork_records_fixture.h"

namespace vorkfprt {
namespace {

using namespace std::string_literals;
using test::Fails;
using test::SentFrame;
using ::testing::ElementsAre;

// Builds the text that Fails returns for a bad response, "Code/CodeEx". The first number is taken
// from the exception itself, so it is not repeated in the tests.
std::string Bad(int code) {
  return std::to_string(EVorkBadResponse(code).Code()) + "/" + std::to_string(code);
}

// A record: each field at its offset, zero bytes between, cut to `size`.
struct Rec {
  // All fields are text: the date is day, month, year and the time is hours, minutes. A test
  // changes the fields it is about and leaves the others valid.
  std::string oper = "03", doc = "00042", date = "21122026", time = "1405", type = "01",
              sum = "1234.50", rec = "00017", rep = "00005", buying = "99.99";
};
// The record is built at its full 70 bytes and then cut. 42 bytes end behind the sum, 48 add the
// receipt number, 54 the report number and 70 the buying sum.
std::string General(const Rec& r, int size) {
  std::string s(70, '\0');
  // Overwrites in place, so the length stays 70. A short value leaves zeros behind it: "1234.50"
  // fills 26..32, and 33..41 stay zero.
  auto put = [&](int at, const std::string& v) { s.replace(at, v.size(), v); };
  put(0, r.oper);
  put(3, r.doc);
  put(9, r.date);
  put(18, r.time);
  put(23, r.type);
  put(26, r.sum);
  put(42, r.rec);
  put(48, r.rep);
  put(54, r.buying);
  return s.substr(0, size);
}
// The document number has six digits here instead of five, so each later field lies one byte
// further on: the date at 10 instead of 9, the type at 24 instead of 23. The record ends behind
// the receipt number, at 49 bytes.
std::string MD(const Rec& r) {
  std::string s(49, '\0');
  auto put = [&](int at, const std::string& v) { s.replace(at, v.size(), v); };
  put(0, r.oper);
  put(3, r.doc);
  put(10, r.date);
  put(19, r.time);
  put(24, r.type);
  put(27, r.sum);
  put(43, r.rec);
  return s;
}

fiscal::TDateTime At(int y, int mo, int d, int h, int mi) {
  // Both results are dereferenced unchecked, so the arguments must form a valid date and time. The
  // sum is days plus a fraction of a day.
  return *fiscal::EncodeDate(y, mo, d) + *fiscal::EncodeTime(h, mi, 0, 0);
}

class LastDocTest : public test::RecordsTest {};

TEST_F(LastDocTest, FullRecordOnGenerationEight) {
  fprt.Identify(memTaK, 8);
  Answer('J', General(Rec{}, 70));
  fprt.QueryLastDocInfo();
  // One request without data fetches the whole record.
  EXPECT_THAT(Sent(), ElementsAre(SentFrame{'J', ""}));
  EXPECT_EQ(fprt.LastDocType(), motRefund);
  EXPECT_EQ(fprt.LastDocOper(), 3);
  EXPECT_EQ(fprt.LastDocNumber(), 42);
  EXPECT_DOUBLE_EQ(fprt.LastDocDate(), At(2026, 12, 21, 14, 5));
  EXPECT_EQ(fprt.LastDocHour(), 14);
  EXPECT_EQ(fprt.LastDocMin(), 5);
  // A raw currency value counts ten-thousandths: 1234.50 is 12345000.
  EXPECT_EQ(fprt.LastDocSum(), fiscal::Currency::FromRaw(12345000));
  EXPECT_EQ(fprt.LastRecNumber(), 17);
  EXPECT_EQ(fprt.LastRepNumber(), 5);
  EXPECT_EQ(fprt.LastBuyingSum(), fiscal::Currency::FromRaw(999900));
}

TEST_F(LastDocTest, SizePerGenerationAndModel) {
  struct Case {
    TVorkEcrModel model;
    int generation;
    int version, subVersion;
    int size;
    // Zero means that the record is too short to hold this number.
    int rec, rep;
    std::int64_t buying;
  };
  // clang-format off
  const Case cases[] = {
      {memTaF, 1, 0x100, 0, 42, 0, 0, 0},       {memTaF, 2, 0x200, 0, 42, 0, 0, 0},
      {memTaF, 3, 0x300, 0, 48, 17, 0, 0},      {memTbF, 6, 0x200, 0, 48, 17, 0, 0},
      {memTgFKZ, 3, 0x301, 0, 54, 17, 5, 0},    {memTcFAZ, 3, 0x100, 0, 54, 17, 5, 0},
      {memTaFMD, 3, 0x100, 0x2FF, 48, 17, 0, 0}, {memTdK, 9, 0x100, 0, 54, 17, 5, 0},
      {memTaK, 8, 0x100, 0, 70, 17, 5, 999900},
  };
  // clang-format on
  for (const auto& c : cases) {
    // The cases share one object. The 48-byte memTaFMD record follows one with report number 5, so
    // its expected 0 shows that a missing field is cleared and not left over.
    fprt.Identify(c.model, c.generation, c.version, c.subVersion);
    Answer('J', General(Rec{}, c.size));
    // The size must match the model, not just the generation: generation 3 occurs with both 48 and
    // 54 bytes.
    ASSERT_EQ(Fails([&] { fprt.QueryLastDocInfo(); }), "") << c.model << " " << c.generation;
    EXPECT_EQ(fprt.LastDocNumber(), 42) << c.generation;
    EXPECT_EQ(fprt.LastRecNumber(), c.rec) << c.model << " " << c.generation;
    EXPECT_EQ(fprt.LastRepNumber(), c.rep) << c.model << " " << c.generation;
    EXPECT_EQ(fprt.LastBuyingSum().Raw(), c.buying) << c.model << " " << c.generation;
  }
}

TEST_F(LastDocTest, MoldovanLayoutFromBuildThree) {
  // Build 0x300 selects the longer layout. One build lower, at 0x2FF, the same model uses the
  // general one of 48 bytes, as the table above has it.
  fprt.Identify(memTaFMD, 3, 0x100, 0x300);
  Rec r;
  // Six digits, so a parser using the general layout would misread this record.
  r.doc = "123456";
  r.type = "0a";
  Answer('J', MD(r));
  fprt.QueryLastDocInfo();
  EXPECT_EQ(fprt.LastDocNumber(), 123456);
  EXPECT_EQ(fprt.LastDocType(), motVoid);
  EXPECT_EQ(fprt.LastRecNumber(), 17);
  EXPECT_EQ(fprt.LastRepNumber(), 0);
  EXPECT_EQ(fprt.LastDocSum(), fiscal::Currency::FromRaw(12345000));
  // No buying documents in this layout.
  r.type = "0D";
  // "0D" is motBuying in the general layout but is refused here.
  Answer('J', MD(r));
  EXPECT_EQ(Fails([&] { fprt.QueryLastDocInfo(); }), Bad(defect::kBadDocType));
}

TEST_F(LastDocTest, TypeCharacters) {
  fprt.Identify(memTdK, 9);
  // clang-format off
  const std::pair<std::string, TVorkOperType> good[] = {
      {"00", motSale},     {"01", motRefund},   {"02", motCashIn},  {"03", motCashOut},
      {"04", motXReport},  {"05", motZReport},  {"06", motDayOpening}, {"0A", motVoid},
      {"0a", motVoid},     {"0C", motRefundCashless}, {"0d", motBuying},
      {"0E", motBuyingRefund}, {"0F", motBuyingVoid}};
  // clang-format on
  for (const auto& [chars, type] : good) {
    // The other fields keep their defaults, so the type is the sole difference between the rounds.
    Rec r;
    r.type = chars;
    Answer('J', General(r, 54));
    ASSERT_EQ(Fails([&] { fprt.QueryLastDocInfo(); }), "") << chars;
    EXPECT_EQ(fprt.LastDocType(), type) << chars;
  }
  // The first character must be 0, with "FF" as the one exception, so "1A" and "F0" fail. "07" and
  // "0B" are valid hex but stand for no type.
  for (std::string chars : {"1A", "07", "0B", "0G", "F0", "  "}) {
    Rec r;
    r.type = chars;
    Answer('J', General(r, 54));
    EXPECT_EQ(Fails([&] { fprt.QueryLastDocInfo(); }), Bad(defect::kBadDocType)) << chars;
    // The detail code is also left in the error state, not just in the exception.
    EXPECT_EQ(fprt.ErrCodeEx(), defect::kBadDocType);
  }
}

TEST_F(LastDocTest, NoDocumentClearsEverything) {
  fprt.Identify(memTdK, 9);
  Answer('J', General(Rec{}, 54));
  fprt.QueryLastDocInfo();
  // Fills the properties first, since zeros would otherwise prove nothing.
  ASSERT_EQ(fprt.LastDocNumber(), 42);
  for (std::string ff : {"FF", "ff"}) {
    Rec r;
    r.type = ff;
    // The other fields still hold valid values, so the zeros below follow from the type alone.
    Answer('J', General(r, 54));
    fprt.QueryLastDocInfo();
    EXPECT_EQ(fprt.LastDocType(), motUnknown);
    EXPECT_EQ(fprt.LastDocNumber(), 0);
    EXPECT_EQ(fprt.LastDocOper(), 0);
    EXPECT_EQ(fprt.LastRecNumber(), 0);
    EXPECT_EQ(fprt.LastRepNumber(), 0);
    EXPECT_EQ(fprt.LastDocDate(), 0);
    EXPECT_EQ(fprt.LastDocSum().Raw(), 0);
    EXPECT_EQ(fprt.LastBuyingSum().Raw(), 0);
  }
  Rec r;
  r.type = "FF";
  Answer('J', General(r, 54));
  // InternalDocNumber queries the register itself. The next call returns 42 although the stored
  // record was empty before it.
  EXPECT_EQ(fprt.InternalDocNumber(), 0);
  Answer('J', General(Rec{}, 54));
  TVorkOperType type = motUnknown;
  EXPECT_EQ(fprt.InternalDocNumber(type), 42);
  EXPECT_EQ(type, motRefund);
}

TEST_F(LastDocTest, MalformedFieldKeepsTheLaterProperties) {
  fprt.Identify(memTdK, 9);
  Answer('J', General(Rec{}, 54));
  fprt.QueryLastDocInfo();
  Rec r;
  r.type = "00";
  r.doc = "00077";
  // Day 32 passes as digits and fails as a date.
  r.date = "32122026";
  r.sum = "1.00";
  Answer('J', General(r, 54));
  EXPECT_EQ(Fails([&] { fprt.QueryLastDocInfo(); }), Bad(defect::kBadDate));
  // The type lies behind the date in the record and is set all the same, so it is read before the
  // date.
  EXPECT_EQ(fprt.LastDocType(), motSale);
  EXPECT_EQ(fprt.LastDocNumber(), 77);
  // The fields are stored one after another, and a failure leaves a mixture of new and old values.
  // Callers must not use the properties after an exception.
  EXPECT_EQ(fprt.LastDocSum(), fiscal::Currency::FromRaw(12345000));  // as it was
}

TEST_F(LastDocTest, SeparatorsAreChecked) {
  fprt.Identify(memTdK, 9);
  // The end of each field in the 54-byte record, including the last byte.
  for (int at : {2, 8, 17, 22, 25, 41, 47, 53}) {
    std::string s = General(Rec{}, 54);
    s[static_cast<std::size_t>(at)] = '7';
    Answer('J', s);
    EXPECT_EQ(Fails([&] { fprt.QueryLastDocInfo(); }), Bad(defect::kBadFormat)) << at;
  }
  // An object that was never opened fails with "connection closed" and no detail code.
  EXPECT_EQ(Fails([] {
              test::RecordsFPrt closed;
              closed.QueryLastDocInfo();
            }),
            std::to_string(EVorkConnClosed().Code()) + "/0");
}

}  // namespace
}  // namespace vorkfprt
