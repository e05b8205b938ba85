// The driver object's own state and the services every protocol class
// shares: start values, the sequence check, the model metrics, picture
// placement and scale, and the maker table.

#include <gtest/gtest.h>

#include <typeinfo>

#include "driver/protocols/internal.h"
#include "driver/protocols/internal_makers.h"
#include "tests/driver/protocols/internal_test_util.h"
#include "tests/driver/protocols/test_protocol.h"

namespace quillon {
namespace {

// Exercises the shared half of a driver object on a property bag and a fake link, which the
// fixture builds anew for each test. The object refers to the bag, so a test sets a bag property
// and the next call sees it, while the model and line metrics are set on the object's own fields.
// DriverError turns a raised failure into codes to compare, with 0 for none. The sequence check
// runs on a test protocol that counts identifications, the metrics on the base lookup alone.
class ServicesTest : public InternalTest {};

// The object gets no link, so the values must hold without one. The 20 characters are only a start
// value: identifying with model 255 gives 24, so 20 also marks an object not yet identified.
TEST_F(ServicesTest, AFreshObjectStartsUnidentifiedAndIdle) {
  const TInternal device(bag_);
  EXPECT_EQ(device.Model, 255);
  EXPECT_EQ(device.PointPosition, 2);
  EXPECT_EQ(device.CharLineLength, 20);
  EXPECT_EQ(device.PixelLineLength, 0);
  EXPECT_EQ(device.Resolution, 0);
  EXPECT_EQ(device.ROMVersion, "1.0");
  EXPECT_TRUE(device.IdentifyAgain);
  EXPECT_EQ(device.LinkPortCode, 0);
  EXPECT_EQ(device.SequenceState, ssIdle);
  EXPECT_EQ(device.ReplyLength, 0);
  EXPECT_EQ(device.AccessPassword, 0);
  EXPECT_TRUE(device.UseAccessPassword);
  EXPECT_EQ(&device.Properties, &bag_);
  EXPECT_EQ(device.SendBuffer.size(), kSendBufferSize);
  EXPECT_EQ(device.ReplyBuffer.size(), kReplyBufferSize);
}

TEST_F(ServicesTest, CheckSequenceAsATruthTable) {
  struct Case {
    const char* name;
    TSequenceState state;
    TSequenceSet allowed;
    bool modelCheck, identifyAgain;
    bool refused, identifies;
  };
  // The rule behind the rows: a set with anything in it, even NoIdentify alone, refuses a state it
  // lacks, while an empty set accepts any state. A call that is not refused and has no NoIdentify
  // identifies when ModelCheck or IdentifyAgain is on.
  const Case cases[] = {
      {"empty set, any state, nothing due", ssDocument, {}, false, false, false, false},
      {"empty set identifies when due", ssDocument, {}, false, true, false, true},
      {"idle only, in a document", ssDocument, {ssIdle}, false, true, true, false},
      {"idle only, idle, first call", ssIdle, {ssIdle}, false, true, false, true},
      {"idle only, model check", ssIdle, {ssIdle}, true, false, false, true},
      {"idle only, nothing due", ssIdle, {ssIdle}, false, false, false, false},
      {"no identify, model check and due", ssIdle, {ssIdle, NoIdentify}, true, true, false, false},
      {"only no identify refuses idle", ssIdle, {NoIdentify}, false, false, true, false},
      {"only no identify refuses a sequence", ssAdding, {NoIdentify}, true, true, true, false},
      {"one of two sequences", ssReporting, {ssAdding, ssReporting}, false, false, false, false},
      {"payment only, idle", ssIdle, {ssPayment}, true, true, true, false},
      {"document, no identify", ssDocument, {ssDocument, NoIdentify}, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TTestProtocol device(bag_, &fake_.Link());
    device.SequenceState = c.state;
    device.IdentifyAgain = c.identifyAgain;
    bag_.ModelCheck = c.modelCheck;
    const Failure failure = DriverError([&] { device.CheckSequence(c.allowed); });
    EXPECT_EQ(failure.Code, c.refused ? kResultWrongSequence : 0);
    EXPECT_EQ(device.Identifies, c.identifies ? 1 : 0);
    // Only an identification that ran clears the flag. In the row "idle only, in a document" the
    // call is refused, so the flag stays true and the next allowed call still identifies.
    EXPECT_EQ(device.IdentifyAgain, c.identifyAgain && !c.identifies);
  }
}

TEST_F(ServicesTest, AFailedIdentificationIsTriedAgainByTheNextCheckedOperation) {
  test::TTestProtocol device(bag_, &fake_.Link());
  device.FailIdentify = true;
  EXPECT_EQ(DriverError([&] { device.CheckSequence({ssIdle}); }).Code, kResultNoLink);
  EXPECT_TRUE(device.IdentifyAgain);
  EXPECT_EQ(device.CharLineLength, 20);

  device.FailIdentify = false;
  device.CheckSequence({ssIdle});
  // The counter includes the failed attempt: one failure and one success make 2, and the third
  // call adds none because nothing is due any more.
  EXPECT_EQ(device.Identifies, 2);
  EXPECT_FALSE(device.IdentifyAgain);
  EXPECT_EQ(device.CharLineLength, 44);
  device.CheckSequence({ssIdle});
  EXPECT_EQ(device.Identifies, 2);

  // With ModelCheck on every checked operation identifies; a failure raises.
  bag_.ModelCheck = true;
  device.FailIdentify = true;
  EXPECT_EQ(DriverError([&] { device.CheckSequence({}); }).Code, kResultNoLink);
  EXPECT_EQ(device.Identifies, 3);
}

// The base identification on its own.
class TMetricsProbe : public TInternal {
 public:
  using TInternal::Identify;
  using TInternal::TInternal;
};

TEST_F(ServicesTest, IdentifyTakesTheLineMetricsOfTheFirstMatchingModelRow) {
  struct Case {
    std::int32_t model;
    const char* rom;
    std::int32_t chars, dots, dpi;
  };
  // Model 12 with 2.6 gives 34 characters but with 2.60 only 24, so the version is compared as
  // text and not as a number. 0x10C is 268, whose low byte is 12, and it gets the same result as
  // model 12.
  const Case cases[] = {
      {12, "2.6", 34, 0, 0}, {12, "2.7", 24, 0, 0},     {12, "2.60", 24, 0, 0},
      {9, "1.0", 18, 0, 0},  {13, "3.0", 40, 0, 0},     {14, "2.6", 20, 120, 80},
      {15, "", 20, 120, 80}, {19, "4.1", 44, 400, 200}, {17, "1.0", 40, 0, 0},
      {18, "1.0", 36, 0, 0}, {16, "1.0", 24, 0, 0},     {0x10C, "2.6", 34, 0, 0},
      {77, "1.0", 24, 0, 0}, {255, "1.0", 24, 0, 0},
  };
  TMetricsProbe device(bag_);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + " " + c.rom);
    device.Model = c.model;
    device.ROMVersion = c.rom;
    // One device serves all the cases, so both fields are set to 1 first: a row that expects 0
    // then proves that Identify writes the zero and does not just leave the field alone.
    device.PixelLineLength = device.Resolution = 1;
    device.IdentifyAgain = true;
    device.Identify();
    EXPECT_FALSE(device.IdentifyAgain);
    EXPECT_EQ(device.CharLineLength, c.chars);
    EXPECT_EQ(device.PixelLineLength, c.dots);
    EXPECT_EQ(device.Resolution, c.dpi);
  }
}

// On 400 dots, centring uses the space right of the margin: margin 100 and width 100 leave 200,
// and half of that plus the margin is 200. An odd remainder rounds down, as 299 / 2 gives 149.
// Left-aligned, 10 + 391 passes the line end and is refused. Alignments 3 and -1 give offset 0
// despite a margin of 50.
TEST_F(ServicesTest, PictureLeftOffsetPlacesOrRefusesAPictureOnTheLine) {
  struct Case {
    std::int32_t alignment, margin, width;
    std::int32_t offset;  // -1: refused
  };
  // clang-format off
  const Case cases[] = {
      {1, 0, 101, 149}, {2, 0, 101, 299}, {0, 0, 101, 0},     {0, 10, 390, 10}, {0, 10, 391, -1},
      {0, 0, 401, -1},  {1, 0, 401, -1},  {1, 100, 100, 200}, {2, 0, 400, 0},   {3, 50, 101, 0},
      {-1, 50, 400, 0}, {2, 0, 401, -1},  // right-aligned and wider than the line: a negative
                                          // offset
      {0, -5, 10, -1},
  };
  // clang-format on
  TInternal device(bag_);
  device.PixelLineLength = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.alignment) + " " + std::to_string(c.margin) + " " +
                 std::to_string(c.width));
    bag_.Alignment = c.alignment;
    bag_.LeftMargin = c.margin;
    std::int32_t offset = -1;
    const Failure failure = DriverError([&] { offset = device.PictureLeftOffset(c.width); });
    if (c.offset < 0) {
      // The refusal names the left margin even where the margin is 0 and the picture alone is too
      // wide.
      EXPECT_EQ(failure, (Failure{kResultInvalidValue, kParamLeftMargin}));
    } else {
      EXPECT_EQ(failure, Failure{});
      EXPECT_EQ(offset, c.offset);
    }
  }
}

