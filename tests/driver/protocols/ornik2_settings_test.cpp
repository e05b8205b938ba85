// The ORNIK 2.x settings tables on a fake server object: both purpose maps on
// every model, values and captions by kind, raw fields, the access-password
// field and the table resets.

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "tests/driver/protocols/ornik2_test_util.h"

namespace quillon {
namespace {

using test::Bytes;
using test::TFakeAnswer;
using test::TFakeCall;
using test::TStatusAnswer;
using TAddress = TInternalOrnik_2_x::TTableAddress;

// ---- The maps, against their documentation --------------------------------------------------

// What a purpose gives: an address, or the failure's code.
struct TExpected {
  // Zero means the address counts. Every failure is paired with a default Address, so comparing a
  // failed lookup comes down to comparing codes.
  std::int32_t Code = 0;
  TAddress Address;
  bool operator==(const TExpected&) const = default;
  // GoogleTest finds PrintTo by argument-dependent lookup. The one-byte members are cast to int
  // because a stream would print them as characters.
  friend void PrintTo(const TExpected& e, std::ostream* os) {
    *os << "code " << e.Code << " table " << int(e.Address.Table) << " row " << e.Address.Row
        << " field " << int(e.Address.Field) << " kind " << int(e.Address.Kind);
  }
};

bool In(int model, std::initializer_list<int> models) {
  return std::find(models.begin(), models.end(), model) != models.end();
}

// The address arguments are worked out even for an unavailable purpose and then dropped, so
// callers may pass a row that makes no sense on that model.
TExpected At(int table, int row, int field, int kind, bool available = true) {
  if (!available) return {kResultUnsupported, {}};
  return {0,
          {static_cast<std::uint8_t>(table), static_cast<std::uint16_t>(row),
           static_cast<std::uint8_t>(field), static_cast<std::uint8_t>(kind)}};
}

// The value purposes as the register's table documentation lists them.
TExpected DocumentedValue(int p, int model, const AnsiString& rom) {
  // The model sets that recur below; m0311 is m011 plus model 3.
  const bool m011 = In(model, {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 16});
  const bool m0311 = In(model, {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16});
  const bool m141519 = In(model, {14, 15, 19});
  const bool m16 = model == 16;
  // The range is checked before the model, so an unknown purpose is an invalid value on every
  // model and never "unsupported". After this line each purpose from 0 to 194 meets a return of
  // its own, which leaves 195 for the last one.
  if (p < 0 || p > 195) return {kResultInvalidValue, {}};
  if (p == 0) return At(2, 1, 1, 2);
  if (p == 1) return At(2, 1, 2, 2, m011);
  if (p == 2 || p == 3) return At(2, 1, p + 1, 2);
  if (p == 4) return At(2, 1, 9, 7, m011);
  if (p == 5 || p == 6) return At(2, 1, p + 1, 2, m011);
  if (p == 7 || p == 76 || p == 77) return {kResultUnsupported, {}};
  // The only address that depends on the ROM version: field 10 on 2.1, otherwise field 8, which
  // purpose 42 also uses.
  if (p == 8) return At(2, 1, rom == "2.1" ? 10 : 8, 2);
  if (p == 9 || p == 10) return At(2, 1, p + 2, 2);
  if (p == 11 || p == 12) return At(4, p - 10, 1, 2);
  if (p == 13 || p == 14) return At(4, p - 12, 2, 4, m011);
  // Table 8 is split over two purpose ranges. 15 to 30 give rows 1 to 16 here, and 84 to 166 go on
  // with rows 17 to 99 further down (84 - 67 = 17).
  if (p >= 15 && p <= 30) return At(8, p - 14, 1, 3);
  if (p >= 31 && p <= 33) return At(9, p - 30, 1, 2, m0311);
  if (p == 34) return At(9, 1, 2, 2);
  if (p == 35 || p == 36) return At(9, p - 33, 2, 2, m0311);
  if (p == 37 || p == 38) return At(2, 1, p - 24, 2, m011);
  if (p == 39) return At(2, 1, 15, 2);
  if (p == 40) return At(2, 1, 16, 2, model == 3);
  if (p == 41) return At(2, 1, 5, 2);
  if (p == 42) return At(2, 1, 8, 2);
  if (p == 43) return At(2, 1, 17, 2, In(model, {0, 1, 4}));
  if (p == 44) return At(9, 4, 1, 2, model == 3);
  if (p == 45) return At(2, 1, 10, 6, In(model, {9, 11, 12, 13}));
  if (p == 46) return At(2, 1, 20, 2, In(model, {2, 3, 6, 9, 12, 13, 14, 15, 16, 19}));
  if (p == 47) return At(2, 1, 19, 2, In(model, {11, 12, 14, 15, 16}));
  if (p == 48) return At(2, 1, 18, 6);
  if (p == 49) return At(2, 1, 21, 2, model == 6);
  if (p == 50) return At(2, 1, 22, 2, In(model, {11, 16}));
  if (p == 51) return At(2, 1, 24, 2, In(model, {3, 12, 13, 19}));
  // Purposes 45, 52, 53 and 54 all live in field 10 of table 2; only the kind tells which bits of
  // the byte are meant. 52 gives kind 9 and 53 gives kind 10. Fields 9 and 18 are shared in the
  // same way.
  if (p == 52 || p == 53) return At(2, 1, 10, p - 43, In(model, {0, 1, 3, 4, 6, 11, 12, 16}));
  if (p == 54) return At(2, 1, 10, 11, model == 12);
  if (p == 55) return At(2, 1, 18, 9);
  if (p >= 56 && p <= 75) return At(2, 1, p - 30, 2, m141519);
  if (p == 78) return At(2, 1, 25, 2, m141519);
  if (p >= 79 && p <= 81) return At(2, 1, p - 31, 2, m141519);
  // 82 and 83 are crossed, field 52 before field 51, so the p - 31 rule of the range above must
  // not be stretched over them.
  if (p == 82) return At(2, 1, 52, 2, m141519);
  if (p == 83) return At(2, 1, 51, 2, m141519);
  if (p >= 84 && p <= 166) return At(8, p - 67, 1, 3);
  if (p >= 167 && p <= 174) {
    // The fields have gaps, hence a list indexed by p - 167: 167 is field 16, 168 is field 21, 174
    // is field 29. Fields 26 to 29 are also reached by purposes 56 to 59, but on models 14, 15 and
    // 19 instead of 16.
    const int fields[] = {16, 21, 24, 25, 26, 27, 28, 29};
    return At(2, 1, fields[p - 167], 2, m16);
  }
  // Two columns of the same ten rows: 175 to 184 take field 1 and 185 to 194 take field 2, so 175
  // and 185 both mean row 1.
  if (p >= 175 && p <= 184) return At(5, p - 174, 1, 5, m16);
  if (p >= 185 && p <= 194) return At(5, p - 184, 2, 5, m16);
  return At(2, 1, 9, 8, m16);  // 195
}

// The caption purposes as documented.
TExpected DocumentedCaption(int p, int model) {
  // Models 14 and 15 have a text kind of their own for table 7; the caption cases show it holding
  // 20 characters against 10 on model 3.
  const int textKind = In(model, {14, 15}) ? 5 : 4;
  if (p < 0 || p > 200) return {kResultInvalidValue, {}};
  // The first six captions end at row 6 of table 6 at the latest, but start lower down on some
  // models. On model 12 purpose 0 is row 4 and purpose 2 is row 6, so 3 to 5 have no row left.
  if (p <= 5) {
    if (In(model, {9, 13})) return At(6, p + 3, 1, 6, p <= 3);
    if (model == 11) return At(6, p + 5, 1, 6, p <= 1);
    if (model == 12) return At(6, p + 4, 1, 6, p <= 2);
    return At(6, p + 1, 1, 6);
  }
  if (p <= 35) return At(3, p - 5, 1, 1);
  if (p <= 65) return At(7, p - 35, 1, textKind);
  if (p <= 68) return At(12, p - 65, 1, 4);
  if (p <= 88) {
    // Purposes 69 to 88 count table 6 from row 1. Where the first captions start late, these stop
    // just before them: rows 1 and 2 on models 9 and 13, 1 to 3 on model 12, 1 to 4 on model 11.
    // Model 16 has none of them.
    bool available = model != 16;
    if (In(model, {9, 13})) available = p <= 70;
    if (model == 12) available = p <= 71;
    if (model == 11) available = p <= 72;
    return At(6, p - 68, 1, 6, available);
  }
  if (p <= 118) return At(3, p - 88, 2, 5);
  if (p <= 120) return At(2, 1, p - 66, 7);
  if (p == 121) return At(2, 1, 23, 2, In(model, {2, 3, 12, 13, 14, 15, 17, 19}));
  // Carries on the table 7 rows of purposes 36 to 65: 65 is row 30 and 122 is row 31, up to row 99
  // for 190.
  if (p <= 190) return At(7, p - 91, 1, textKind);
  return At(5, p - 190, 3, 3, model == 16);
}

// Turns a map call into a TExpected so that success and failure compare alike. The parameter code
// is checked here because TExpected has no place for it. An exception of another type is not
// caught and fails the test.
TExpected Mapped(const std::function<TAddress()>& map, std::int32_t paramCode) {
  try {
    return {0, map()};
  } catch (const EErrorDrv& e) {
    EXPECT_EQ(e.ParamCode(), paramCode);
    return {e.Code(), {}};
  }
}

// One device serves all combinations, so a map must follow the current Model and ROMVersion on
// each call and keep nothing from the call before.
TEST(Ornik2Maps, EveryPurposeOnEveryModelIsWhereTheDocumentationPutsIt) {
  TProperty bag;
  TInternalOrnik_2_x device(bag);
  std::vector<int> models;
  for (int m = 0; m <= 20; ++m) models.push_back(m);
  // A number that is in none of the model lists, to pin down what an unknown model gets.
  models.push_back(255);
  for (const char* rom : {"2.1", "2.5"}) {
    device.ROMVersion = rom;
    for (int model : models) {
      device.Model = model;
      // Both loops run one step past each end, so the limits 0 and 195, and 0 and 200 for
      // captions, are tested from both sides.
      for (int p = -1; p <= 196; ++p)
        EXPECT_EQ(Mapped([&] { return device.MapValuePurpose(p); }, -2),
                  DocumentedValue(p, model, rom))
            << "value " << p << " model " << model << " " << rom;
      // The expected caption takes no ROM version: repeating the loop under both versions shows
      // that captions do not depend on it.
      for (int p = -1; p <= 201; ++p)
        EXPECT_EQ(Mapped([&] { return device.MapCaptionPurpose(p); }, -21),
                  DocumentedCaption(p, model))
            << "caption " << p << " model " << model;
    }
  }
}

// ---- Values and captions on the fake --------------------------------------------------------

class Ornik2SettingsTest : public test::Ornik2Test {
 protected:
  // A register whose fields hold what was last written to them (`sizes`
  // gives each field its length; a field never written reads as zeros).
  void StoreFields(std::map<std::tuple<int, int, int>, std::size_t> sizes) {
    sizes_ = std::move(sizes);
    // The handler keeps `this` and works on the fixture's maps, so what one call writes is there
    // for the next call to read.
    Server().SetModel([this](const TFakeCall& call) {
      const Bytes& c = call.Payload;
      // The request is command, table, row with the high byte first, then field: 46 02 00 01 35
      // gives the key (2, 1, 53).
      const auto key = std::make_tuple(int(c[1]), c[2] << 8 | c[3], int(c[4]));
      // A field not listed in `sizes` is answered with an error byte, so a wrong address shows up
      // as a driver error instead of reading as zeros.
      if (sizes_.count(key) == 0) return TFakeAnswer::Of({0x55, 0x93});
      Bytes& field = fields_[key];
      // On first use this fills the field with zeros. Later it also brings a write of another
      // length back to the field's size before it is read.
      field.resize(sizes_[key]);
      // Command 0x50 stores everything after the five address bytes. Any other command is answered
      // as a read.
      if (c[0] == 0x50) {
        field.assign(c.begin() + 5, c.end());
        return TFakeAnswer::Of({0x55, 0x00});
      }
      Bytes reply = {0x55, 0x00};
      reply.insert(reply.end(), field.begin(), field.end());
      return TFakeAnswer::Of(reply);
    });
  }
  // Indexing the map adds an empty entry for a field that was never touched, so such a field
  // compares as empty and does not throw.
  Bytes Stored(int table, int row, int field) { return fields_[{table, row, field}]; }

