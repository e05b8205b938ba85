// The emulated ORNIK 2.x register's records and pictures, payload in and
// payload out: the control tape and its end, receipts found on it, program
// memory in chunks, the picture memory's numbers and deletion, dot lines.

#include <gtest/gtest.h>

#include <optional>

#include "emulators/ornik/ornik2_register.h"

namespace ornik_emu {
namespace {

using Answer = std::optional<Bytes>;

// Builds a 13-byte tape record in which just the first byte, used to recognise it, and the last,
// its kind, are set.
Bytes Record(std::uint8_t first, std::uint8_t kind) {
  Bytes r(13, 0);
  r[0] = first;
  r[12] = kind;
  return r;
}

TEST(Ornik2RegisterRecords, TheTapeIsReadRecordByRecordToItsEndAndFromAReceipt) {
  Ornik2Register reg;
  // Kinds 0x80 and 0x81 close a receipt here, so records 1 and 2 make up receipt 1234 and records
  // 3 and 4 receipt 1235.
  reg.SetTapeFirstReceipt(1234);
  reg.AppendTapeRecord(Record(1, 0x00));
  reg.AppendTapeRecord(Record(2, 0x80));
  reg.AppendTapeRecord(Record(3, 0x00));
  reg.AppendTapeRecord(Record(4, 0x81));
  EXPECT_EQ(reg.Handle({0x44}), Answer(Bytes{0x55, 0x00, 0x00, 0x04, 0x12, 0x34}));
  for (std::uint8_t first = 1; first <= 4; ++first) {
    const Answer a = reg.Handle({0x68});
    // Two leading bytes plus the 13 of the record make 15, and the record's first byte lands at
    // index 2.
    ASSERT_TRUE(a && a->size() == 15u);
    EXPECT_EQ((*a)[2], first);
  }
  EXPECT_EQ(reg.Handle({0x68}), Answer(Bytes{0x55, 0x18}));
  // A search also works after the end has been reached: it moves the reading position to record 3,
  // where receipt 1235 begins.
  EXPECT_EQ(reg.Handle({0x6A, 0x12, 0x35}), Answer(Bytes{0x55, 0x00}));
  EXPECT_EQ(reg.Handle({0x68})->at(2), 3);
  EXPECT_EQ(reg.Handle({0x6A, 0x12, 0x36}), Answer(Bytes{0x55, 0x92}));
}

TEST(Ornik2RegisterRecords, ProgramMemoryComesInChunksOf28Bytes) {
  Ornik2Register reg;
  Bytes rom(60);
  // Each byte differs from the others, so a repeated, skipped or swapped chunk would show in the
  // comparison.
  for (std::size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<std::uint8_t>(i);
  reg.SetRom(rom);
  reg.SetUnitRom(7, Bytes(3, 0xAA));
  EXPECT_EQ(reg.Handle({0x83}), Answer(Bytes{0x55, 0x00, 0x00, 0x3C}));
  Bytes read;
  // 60 bytes are 28 + 28 + 4: the last chunk is short and not padded.
  for (std::size_t want : {28u, 28u, 4u}) {
    const Answer a = reg.Handle({0x84});
    ASSERT_TRUE(a && a->size() == 2 + want);
    read.insert(read.end(), a->begin() + 2, a->end());
  }
  EXPECT_EQ(read, rom);
  EXPECT_EQ(reg.Handle({0x84}), Answer(Bytes{0x55, 0x18}));
  // Choosing a unit's memory answers with its length and restarts reading there, although the main
  // memory had been read to its end.
  EXPECT_EQ(reg.Handle({0x9C, 0x07}), Answer(Bytes{0x55, 0x00, 0x00, 0x00, 0x03}));
  EXPECT_EQ(reg.Handle({0x84}), Answer(Bytes{0x55, 0x00, 0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(reg.Handle({0x9C, 0x08}), Answer(Bytes{0x55, 0x92}));
}

TEST(Ornik2RegisterRecords, PicturesAreNumberedStatedPrintedAndDeleted) {
  Ornik2Register reg;
  for (int picture = 0; picture < 2; ++picture) {
    // A picture is sent line by line, here two bytes and then one, and 0x9E closes it and answers
    // with its number, counted from 1.
    EXPECT_EQ(reg.Handle({0x8B, 0xF0, 0x0F}), Answer(Bytes{0x55, 0x00}));
    EXPECT_EQ(reg.Handle({0x8B, 0x01}), Answer(Bytes{0x55, 0x00}));
    EXPECT_EQ(reg.Handle({0x9E}),
              Answer(Bytes{0x55, 0x00, static_cast<std::uint8_t>(picture + 1)}));
  }
  // 8192 bytes of memory, 6 of them used: 8186 (0x1FFA) free.
  EXPECT_EQ(reg.Handle({0x8C}), Answer(Bytes{0x55, 0x00, 0x1F, 0xFA, 0x02, 0x00}));
  EXPECT_EQ(reg.Handle({0x90, 0x02}), Answer(Bytes{0x55, 0x00, 0x02, 0x00, 0x02, 0x00}));
  EXPECT_EQ(reg.Handle({0x8D, 0x03, 0x02, 0x00, 0x10}), Answer(Bytes{0x55, 0x00}));
  // Prints one line of dots twice (0x0002) at offset 8 (0x0008), which gives the last two rows
  // below.
  EXPECT_EQ(reg.Handle({0x8E, 0x03, 0x00, 0x02, 0x00, 0x08, 0xAA}), Answer(Bytes{0x55, 0x00}));
  using Row = Ornik2Register::DotRow;
  // Picture 2 was printed at offset 0x0010, so both of its lines appear at 16, each with its own
  // length.
  EXPECT_EQ(reg.DotRows(),
            (std::vector<Row>{{16, {0xF0, 0x0F}}, {16, {0x01}}, {8, {0xAA}}, {8, {0xAA}}}));
  EXPECT_EQ(reg.Handle({0x8A, 0x01}), Answer(Bytes{0x55, 0x00}));
  // A deleted number is not given to the picture that remains: deleting 1 again, or asking for its
  // state, fails with 0x6F.
  EXPECT_EQ(reg.Handle({0x8A, 0x01}), Answer(Bytes{0x55, 0x6F}));
  EXPECT_EQ(reg.Handle({0x90, 0x01}), Answer(Bytes{0x55, 0x6F}));
  // Number 0 deletes all pictures that are left.
  EXPECT_EQ(reg.Handle({0x8A, 0x00}), Answer(Bytes{0x55, 0x00}));
  EXPECT_TRUE(reg.Pictures().empty());
}

}  // namespace
}  // namespace ornik_emu
