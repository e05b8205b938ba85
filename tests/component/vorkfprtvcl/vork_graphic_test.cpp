// Pictures in the register (command '3'): the graphic head and the picture
// text as separate blocks of one frame, both picture forms, the slot and size
// limits, the registers that may take them, and the refusals that send nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulators/vorkel/vorkel_server.h"
#include "platform/serial/fake_serial_port.h"
#include "platform/serial/serial_port.h"
#include "tests/component/vorkfprtvcl/vork_test_util.h"

namespace vorkfprt {
namespace {

using namespace std::string_literals;
using test::Fails;
using test::Reply;
using ::testing::ElementsAre;

// Drives the picture operations over a fake port and compares the individual writes, so the
// division of a frame into blocks is checked as well as its bytes. GfxFPrt lets a test set the
// register's model, generation and build directly, without an exchange. The fixture opens the port
// and then answers each time the lone ETX that ends a frame is written. Refused calls are expected
// to leave the port untouched, and the order of tests is connection, register, slot, size, data.
// The last test sends a picture to an emulated register instead.
class GfxFPrt : public test::TestFPrt {
 public:
  // May be called again in mid-test to turn the same open object into another register. The
  // default sub-version of 0 lies below the 0x400 from which pictures are allowed.
  void Identify(TVorkEcrModel model, int generation, int subVersion = 0) {
    ecrModel_ = model;
    generation_ = generation;
    ecrVersion_ = 0x100;
    ecrSubVersion_ = subVersion;
  }
};

// Fails reports an error as Code and CodeEx joined by a slash, and success as an empty string. An
// argument error has code 14, so Arg(48) gives "14/48".
const std::string kUnsupported = std::to_string(EVorkUnsupported(u"").Code()) + "/0";
const std::string kClosed = std::to_string(EVorkConnClosed().Code()) + "/0";
std::string Arg(int code) {
  return std::to_string(EVorkInvalidArg(code).Code()) + "/" + std::to_string(code);
}

std::string Check(const std::string& bytes) {
  // The bytes are added as unsigned char, because a plain char may be signed and values from 0x80
  // up would then lower the sum. STX and ETX are not part of what is summed.
  unsigned sum = 0;
  for (unsigned char c : bytes) sum += c;
  return test::Hex2(sum);
}

// The writes of one '3' frame: STX, letter and password, head, picture text,
// check value, ETX.
std::vector<std::string> GraphicWrites(const std::string& head, const std::string& text) {
  // The s suffix keeps the NUL at the end of the prefix, which a conversion from a plain literal
  // would drop. Head and text are separate elements, so a frame that sends them in one write does
  // not match.
  return {"\x02", "35829\0"s, head, text, Check("35829\0"s + head + text), "\x03"};
}

// Width and height as their decimal fields, the sub-command in hex, 0x00.
std::string Head(const std::string& width, const std::string& height, const std::string& sub) {
  // NUL padding makes the head 5 + 5 + 2 + 1 = 13 bytes whatever the number of digits: a width of
  // 70 is followed by three NULs, a height of 120 by two.
  std::string w = width, h = height;
  w.resize(5, '\0');
  h.resize(5, '\0');
  return w + h + sub + '\0';
}

class GraphicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The factory hands ownership of the port to the component and keeps a raw pointer for
    // inspection. That pointer is null until OpenPort has called the factory, so the responder
    // cannot be installed earlier.
    fprt.SetPortFactory([this](int) {
      auto p = std::make_unique<fiscal::FakeSerialPort>();
      port = p.get();
      return p;
    });
    fprt.OpenPort();
    port->SetResponder([this](fiscal::FakeSerialPort& p, const std::string& chunk) {
      // A frame arrives here in several chunks, and answering before the last one would put the
      // reply ahead of an unfinished request.
      if (chunk != "\x03") return;
      if (replies.empty()) {
        p.PushInput(Reply('3'));
      } else {
        p.PushInput(replies.front());
        replies.pop_front();
      }
    });
    // This register accepts all the operations tested: generation 3 allows the header, and the
    // model with build 0x400 allows the other pictures. Tests for other registers override it.
    fprt.Identify(memTaFMD, 3, 0x400);
  }