  std::map<std::tuple<int, int, int>, std::size_t> sizes_;
  std::map<std::tuple<int, int, int>, Bytes> fields_;
};

TEST_F(Ornik2SettingsTest, GetValueDecodesEachKindFromTheFieldRead) {
  struct Case {
    std::int32_t model, purpose;
    Bytes read, field;
    double value;
  };
  // Amounts are BCD digits with two decimals: 01 00 00 is 010000, that is 100.00. The bit kinds
  // turn the byte into its decimal number first and then look at the bits. 0x13 is 13 = 1101b, low
  // bits 01; taken raw it would be 10011b and give 3.
  const Case cases[] = {
      {3, 0, {0x46, 0x02, 0x00, 0x01, 0x01}, {0x42}, 42},
      {3, 11, {0x46, 0x04, 0x00, 0x01, 0x01}, {0x07}, 7},
      {4, 13, {0x46, 0x04, 0x00, 0x01, 0x02}, {0x01, 0x00, 0x00}, 100},
      {4, 14, {0x46, 0x04, 0x00, 0x02, 0x02}, {0x00, 0x12, 0x34}, 12.34},
      {16, 175, {0x46, 0x05, 0x00, 0x01, 0x01}, {0x99, 0x99, 0x99, 0x99, 0x99}, 99999999.99},
      {3, 48, {0x46, 0x02, 0x00, 0x01, 0x12}, {0x13}, 1},  // 13: low bits 01
      {3, 52, {0x46, 0x02, 0x00, 0x01, 0x0A}, {0x15}, 1},  // 15 = 1111b: bit 2
      {3, 52, {0x46, 0x02, 0x00, 0x01, 0x0A}, {0x11}, 0},  // 11 = 1011b
      {4, 4, {0x46, 0x02, 0x00, 0x01, 0x09}, {0x01}, 1},   // kind 7: bit 0
  };
  for (const Case& c : cases) {
    device_.Model = c.model;
    // Without this, Payloads() would still hold the reads of earlier cases and the exact
    // comparison would fail.
    Server().ClearCalls();
    bag_.ValuePurpose = c.purpose;
    Bytes reply = {0x55, 0x00};
    reply.insert(reply.end(), c.field.begin(), c.field.end());
    Answer(reply);
    host_.GetValue();
    EXPECT_EQ(Payloads(), std::vector<Bytes>{c.read}) << c.purpose;
    EXPECT_DOUBLE_EQ(bag_.Value, c.value) << c.purpose;
  }
}

TEST_F(Ornik2SettingsTest, TheDepartmentRowsAreTwoBcdDigitsWithTwoDecimals) {
  // Kind 3 (four digits, two decimals): table 8, rows 1..16 and 17..99.
  struct Case {
    std::int32_t purpose, row;
  };
  // The edges of both purpose ranges; 30 and 84 must land on neighbouring rows, 16 and 17.
  for (const Case& c : {Case{15, 1}, Case{30, 16}, Case{84, 17}, Case{166, 99}}) {
    Server().ClearCalls();
    bag_.ValuePurpose = c.purpose;
    Answer({0x55, 0x00, 0x12, 0x34});
    host_.GetValue();
    EXPECT_EQ(Payloads(),
              (std::vector<Bytes>{{0x46, 0x08, 0x00, static_cast<std::uint8_t>(c.row), 0x01}}));
    EXPECT_DOUBLE_EQ(bag_.Value, 12.34);
  }
}

TEST_F(Ornik2SettingsTest, SetValueWritesTheKindsCodingAndBitsAfterReadingTheByte) {
  struct Case {
    std::int32_t model, purpose;
    double value;
    Bytes current;  // empty: no read first
    Bytes written;
  };
  // Plain kinds are written at once. Bit kinds share their byte with other settings, so it is read
  // first and only the bits concerned change: for purpose 54, 70 = 1000110b has the 16 bit clear,
  // and setting it gives 86, sent as BCD 0x86. 1234.5 fills ten digits as 0000123450.
  const Case cases[] = {
      {3, 0, 42, {}, {0x50, 0x02, 0x00, 0x01, 0x01, 0x42}},
      {4, 13, 100, {}, {0x50, 0x04, 0x00, 0x01, 0x02, 0x01, 0x00, 0x00}},
      {3, 15, 99.99, {}, {0x50, 0x08, 0x00, 0x01, 0x01, 0x99, 0x99}},
      {16, 185, 1234.5, {}, {0x50, 0x05, 0x00, 0x01, 0x02, 0x00, 0x00, 0x12, 0x34, 0x50}},
      {3, 52, 1, {0x11}, {0x50, 0x02, 0x00, 0x01, 0x0A, 0x15}},  // 11 -> 15
      {3, 52, 0, {0x15}, {0x50, 0x02, 0x00, 0x01, 0x0A, 0x11}},
      {3, 48, 2, {0x13}, {0x50, 0x02, 0x00, 0x01, 0x12, 0x14}},   // 13 -> 12 + 2
      {12, 54, 1, {0x70}, {0x50, 0x02, 0x00, 0x01, 0x0A, 0x86}},  // 70 + 16
  };
  for (const Case& c : cases) {
    device_.Model = c.model;
    Server().ClearCalls();
    bag_.ValuePurpose = c.purpose;
    bag_.Value = c.value;
    std::vector<Bytes> sent;
    // Answers are queued in the order they are used, so the one for the read must come before the
    // one for the write.
    if (!c.current.empty()) {
      Bytes reply = {0x55, 0x00};
      reply.insert(reply.end(), c.current.begin(), c.current.end());
      Answer(reply);
      // The read goes to the same address as the write; only the command byte differs.
      sent.push_back(Bytes{0x46, c.written[1], c.written[2], c.written[3], c.written[4]});
    }
    Answer({0x55, 0x00});
    sent.push_back(c.written);
    host_.SetValue();
    EXPECT_EQ(Payloads(), sent) << c.purpose << " " << c.value;
  }
}

TEST_F(Ornik2SettingsTest, SetValueRefusesWhatItCannotWriteAndWritesNothing) {
  struct Case {
    std::int32_t model, purpose;
    double value;
    Bytes answers;  // to the read, when there is one
    Failure failure;
    std::size_t exchanges;
  };
  // The parameter code tells what was refused: -1 the value, -2 the purpose, 0 an error from the
  // exchange. Zero exchanges means the refusal came before the read, one means it came between
  // read and write. A BCD byte ends at 99, a single bit takes 0 or 1, two bits take 0 to 3.
  // Purpose 13 refuses 100.5 although its field has two decimals.
  const Case cases[] = {
      {4, 13, 100.5, {}, {kResultInvalidValue, -1, ""}, 0},
      {4, 13, 12.345, {}, {kResultInvalidValue, -1, ""}, 0},
      {3, 0, 100, {}, {kResultInvalidValue, -1, ""}, 0},
      {3, 0, -1, {}, {kResultInvalidValue, -1, ""}, 0},
      {3, 52, 2, {}, {kResultInvalidValue, -1, ""}, 0},
      {3, 48, 4, {}, {kResultInvalidValue, -1, ""}, 0},
      {12, 54, 1, {0x55, 0x00, 0x96}, {kResultInvalidValue, -1, ""}, 1},  // 96 + 16 > 99
      {3, 52, 1, {0x55, 0x00, 0x99}, {kResultInvalidValue, -1, ""}, 1},   // 99 + 4
      {3, 52, 1, {0x55, 0x92}, {-3840, 0, ""}, 1},                        // the read fails
      {3, 52, 1, {0x55, 0x00, 0x1F}, {kResultBadDeviceData, 0, ""}, 1},   // no BCD byte
      {3, 52, 1, {0x55, 0x00}, {kResultBadDeviceData, 0, ""}, 1},         // no byte
      {3, 196, 1, {}, {kResultInvalidValue, -2, ""}, 0},
      {3, 7, 1, {}, {kResultUnsupported, -2, ""}, 0},
      {3, 1, 1, {}, {kResultUnsupported, -2, ""}, 0},
  };
  for (const Case& c : cases) {
    device_.Model = c.model;
    Server().ClearCalls();
    bag_.ValuePurpose = c.purpose;
    bag_.Value = c.value;
    if (!c.answers.empty()) Answer(c.answers);
    const Failure f = DriverError([&] { host_.SetValue(); });
    // Code and parameter are compared one by one and the third member of Failure is left out.
    EXPECT_EQ(f.Code, c.failure.Code) << c.purpose << " " << c.value;
    EXPECT_EQ(f.ParamCode, c.failure.ParamCode) << c.purpose << " " << c.value;
    EXPECT_EQ(Payloads().size(), c.exchanges) << c.purpose << " " << c.value;
  }
}

// Purpose 13 needs three bytes and gets two, caption 6 needs four and gets one. Neither may be
// decoded as a shorter number.
TEST_F(Ornik2SettingsTest, AShortFieldAnswerIsBadData) {
  bag_.ValuePurpose = 13;
  device_.Model = 4;
  Answer({0x55, 0x00, 0x01, 0x00});
  EXPECT_EQ(DriverError([&] { host_.GetValue(); }).Code, kResultBadDeviceData);
  bag_.CaptionPurpose = 6;
  Answer({0x55, 0x00, 0x12});
  EXPECT_EQ(DriverError([&] { host_.GetCaption(); }).Code, kResultBadDeviceData);
}

TEST_F(Ornik2SettingsTest, GetCaptionDecodesEachKind) {
  struct Case {
    std::int32_t model, purpose;
    Bytes field;
    AnsiString caption;
  };
  // Device codes 00 and 01 stand for these bytes. The casts are needed because braces do not allow
  // 0xC0 to be narrowed to a signed char.
  const AnsiString cyrillic = {static_cast<char>(0xC0), static_cast<char>(0xC1)};
  // Caption kinds are numbered apart from value kinds: kind 2 is one BCD byte for a value but four
  // digits here. Numbers lose their leading zeros and text its trailing spaces. Dates are stored
  // as day, month, two-digit year; all zeros means no date and gives an empty caption.
  const Case cases[] = {
      {3, 6, {0x00, 0x00, 0x12, 0x34}, "1234"},
      {3, 121, {0x27, 0x06}, "2706"},
      {16, 191, {'A', 'B', ' '}, "AB"},
      {16, 191, {0x00, 0x01, ' '}, cyrillic},
      {3, 36, {'H', 'e', 'l', 'l', 'o', ' ', ' ', ' ', ' ', ' '}, "Hello"},
      {3, 119, {0x31, 0x12, 0x24}, "31.12.2024"},
      {3, 119, {0x00, 0x00, 0x00}, ""},
      {3, 119, {0x32, 0x13, 0x24}, "01.01.2000"},  // no date: the first of 2000
      {3, 119, {0xFF, 0x13, 0x24}, "01.01.2000"},
  };
  for (const Case& c : cases) {
    device_.Model = c.model;
    bag_.CaptionPurpose = c.purpose;
    Bytes reply = {0x55, 0x00};
    reply.insert(reply.end(), c.field.begin(), c.field.end());
    Answer(reply);
    host_.GetCaption();
    EXPECT_EQ(bag_.Caption, c.caption) << c.purpose;
  }
}

TEST_F(Ornik2SettingsTest, AHeaderPictureLineKeepsItsMarginBytesWhateverTheyAre) {
  device_.Model = 3;
  bag_.CaptionPurpose = 0;
  const std::size_t line = static_cast<std::size_t>(device_.CharLineLength);
  struct Case {
    Bytes start;
    AnsiString caption;
  };
  // A leading 0xFD comes back as a newline and the three bytes after it are kept as they are, even
  // when they are zeros or spaces; the numbers beside the cases are the last two, high byte first
  // (01 20 = 288). The explicit length 4 is needed because a zero byte would end the string early.
  // Ordinary text still loses its padding.
  for (const Case& c :
       {Case{{0xFD, 0x01, 0x00, 0x20}, AnsiString("\n\x01\x00\x20", 4)},  // 32
        Case{{0xFD, 0x02, 0x01, 0x20}, AnsiString("\n\x02\x01\x20", 4)},  // 288
        Case{{0xFD, 0x20, 0x20, 0x20}, AnsiString("\n   ", 4)}, Case{{'A', 'B'}, "AB"}}) {
    Bytes reply = {0x55, 0x00};
    reply.insert(reply.end(), c.start.begin(), c.start.end());
    // Fills the answer up to a full line after the two reply bytes; the spaces added here must not
    // appear in the caption.
    reply.resize(2 + line, 0x20);
    Answer(reply);
    host_.GetCaption();
    EXPECT_EQ(bag_.Caption, c.caption);
  }
}

TEST_F(Ornik2SettingsTest, SetCaptionWritesPaddedFieldsThatReadBackTheSame) {
  device_.Model = 14;
  device_.CharLineLength = 20;
  // Each size must match what the driver expects for that kind, or the read back fails as bad
  // data. Table 6 uses CharLineLength, so its 20 goes with the line above.
  StoreFields({{{6, 1, 1}, 20}, {{7, 1, 1}, 20}, {{3, 1, 1}, 4}, {{2, 1, 53}, 3}});
  struct Case {
    std::int32_t purpose;
    AnsiString caption;
    std::tuple<int, int, int> field;
    Bytes stored;  // empty: not checked
  };
  // Text is padded with spaces on the right, numbers with zeros on the left: "12" becomes 00 00 00
  // 12.
  const Case cases[] = {
      {0, "Shop", {6, 1, 1}, {'S', 'h', 'o', 'p', 32, 32, 32, 32, 32, 32,
                              32,  32,  32,  32,  32, 32, 32, 32, 32, 32}},
      {36, "twenty characters!!!", {7, 1, 1}, {}},
      {6, "12", {3, 1, 1}, {0x00, 0x00, 0x00, 0x12}},
      {119, "05.03.2025", {2, 1, 53}, {0x05, 0x03, 0x25}},
  };
  for (const Case& c : cases) {
    bag_.CaptionPurpose = c.purpose;
    bag_.Caption = c.caption;
    host_.SetCaption();
    if (!c.stored.empty()) {
      EXPECT_EQ(Stored(std::get<0>(c.field), std::get<1>(c.field), std::get<2>(c.field)), c.stored);
    }
    // Makes sure the comparison below sees what GetCaption stored and not the caption left over
    // from the write.
    bag_.Caption = "changed";
    host_.GetCaption();
    EXPECT_EQ(bag_.Caption, c.caption) << c.purpose;
  }
  // The text tables are not inverse: a Cyrillic capital comes back small.
  bag_.CaptionPurpose = 0;
  bag_.Caption = AnsiString(1, static_cast<char>(0xC0));
  host_.SetCaption();
  host_.GetCaption();
  EXPECT_EQ(bag_.Caption, AnsiString(1, static_cast<char>(0xE0)));
}

TEST_F(Ornik2SettingsTest, SetCaptionRefusesWhatDoesNotFitItsKindAndSendsNothing) {
  struct Case {
    std::int32_t model, purpose;
    AnsiString caption;
    Failure failure;
  };
  // Each caption is just over its limit or has the wrong form: nine digits for eight, five for
  // four, 11 characters for 10, 21 for 20, 25 for a line of 24. -3 blames the caption and -21 the
  // purpose; model 12 has only captions 0 to 2 of the first six.
  const Case cases[] = {
      {3, 6, "123456789", {kResultInvalidValue, -3, ""}},
      {3, 6, "12a", {kResultInvalidValue, -3, ""}},
      {3, 121, "12345", {kResultInvalidValue, -3, ""}},
      {16, 191, "ABCD", {kResultInvalidValue, -3, ""}},
      {3, 36, "elevenchars", {kResultInvalidValue, -3, ""}},
      {14, 36, "twenty-one characters", {kResultInvalidValue, -3, ""}},
      {3, 0, AnsiString(25, 'x'), {kResultInvalidValue, -3, ""}},
      {3, 119, "31.02.2025", {kResultInvalidValue, -3, ""}},
      {3, 119, "tomorrow", {kResultInvalidValue, -3, ""}},
      {12, 4, "x", {kResultUnsupported, -21, ""}},
      {5, 121, "1", {kResultUnsupported, -21, ""}},
      {3, 191, "1", {kResultUnsupported, -21, ""}},
      {3, 201, "1", {kResultInvalidValue, -21, ""}},
  };
  for (const Case& c : cases) {
    device_.Model = c.model;
    device_.CharLineLength = 24;
    bag_.CaptionPurpose = c.purpose;
    bag_.Caption = c.caption;
    EXPECT_EQ(DriverError([&] { host_.SetCaption(); }), c.failure) << c.purpose << " " << c.caption;
  }
  // The calls are not cleared between the cases, so this one check covers them all.
  EXPECT_TRUE(Server().Exchanges().empty());
  device_.Model = 14;
  bag_.CaptionPurpose = 36;
  bag_.Caption = "twenty characters!!!";
  Answer({0x55, 0x00});
  host_.SetCaption();
  // Five address bytes and 20 characters: the text fits model 14 exactly.
  EXPECT_EQ(Payloads().back().size(), 25u);
}

// ---- Raw fields -----------------------------------------------------------------------------

TEST_F(Ornik2SettingsTest, GetSettingsReadsTheAddressRowHighByteFirstInEachFieldType) {
  bag_.Table = 5;
  // Two different bytes, so that a swapped row would show in the request.
  bag_.Row = 0x0102;
  bag_.Field = 3;
  struct Case {
    std::int32_t type;
    Bytes field;
    AnsiString caption;
  };
  // Type 0 is a BCD number without leading zeros, and an empty field reads as "0". Type 1 is text
  // and, unlike GetCaption, keeps its trailing space. Type 2 gives three decimal digits per byte:
  // 01 FF 00 is 001 255 000.
  for (const Case& c : {Case{0, {0x00, 0x12, 0x34}, "1234"}, Case{1, {'a', 'b', ' '}, "ab "},
                        Case{2, {0x01, 0xFF, 0x00}, "001255000"}, Case{0, {}, "0"}}) {
    Server().ClearCalls();
    bag_.FieldType = c.type;
    Bytes reply = {0x55, 0x00};
    reply.insert(reply.end(), c.field.begin(), c.field.end());
    Answer(reply);
    host_.GetSettings();
    EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x46, 0x05, 0x01, 0x02, 0x03}}));
    EXPECT_EQ(bag_.Caption, c.caption) << c.type;
  }
}