TEST_F(ServicesTest, PictureScaleFollowsTheResolutionOnlyWithAutoSize) {
  TInternal device(bag_);
  device.Resolution = 200;
  bag_.Scale = 100.0;
  bag_.AutoSize = true;
  // The bag's scale is multiplied by the resolution over 96, so 100 at a resolution of 200 becomes
  // about 208.33.
  EXPECT_DOUBLE_EQ(device.PictureScale(), 20000.0 / 96.0);
  EXPECT_NEAR(device.PictureScale(), 208.3333, 1e-4);
  bag_.Scale = 50.0;
  EXPECT_DOUBLE_EQ(device.PictureScale(), 10000.0 / 96.0);
  bag_.AutoSize = false;
  EXPECT_DOUBLE_EQ(device.PictureScale(), 50.0);
}

TEST_F(ServicesTest, TheMakerTableHasARowPerProtocolAndAnEmptyRowMakesTheBaseObject) {
  const char* names[] = {"TInternalOrnik_1_x", "TInternalOrnik_2_x", "TInternalVelmora",
                         "TInternalShtrih"};
  ASSERT_EQ(ProtocolMakers().size(), 4u);
  bag_.OutboundStream = "001";
  for (std::int32_t p = 0; p < 4; ++p) {
    const TProtocolMaker& row = ProtocolMakers()[static_cast<std::size_t>(p)];
    EXPECT_EQ(row.Protocol, p);
    EXPECT_EQ(row.ClassName, names[p]);
    auto device = CreateInternal(p, bag_, &fake_.Link());
    ASSERT_TRUE(device);
    EXPECT_EQ(&device->Properties, &bag_);
    if (row.Make != nullptr) continue;
    // typeid of the dereferenced object gives its dynamic type, so a class derived from TInternal
    // would fail here where a cast to the base would pass.
    EXPECT_EQ(typeid(*device), typeid(TInternal));
    EXPECT_EQ(DriverError([&] { device->GetStatus(); }).Code, kResultUnsupported);
    EXPECT_EQ(DriverError([&] { device->RunCommand(); }).Code, kResultUnsupported);
  }
  for (std::int32_t bad : {-1, 4}) {
    EXPECT_EQ(DriverError([&] { CreateInternal(bad, bag_); }),
              (Failure{kResultInvalidValue, kParamProtocol}));
  }
}

}  // namespace
}  // namespace quillon