  GfxFPrt fprt;
  fiscal::FakeSerialPort* port = nullptr;
  std::deque<std::string> replies;
};

// ---- Requests -------------------------------------------------------------------

TEST_F(GraphicTest, HeaderFromBytesSendsHeadAndTextAsTwoBlocks) {
  const std::uint8_t picture[] = {0x00, 0xAF, 0x5C, 0xFF, 0x01, 0x80};  // 3 x 2
  fprt.Identify(memTcK, 7);
  fprt.EnableGraphicHeader(3, 2, picture);
  // Six bytes become twelve hex digits, two per byte in the order given, and a closing NUL that
  // belongs to the text block.
  EXPECT_EQ(port->Writes(), GraphicWrites(Head("3", "2", "01"), "00AF5CFF0180\0"s));
  // The internal time-out of the component, read and write.
  ASSERT_FALSE(port->TimeoutCalls().empty());
  EXPECT_EQ(port->TimeoutCalls().back(), (fiscal::CommTimeouts{1000, 50, 1000, 50, 1000}));
  EXPECT_EQ(fprt.ErrCode(), 0);
}

TEST_F(GraphicTest, TextDigitsGoOutInUpperCase) {
  fprt.Identify(memTaF, 3, 0x300);
  fprt.EnableGraphicHeader(1, 1, u"0a");
  EXPECT_EQ(port->Writes(), GraphicWrites(Head("1", "1", "01"), "0A\0"s));
  port->ClearWrites();
  fprt.EnableGraphicHeader(4, 1, u"09afAF7e");
  EXPECT_EQ(port->Writes(), GraphicWrites(Head("4", "1", "01"), "09AFAF7E\0"s));
}

TEST_F(GraphicTest, SubCommandOfEachOperation) {
  struct Case {
    const char* name;
    std::function<void(TVorkelFPrt&)> call;
    std::string sub;
  };
  const std::uint8_t one[] = {0x3C};
  // A slot's number is its sub-command, so slot 5 sends 05, while the graphic header uses 01 and
  // printing uses 40. The byte form and the text form of one picture must give the same frame.
  const Case cases[] = {
      {"header bytes", [&](TVorkelFPrt& f) { f.EnableGraphicHeader(1, 1, one); }, "01"},
      {"header text", [](TVorkelFPrt& f) { f.EnableGraphicHeader(1, 1, u"3C"); }, "01"},
      {"slot 0 bytes", [&](TVorkelFPrt& f) { f.WriteGraphic(0, 1, 1, one); }, "00"},
      {"slot 0 text", [](TVorkelFPrt& f) { f.WriteGraphic(0, 1, 1, u"3c"); }, "00"},
      {"slot 5 text", [](TVorkelFPrt& f) { f.WriteGraphic(5, 1, 1, u"3C"); }, "05"},
      {"slot 7 bytes", [&](TVorkelFPrt& f) { f.WriteGraphic(7, 1, 1, one); }, "07"},
      {"print bytes", [&](TVorkelFPrt& f) { f.PrintGraphic(1, 1, one); }, "40"},
      {"print text", [](TVorkelFPrt& f) { f.PrintGraphic(1, 1, u"3C"); }, "40"},
  };
  for (const auto& c : cases) {
    port->ClearWrites();
    EXPECT_EQ(Fails([&] { c.call(fprt); }), "") << c.name;
    EXPECT_EQ(port->Writes(), GraphicWrites(Head("1", "1", c.sub), "3C\0"s)) << c.name;
  }
}