TEST_F(Ornik2SettingsTest, SetSettingsWritesTheWholeFieldItReadAndRefusesWhatDoesNotFit) {
  bag_.Table = 9;
  bag_.Row = 1;
  bag_.Field = 2;
  struct Case {
    std::int32_t type;
    AnsiString caption;
    std::size_t length;
    Bytes written;  // empty: refused with -6/-3 after the read
  };
  // The field's length comes from the read. Numbers are filled with zeros on the left, text with
  // spaces on the right, and type 2 with zero bytes on the right, so "001002" becomes 01 02 00.
  const Case cases[] = {
      {0, "12", 3, {0x00, 0x00, 0x12}},
      {0, "123456", 3, {0x12, 0x34, 0x56}},
      {0, "1234567", 3, {}},
      {0, "1a", 3, {}},
      {1, "ab", 4, {'a', 'b', 0x20, 0x20}},
      {1, "abcde", 4, {}},
      {2, "001002", 3, {0x01, 0x02, 0x00}},
      {2, "001002003", 3, {0x01, 0x02, 0x03}},
      {2, "001002003004", 3, {}},
      {2, "", 3, {}},
      {2, "1x", 3, {}},
  };
  for (const Case& c : cases) {
    Server().ClearCalls();
    bag_.FieldType = c.type;
    bag_.Caption = c.caption;
    Bytes reply = {0x55, 0x00};
    // The filler 0x77 occurs in none of the expected writes, so an old byte left in the field
    // would be noticed.
    reply.resize(2 + c.length, 0x77);
    Answer(reply);
    if (c.written.empty()) {
      EXPECT_EQ(DriverError([&] { host_.SetSettings(); }), (Failure{kResultInvalidValue, -3, ""}))
          << c.caption;
      EXPECT_EQ(Payloads().size(), 1u);
      // A refused case has no write, so no second answer is queued that the next case could pick
      // up by mistake.
      continue;
    }
    Answer({0x55, 0x00});
    host_.SetSettings();
    Bytes write = {0x50, 0x09, 0x00, 0x01, 0x02};
    write.insert(write.end(), c.written.begin(), c.written.end());
    EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x46, 0x09, 0x00, 0x01, 0x02}, write})) << c.caption;
  }
}

