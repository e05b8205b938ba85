// The register models: identification replies, the extended status and
// parameter query, speed change and password change.

#include <gtest/gtest.h>

#include <set>

#include "emulators/vorkel/vorkel_emulator.h"
#include "tests/emulators/vorkel/wire.h"

namespace vorkel_emu {
namespace {

using test::Show;
using test::Wire;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Zeros(std::size_t n) { return Bytes(n, 0x00); }

const Profile& Model(std::string_view name) {
  const Profile* p = FindProfile(name);
  if (!p) throw std::invalid_argument(std::string(name));
  return *p;
}

Bytes Answer(VorkelEmulator& emu, const Bytes& in) {
  emu.Feed(in);
  return emu.TakeBytes();
}

// Requests with the password "5829" unless said otherwise; check values are
// the sums from the letter to the last data byte.
const Bytes kRequestE = Wire("<STX>E5829<0>1D<ETX>");           // 11D
const Bytes kRequest306 = Wire("<STX>\\5829<0>306<0>CD<ETX>");  // 1CD

TEST(VorkelProfileTest, IdentificationRepliesAreExact) {
  // Header status, error, printer; then serial (7), 0, model name (30), 0,
  // manufacturer (30), 0, firmware (30), 0: the zero runs below count the
  // field's fill plus its separator.
  const Bytes vorkelRu = Wire("<82><AE><E0><AA><A5><AB>");  // Воркел
  struct Case {
    const char* model;
    Bytes reply;
  };
  // clang-format off
  const Case cases[] = {
      // Воркел-ТД-K, generation 9, XON/XOFF (status bit 7). Sum E48.
      {"TdK", Cat({Wire("<STX>E<0>0090<0>0000<0>4E<0>5901274<0>"),
                   vorkelRu, Wire("-<92><84>-K"), Zeros(20),
                   vorkelRu, Zeros(25),
                   Wire("1.07"), Zeros(27), Wire("48<ETX>")})},
      // ВОРКЕЛ-ТА-Ф with firmware 1.x, generation 1, BS. Sum D9C.
      {"TaF-1.0", Cat({Wire("<STX>E<0>0010<0>0000<0>58<0>0100178<0>"),
                       Wire("<82><8E><90><8A><85><8B>-<92><80>-<94>"), Zeros(20),
                       vorkelRu, Zeros(25),
                       Wire("1.05"), Zeros(27), Wire("9C<ETX>")})},
      // TG-ФKZ: Latin with one Cyrillic letter. Sum 8A1.
      {"TgFKZ", Cat({Wire("<STX>E<0>0090<0>0000<0>4E<0>8300410<0>"),
                     Wire("TG-<94>KZ"), Zeros(25),
                     Wire("VORKEL"), Zeros(25),
                     Wire("3.14.2"), Zeros(25), Wire("A1<ETX>")})},
  };
  // clang-format on
  for (const auto& c : cases) {
    VorkelEmulator emu(Model(c.model));
    const Bytes reply = Answer(emu, kRequestE);
    EXPECT_EQ(reply.size(), 16u + 101u + 3u) << c.model;
    EXPECT_EQ(Show(reply), Show(c.reply)) << c.model;
  }
}

TEST(VorkelProfileTest, EveryModelIsConsistent) {
  std::set<std::string> names;
  for (const auto& name : ProfileNames()) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(names.insert(name).second) << "duplicate";
    const Profile& p = Model(name);
    const Bytes id = IdentificationData(p.identification);
    ASSERT_EQ(id.size(), 101u);
    for (std::size_t at : {7u, 38u, 69u, 100u}) EXPECT_EQ(id[at], 0x00) << at;
    EXPECT_EQ(p.identification.serialNumber.size(), 7u);
    EXPECT_FALSE(p.identification.modelName.empty());
    EXPECT_FALSE(p.identification.firmwareVersion.empty());
    // The status word announces the link protocol the register runs.
    EXPECT_EQ((p.statusWord & 0x0080) != 0, p.protocol == LinkProtocol::kXonXoff);
    EXPECT_EQ(p.extendedStatus[3], 0x00);
    EXPECT_EQ(p.extendedStatus[44], 0x00);
  }
  EXPECT_EQ(names.size(), 17u);