TEST_F(GraphicTest, LargestPictureInBothForms) {
  std::vector<std::uint8_t> picture(70 * 120);
  std::string text;
  std::u16string wide;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    picture[i] = static_cast<std::uint8_t>(i * 7 + i / 70);
    const std::string hex = test::Hex2(picture[i]);
    text += hex;
    wide += char16_t(hex[0]);
    wide += char16_t(hex[1]);
  }
  // Only the expected text gets the NUL. The wide string is what a caller passes, 16800 digits for
  // 8400 bytes, and the component has to add the terminator.
  text += '\0';
  ASSERT_EQ(text.size(), 16801u);

  fprt.PrintGraphic(70, 120, picture);
  EXPECT_EQ(port->Writes(), GraphicWrites(Head("70", "120", "40"), text));
  port->ClearWrites();
  fprt.WriteGraphic(3, 70, 120, wide);
  EXPECT_EQ(port->Writes(), GraphicWrites(Head("70", "120", "03"), text));
}

TEST_F(GraphicTest, DisableSendsTheHeadOfAOneDotPicture) {
  fprt.Identify(memTaF, 3, 0x300);
  // The frame carries no picture digits: a 13-byte head for 1 by 1 with sub-command 81 is followed
  // by three NULs, 16 bytes in all. The literal is split because an octal escape takes in
  // following digits, so \0 directly before 1 would be read as \01.
  fprt.DisableGraphicHeader();
  // clang-format off
  const std::string data = "1\0\0\0\0" "1\0\0\0\0" "81\0" "\0\0\0"s;
  // clang-format on
  ASSERT_EQ(data.size(), 16u);
  // clang-format off
  EXPECT_EQ(port->Written(), "\x02" "35829\0"s + data + Check("35829\0"s + data) + "\x03");
  // clang-format on
}

// ---- Refusals -----------------------------------------------------------------

TEST_F(GraphicTest, ArgumentErrorsSendNothing) {
  struct Case {
    const char* name;
    std::function<void(TVorkelFPrt&)> call;
    std::string expected;
  };
  // Six bytes fit a 3 by 2 picture exactly, so the slot 8 case has nothing wrong but its slot, and
  // five and seven miss that size by one.
  const std::vector<std::uint8_t> six(6), five(5), seven(7);
  const Case cases[] = {
      {"width 0", [&](TVorkelFPrt& f) { f.EnableGraphicHeader(0, 1, six); }, Arg(48)},
      {"width 71", [](TVorkelFPrt& f) { f.PrintGraphic(71, 1, u"00"); }, Arg(48)},
      {"height 0", [](TVorkelFPrt& f) { f.EnableGraphicHeader(1, 0, u""); }, Arg(49)},
      {"height 121", [&](TVorkelFPrt& f) { f.WriteGraphic(0, 1, 121, six); }, Arg(49)},
      {"width before height", [](TVorkelFPrt& f) { f.PrintGraphic(71, 0, u""); }, Arg(48)},
      {"slot -1", [](TVorkelFPrt& f) { f.WriteGraphic(-1, 1, 1, u"00"); }, Arg(53)},
      {"slot 8", [&](TVorkelFPrt& f) { f.WriteGraphic(8, 3, 2, six); }, Arg(53)},
      {"slot before size", [](TVorkelFPrt& f) { f.WriteGraphic(8, 0, 0, u""); }, Arg(53)},
      {"text one short", [](TVorkelFPrt& f) { f.EnableGraphicHeader(2, 1, u"00F"); }, Arg(50)},
      {"text one long", [](TVorkelFPrt& f) { f.PrintGraphic(2, 1, u"00FF0"); }, Arg(50)},
      {"text not hex", [](TVorkelFPrt& f) { f.PrintGraphic(2, 1, u"00FG"); }, Arg(50)},
      {"text space", [](TVorkelFPrt& f) { f.WriteGraphic(1, 1, 1, u" 0"); }, Arg(50)},
      {"text wide digit", [](TVorkelFPrt& f) { f.PrintGraphic(1, 1, u"\uFF10\uFF10"); }, Arg(50)},
      // The byte forms take exactly the picture: fewer bytes would be read
      // past the caller's data, more are a caller's mistake.
      {"bytes one short", [&](TVorkelFPrt& f) { f.PrintGraphic(3, 2, five); }, Arg(50)},
      {"bytes one long", [&](TVorkelFPrt& f) { f.EnableGraphicHeader(3, 2, seven); }, Arg(50)},
      {"no bytes", [](TVorkelFPrt& f) { f.WriteGraphic(0, 1, 1, std::span<const std::uint8_t>()); },
       Arg(50)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Fails([&] { c.call(fprt); }), c.expected) << c.name;
    EXPECT_EQ(fprt.ErrCode(), EVorkInvalidArg(48).Code()) << c.name;
    EXPECT_EQ(port->Written(), "") << c.name;
  }
  // This message comes from the last case of the table, a data error. Appending a case with a
  // different error would change it.
  EXPECT_EQ(fprt.ErrMessage(),
            WideString(title::kInvalidArg) + WideString(*InvalidArgText(arg::kGraphicData)));
}