TEST_F(Ornik2SettingsTest, PasswordFieldsAreSecretInTheirWrites) {
  device_.UseAccessPassword = true;
  struct Case {
    std::int32_t table, row, field;
    bool secret;
  };
  // Field 23 of table 2 row 1 and field 1 of table 3 are secret; the other cases change only the
  // field or the row to show that neighbours are not.
  for (const Case& c : {Case{2, 1, 23, true}, Case{3, 7, 1, true}, Case{3, 7, 2, false},
                        Case{2, 1, 22, false}, Case{2, 2, 23, false}}) {
    Server().ClearCalls();
    bag_.Table = c.table;
    bag_.Row = c.row;
    bag_.Field = c.field;
    bag_.FieldType = 0;
    bag_.Caption = "1234";
    Answer({0x55, 0x00, 0x00, 0x00});
    Answer({0x55, 0x00});
    host_.SetSettings();
    const TFakeCall write = Server().Exchanges().back();
    std::vector<std::pair<int, int>> ranges;
    for (const TTechSecretRange& r : write.Secrets) ranges.emplace_back(r.Offset, r.Count);
    // With UseAccessPassword on, the first two bytes are secret in every write. The five address
    // bytes follow, so the data starts at 2 + 5 = 7 and is two bytes long here.
    std::vector<std::pair<int, int>> expected = {{0, 2}};
    if (c.secret) expected.emplace_back(7, 2);
    EXPECT_EQ(ranges, expected) << c.table << " " << c.row << " " << c.field;
    // The answers of reads of the same fields are secret too.
    const auto answer = Server().Exchanges().front().AnswerSecrets;
    // Must be an ASSERT, because answer[0] is read next.
    ASSERT_EQ(answer.size(), c.secret ? 1u : 0u);
    if (c.secret) {
      EXPECT_EQ(answer[0].Offset, 2);  // after 0x55 and the error byte, to the end
      EXPECT_GE(answer[0].Count, 16000);
    }
  }
}