  // The firmware text selects the model's row by its leading tag; a model
  // with several rows must not carry the tag of a row tried before it.
  struct Tag {
    const char* model;
    std::string_view tag;
    std::string_view notTag;
  };
  // clang-format off
  const Tag tags[] = {
      {"TaF-VTC", "1.0 VTC B", ""}, {"TaF-1.0", "1.0", "1.0 VTC"}, {"TaF-2.0", "2.0", ""},
      {"TaF-6.0", "6.0", ""},       {"TbF-1.0", "1.0", ""},        {"TbF-2.0", "2.0", ""},
      {"TcK", "1.0 TCK B", ""},     {"TaFMD", "1.0 MD B", ""},     {"TaK", "1.0", ""},
      {"TbK", "1.0", ""},           {"TdK", "1.0", ""},            {"TeK", "1.0", ""},
      {"TeFAZ", "1.0 AZ", ""},      {"TdFAZ", "1.0 AZ", ""},       {"TfSF", "1.0 BY B", ""},
      {"TgFKZ", "3.1", ""},         {"TcFAZ", "1.0 AZ", ""},
  };
  // clang-format on
  for (const auto& t : tags) {
    const std::string& fw = Model(t.model).identification.firmwareVersion;
    EXPECT_TRUE(fw.starts_with(t.tag)) << t.model << ": " << fw;
    if (!t.notTag.empty()) {
      EXPECT_FALSE(fw.starts_with(t.notTag)) << t.model << ": " << fw;
    }
  }
  EXPECT_NE(FindProfile(DefaultProfileName()), nullptr);
  EXPECT_EQ(FindProfile("Tdk"), nullptr);
}

TEST(VorkelProfileTest, ExtendedStatusAndOtherParameters) {
  struct Case {
    const char* name;
    Bytes request;
    Bytes reply;
  };
  const Case cases[] = {
      // X0 14 (drawer closed, printer ready), X1 40 (no printer error),
      // then 30 unused '0' and 0x00. Sum A80.
      {"306", kRequest306,
       Cat({Wire("<STX>\\<0>0090<0>0000<0>4E<0>306<0>1440000000"), Bytes(30, '0'),
            Wire("<0>80<ETX>")})},
      // Another parameter: its number echoed, 41 zero bytes. Sum 2F5.
      {"304", Wire("<STX>\\5829<0>304<0>CB<ETX>"),
       Cat({Wire("<STX>\\<0>0090<0>0000<0>4E<0>304"), Zeros(42), Wire("F5<ETX>")})},
      // Not a decimal number: error 5. Sum 263.
      {"3X6", Wire("<STX>\\5829<0>3X6<0>F5<ETX>"), Wire("<STX>\\<0>0090<0>0005<0>4E<0>63<ETX>")},
      // No number: error 24. Sum 267.
      {"none", Wire("<STX>\\5829<0>34<ETX>"), Wire("<STX>\\<0>0090<0>0018<0>4E<0>67<ETX>")},
      // Four digits do not fit the echo: error 21 (0015). Sums 1F5, 264.
      {"1000", Wire("<STX>\\5829<0>1000<0>F5<ETX>"), Wire("<STX>\\<0>0090<0>0015<0>4E<0>64<ETX>")},
  };
  for (const auto& c : cases) {
    VorkelEmulator emu(Model("TdK"));
    EXPECT_EQ(Show(Answer(emu, c.request)), Show(c.reply)) << c.name;
  }
}

TEST(VorkelProfileTest, SpeedChangeIsRecordedAndChecked) {
  // Reply without data, sum 245.
  const Bytes ok = Wire("<STX>C<0>0090<0>0000<0>4E<0>45<ETX>");
  VorkelEmulator emu(Model("TdK"));
  EXPECT_EQ(emu.GetProfile().speedCode, '0');
  EXPECT_EQ(Show(Answer(emu, Wire("<STX>C5829<0>1<0>4C<ETX>"))), Show(ok));  // 14C
  EXPECT_EQ(emu.GetProfile().speedCode, '1');
  EXPECT_EQ(Show(Answer(emu, Wire("<STX>C5829<0>3<0>4E<ETX>"))), Show(ok));  // 14E
  EXPECT_EQ(emu.GetProfile().speedCode, '3');

  // Generation 1 knows only 9600 and 19200: 115200 is out of range (error
  // 21 = 0015, sum 237).
  VorkelEmulator old(Model("TaF-1.0"));
  EXPECT_EQ(Show(Answer(old, Wire("<STX>C5829<0>3<0>4E<ETX>"))),
            Show(Wire("<STX>C<0>0010<0>0015<0>58<0>37<ETX>")));
  EXPECT_EQ(old.GetProfile().speedCode, '0');
  // No speed code at all: error 24 (0018), sum 23A.
  EXPECT_EQ(Show(Answer(old, Wire("<STX>C5829<0>1B<ETX>"))),  // 11B
            Show(Wire("<STX>C<0>0010<0>0018<0>58<0>3A<ETX>")));
  EXPECT_EQ(old.GetProfile().speedCode, '0');
}

TEST(VorkelProfileTest, PasswordChangeRefusesTheOldPassword) {
  // Probed with a command that carries no data.
  const Bytes kRequestK = Wire("<STX>K5829<0>23<ETX>");      // 123
  const Bytes kRequestK1234 = Wire("<STX>K1234<0>15<ETX>");  // 115
  VorkelEmulator emu(Model("TdK"));
  emu.SetCheckPassword(true);
  const Bytes ok7 = Wire("<STX>7<0>0090<0>0000<0>4E<0>39<ETX>");       // 239
  const Bytes okK = Wire("<STX>K<0>0090<0>0000<0>4E<0>4D<ETX>");       // 24D
  const Bytes refusedK = Wire("<STX>K<0>0090<0>0012<0>4E<0>50<ETX>");  // error 18, 250

  EXPECT_EQ(Show(Answer(emu, kRequestK1234)), Show(refusedK));
  EXPECT_EQ(Show(Answer(emu, Wire("<STX>75829<0>1234<0>D9<ETX>"))), Show(ok7));  // 1D9
  EXPECT_EQ(emu.GetProfile().password, (std::array<std::uint8_t, 4>{'1', '2', '3', '4'}));
  EXPECT_EQ(Show(Answer(emu, kRequestK)), Show(refusedK));
  EXPECT_EQ(Show(Answer(emu, kRequestK1234)), Show(okK));
  // A change sent with the old password is refused and changes nothing.
  EXPECT_EQ(Show(Answer(emu, Wire("<STX>75829<0>9999<0>F3<ETX>"))),  // 1F3
            Show(Wire("<STX>7<0>0090<0>0012<0>4E<0>3C<ETX>")));      // 23C
  EXPECT_EQ(emu.GetProfile().password, (std::array<std::uint8_t, 4>{'1', '2', '3', '4'}));
}

TEST(VorkelProfileTest, ConfiguredRepliesShadowTheModel) {
  VorkelEmulator emu(Model("TdK"));
  emu.SetReply('E', Reply{.data = {'z'}});
  // 45 + 30+30+39+30 + 30*4 + 34+45 + 7A = 2C1
  EXPECT_EQ(Show(Answer(emu, kRequestE)), Show(Wire("<STX>E<0>0090<0>0000<0>4E<0>zC1<ETX>")));
  emu.RemoveCommand('\\');
  // Error 29 (001D), sum 273.
  EXPECT_EQ(Show(Answer(emu, kRequest306)), Show(Wire("<STX>\\<0>0090<0>001D<0>4E<0>73<ETX>")));

  // The bare register keeps answering 'E' with no data.
  VorkelEmulator bare;
  EXPECT_EQ(Show(Answer(bare, kRequestE)), Show(Wire("<STX>E<0>0000<0>0000<0>00<0>25<ETX>")));
}

}  // namespace
}  // namespace vorkel_emu