TEST_F(GraphicTest, GraphicHeaderOnlyOnGenerationsThreeAndSeven) {
  for (int g : {0, 1, 2, 6, 8, 9}) {
    // The model stays the same for all six numbers, so the generation alone decides the refusal.
    fprt.Identify(memTdK, g);
    // The register comes before the arguments.
    EXPECT_EQ(Fails([&] { fprt.EnableGraphicHeader(0, 0, u""); }), kUnsupported) << g;
    EXPECT_EQ(Fails([&] { fprt.DisableGraphicHeader(); }), kUnsupported) << g;
  }
  EXPECT_EQ(fprt.ErrMessage(),
            WideString(title::kUnsupported) + WideString(unsupported::kGraphicHeader));
  EXPECT_EQ(port->Written(), "");
  for (int g : {3, 7}) {
    fprt.Identify(memTcK, g);
    EXPECT_EQ(Fails([&] { fprt.EnableGraphicHeader(1, 1, u"00"); }), "") << g;
    EXPECT_EQ(Fails([&] { fprt.DisableGraphicHeader(); }), "") << g;
  }
}

TEST_F(GraphicTest, PicturesOnlyOnTheMoldavianModelFromBuildFour) {
  struct Case {
    TVorkEcrModel model;
    int generation;
    int subVersion;
    bool allowed;
  };
  // clang-format off
  const Case cases[] = {
      {memTaFMD, 3, 0x400, true},  {memTaFMD, 3, 0x1203, true}, {memTaFMD, 3, 0x3FF, false},
      {memTaF, 3, 0x400, false},   {memTcK, 7, 0x400, false},   {memTfSF, 3, 0x800, false},
  };
  // clang-format on
  const std::uint8_t one[] = {0};
  for (const auto& c : cases) {
    // The build is compared as one number: 0x1203 passes and 0x3FF just misses 0x400. A higher
    // build does not help another model, as memTfSF with 0x800 shows.
    fprt.Identify(c.model, c.generation, c.subVersion);
    // The first two rows do send, so their frames must be gone before a later row is checked for
    // silence.
    port->ClearWrites();
    const std::string expected = c.allowed ? "" : kUnsupported;
    EXPECT_EQ(Fails([&] { fprt.WriteGraphic(0, 1, 1, one); }), expected) << c.subVersion;
    EXPECT_EQ(Fails([&] { fprt.PrintGraphic(1, 1, u"00"); }), expected) << c.subVersion;
    if (!c.allowed) {
      EXPECT_EQ(fprt.ErrMessage(),
                WideString(title::kUnsupported) + WideString(unsupported::kGraphics));
      // The register test comes before the slot number.
      EXPECT_EQ(Fails([&] { fprt.WriteGraphic(8, 0, 0, u""); }), kUnsupported);
      EXPECT_EQ(port->Written(), "");
    }
  }
}