// ---- The access-password field and the table resets -----------------------------------------

TEST_F(Ornik2SettingsTest, TheAccessPasswordFieldExistsOnItsModelsOnly) {
  device_.Model = 3;
  Answer({0x55, 0x00, 0x27, 0x06});
  host_.GetPassword();
  EXPECT_EQ(bag_.Password, "2706");
  Answer({0x55, 0x00});
  bag_.Password = "30";
  host_.SetPassword();
  // 0x17 is field 23. The password is four BCD digits, so "30" is sent as 00 30.
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0x46, 0x02, 0x00, 0x01, 0x17},
                                            {0x50, 0x02, 0x00, 0x01, 0x17, 0x00, 0x30}}));
  EXPECT_EQ(Server().Exchanges().front().AnswerSecrets.size(), 1u);
  EXPECT_EQ(Server().Exchanges().back().Secrets.size(), 1u);

  Server().ClearCalls();
  struct Case {
    std::int32_t model;
    const char* password;
    Failure set;
  };
  // The password is checked before the model: on model 5 an empty one is an invalid value, while a
  // well-formed one gets as far as "unsupported".
  for (const Case& c :
       {Case{5, "1", {kResultUnsupported, 0, ""}}, Case{3, "12345", {kResultInvalidValue, -19, ""}},
        Case{3, "", {kResultInvalidValue, -19, ""}}, Case{5, "", {kResultInvalidValue, -19, ""}}}) {
    device_.Model = c.model;
    bag_.Password = c.password;
    EXPECT_EQ(DriverError([&] { host_.SetPassword(); }), c.set) << c.model << c.password;
  }
  device_.Model = 5;
  EXPECT_EQ(DriverError([&] { host_.GetPassword(); }), (Failure{kResultUnsupported, 0, ""}));
  EXPECT_TRUE(Server().Exchanges().empty());
}

TEST_F(Ornik2SettingsTest, TableResetsNeverIdentifyFirstAndAskForIdentificationAfter) {
  struct Case {
    TSlot operation;
    std::uint8_t command;
  };
  for (const Case& c : {Case{TSlot::InitSettings, 0x71}, Case{TSlot::ResetSettings, 0x6B}}) {
    Server().ClearCalls();
    // Identification is already due here, and the reset must still be the only command sent. It is
    // set in each pass because the pass before ended with an identification.
    device_.IdentifyAgain = true;
    Answer({0x55, 0x00});
    host_.Run(c.operation);
    EXPECT_EQ(Payloads(), std::vector<Bytes>{{c.command}});
    EXPECT_TRUE(device_.IdentifyAgain);
    // The next checked operation identifies first.
    Server().Script(TStatusAnswer(14).Answer());
    Answer({0x55, 0x00});
    host_.ResetMode();
    EXPECT_EQ(Payloads(), (std::vector<Bytes>{{c.command}, {0x3F}, {0x48}}));
    EXPECT_EQ(device_.Model, 14);
  }
  // Skipping identification does not skip the sequence check: a reset during ssAdding is refused.
  device_.SequenceState = ssAdding;
  EXPECT_EQ(DriverError([&] { host_.InitSettings(); }).Code, kResultWrongSequence);
}

}  // namespace
}  // namespace quillon