TEST(GraphicClosed, EveryOperationNeedsAConnection) {
  // No port is opened here. The zero sizes, slot 9 and the digits zz below are wrong in
  // themselves, so getting kClosed for them proves that the connection is tested first.
  GfxFPrt f;
  f.Identify(memTaFMD, 3, 0x400);
  const std::uint8_t one[] = {0};
  EXPECT_EQ(Fails([&] { f.EnableGraphicHeader(0, 0, one); }), kClosed);
  EXPECT_EQ(Fails([&] { f.EnableGraphicHeader(1, 1, u"00"); }), kClosed);
  EXPECT_EQ(Fails([&] { f.DisableGraphicHeader(); }), kClosed);
  EXPECT_EQ(Fails([&] { f.WriteGraphic(9, 1, 1, one); }), kClosed);
  EXPECT_EQ(Fails([&] { f.PrintGraphic(1, 1, u"zz"); }), kClosed);
  f.Identify(memTaF, 1);
  EXPECT_EQ(Fails([&] { f.EnableGraphicHeader(1, 1, u"00"); }), kClosed);
}

TEST_F(GraphicTest, RegisterRefusalEndsTheTransfer) {
  // The error field is hexadecimal: 0021 is the register's error 0x21, which the exception reports
  // as 33.
  replies.push_back(Reply('3', "0000", "0021"));
  EXPECT_EQ(Fails([&] { fprt.PrintGraphic(1, 1, u"00"); }),
            std::to_string(EVorkEcrError(0x21).Code()) + "/33");
  // The picture's time-out is no longer in use: changing the setting leaves
  // the port alone.
  const std::size_t calls = port->TimeoutCalls().size();
  fprt.SetInternalTimeout(400);
  EXPECT_EQ(port->TimeoutCalls().size(), calls);
  // The next picture uses the new value.
  fprt.PrintGraphic(1, 1, u"00");
  EXPECT_EQ(port->TimeoutCalls().back(), (fiscal::CommTimeouts{400, 50, 400, 50, 400}));
}

// ---- Against the emulated register -----------------------------------------------

TEST(GraphicE2E, HeaderPictureReachesTheRegister) {
  vorkel_emu::VorkelServer server(*vorkel_emu::FindProfile("TcK"));
  server.With([](vorkel_emu::VorkelEmulator& e) { e.SetReply('3', {}); });
  server.Start();
  test::TestFPrt f;
  f.SetPortFactory([&](int) -> std::unique_ptr<fiscal::ISerialPort> {
    return fiscal::SerialPort::OpenPath(server.SlavePath());
  });
  // Open finds out the generation from the register, whereas the fixture sets it by hand. The
  // profile has to yield 7, since a generation without the graphic header would refuse the calls
  // below.
  f.Open();
  ASSERT_EQ(f.Generation(), 7);
  std::vector<std::uint8_t> picture(40 * 24);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i);
  f.EnableGraphicHeader(40, 24, picture);
  f.DisableGraphicHeader();
  f.Close();
  server.Stop();

  // Opening leaves requests of its own in the log, so those with letter '3' are picked out before
  // counting.
  std::vector<vorkel_emu::Request> graphic;
  for (const auto& r : server.Requests())
    if (r.letter == '3') graphic.push_back(r);
  ASSERT_EQ(graphic.size(), 2u);
  EXPECT_TRUE(graphic[0].checkOk);
  const std::string data(graphic[0].data.begin(), graphic[0].data.end());
  // The head takes 13 bytes, the 960 picture bytes take 1920 digits and the closing NUL one more,
  // 1934 in all.
  ASSERT_EQ(data.size(), 13u + 2 * picture.size() + 1);
  EXPECT_EQ(data.substr(0, 13), Head("40", "24", "01"));
  EXPECT_EQ(data.substr(13, 8), "00010203");
  EXPECT_EQ(data.substr(data.size() - 5), "BEBF\0"s);  // byte 959 = 0xBF
  EXPECT_EQ(std::string(graphic[1].data.begin(), graphic[1].data.end()),
            Head("1", "1", "81") + "\0\0\0"s);
}

}  // namespace
}  // namespace vorkfprt
