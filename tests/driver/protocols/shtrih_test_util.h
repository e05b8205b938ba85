#pragma once
// What the Shtrih driver-object tests share: a fake clock, a small register
// model behind the fake server object (status, subtotal, settings cells,
// scripted error bytes and link failures per command) and a fixture with a
// TInternalShtrih that has identified a register of 36 characters a line.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <tuple>

#include "driver/protocols/internal_makers.h"
#include "driver/protocols/shtrih.h"
#include "platform/ui/ui_services.h"
#include "tests/driver/protocols/internal_test_util.h"

namespace quillon {

struct FakeClock final : TShtrihClock {
  std::int64_t Now = 0;
  std::vector<std::int32_t> Sleeps;
  std::int64_t NowMs() override { return Now; }
  void Sleep(std::int32_t ms) override {
    Sleeps.push_back(ms);
    Now += ms;
  }
};

struct ShtrihModel {
  using Bytes = test::Bytes;
  using Cell = std::tuple<int, int, int>;  // table, row, field

  // Error bytes for the next answers to a command, one each.
  std::map<std::uint8_t, std::deque<std::uint8_t>> ErrorFor;
  // An error byte for every answer to a command.
  std::map<std::uint8_t, std::uint8_t> AlwaysErrorFor;
  // A link failure (result code) instead of every answer to a command.
  std::map<std::uint8_t, std::int32_t> LinkFailureFor;
  // The register mode after a command succeeded.
  std::map<std::uint8_t, std::uint8_t> ModeAfter;

  std::uint8_t Mode = 2;                 // status byte 15
  std::deque<std::uint8_t> SubModes{0};  // byte 16, one per status answer; the last stays
  std::uint16_t Flags = 0x0010;
  std::uint16_t Document = 41;
  Bytes Serial{0xFF, 0xFF, 0xFF, 0xFF};
  std::size_t StatusLength = 48;
  std::uint8_t Operator = 7;
  std::int64_t Subtotal = 0;  // kopecks
  std::uint8_t Speed = 6;
  std::map<std::uint8_t, std::int64_t> Registers;  // cash registers of 0x1A, kopecks
  std::map<Cell, Bytes> Cells;
  std::map<std::pair<int, int>, std::uint8_t> FieldSizes;  // table, field
  std::vector<Bytes> Printed;                              // text bytes of 0x17, zero bytes cut off

  test::TFakeAnswer Answer(const test::TFakeCall& call) {
    const Bytes& c = call.Payload;
    const std::uint8_t cmd = c.empty() ? 0 : c[0];
    if (auto f = LinkFailureFor.find(cmd); f != LinkFailureFor.end())
      return test::TFakeAnswer::Failure(f->second);
    std::uint8_t error = 0;
    if (auto e = ErrorFor.find(cmd); e != ErrorFor.end() && !e->second.empty()) {
      error = e->second.front();
      e->second.pop_front();
    } else if (auto a = AlwaysErrorFor.find(cmd); a != AlwaysErrorFor.end()) {
      error = a->second;
    }
    if (error != 0) return test::TFakeAnswer::Of({cmd, error});
    if (auto m = ModeAfter.find(cmd); m != ModeAfter.end()) Mode = m->second;
    switch (cmd) {
      case 0x11:
        return test::TFakeAnswer::Of(Status());
      case 0xFC:
        return test::TFakeAnswer::Of({0xFC, 0, 0, 1, 1, 0, 0, 1, 'S', 'H', 'T', 'R', 'I', 'H'});
      case 0x89: {
        Bytes r{0x89, 0, Operator, 0, 0, 0, 0, 0};
        for (int i = 0; i < 5; ++i) r[3 + i] = static_cast<std::uint8_t>(Subtotal >> (8 * i));
        return test::TFakeAnswer::Of(r);
      }
      case 0x1A: {
        Bytes r{0x1A, 0, Operator, 0, 0, 0, 0, 0, 0};
        const std::int64_t v = Registers[c[5]];
        for (int i = 0; i < 6; ++i) r[3 + i] = static_cast<std::uint8_t>(v >> (8 * i));
        return test::TFakeAnswer::Of(r);
      }
      case 0x15:
        return test::TFakeAnswer::Of({0x15, 0, Speed});
      case 0x17:
        Printed.emplace_back(c.begin() + 6, std::find(c.begin() + 6, c.end(), 0));
        break;
      case 0x1F: {
        auto cell = Cells.find({c[5], c[6] | (c[7] << 8), c[8]});
        Bytes r{0x1F, 0};
        if (cell != Cells.end())
          r.insert(r.end(), cell->second.begin(), cell->second.end());
        else
          r.push_back(0);
        return test::TFakeAnswer::Of(r);
      }
      case 0x1E: {
        const auto n = FieldSizes.count({c[5], c[8]}) ? FieldSizes[{c[5], c[8]}] : 0;
        Cells[{c[5], c[6] | (c[7] << 8), c[8]}] = Bytes(c.begin() + 9, c.begin() + 9 + n);
        break;
      }
      case 0x2E: {
        Bytes r(44, 0);
        r[0] = 0x2E;
        r[43] = FieldSizes.count({c[5], c[6]}) ? FieldSizes[{c[5], c[6]}] : 1;
        return test::TFakeAnswer::Of(r);
      }
      default:
        break;
    }
    return test::TFakeAnswer::Of({cmd, 0, Operator});
  }

  Bytes Status() {
    Bytes r(std::max<std::size_t>(StatusLength, 48), 0);
    r[0] = 0x11;
    r[2] = Operator;
    r[3] = 'A';
    r[4] = '2';
    r[5] = 0x23;
    r[6] = 0x01;
    r[10] = 3;
    r[11] = static_cast<std::uint8_t>(Document);
    r[12] = static_cast<std::uint8_t>(Document >> 8);
    r[13] = static_cast<std::uint8_t>(Flags);
    r[14] = static_cast<std::uint8_t>(Flags >> 8);
    r[15] = Mode;
    r[16] = SubModes.front();
    if (SubModes.size() > 1) SubModes.pop_front();
    r[17] = 1;
    r[18] = 1;
    r[19] = 2;
    r[20] = 0x04;
    r[21] = 0x03;
    r[25] = 5;
    r[26] = 3;
    r[27] = 4;
    r[28] = 9;
    r[29] = 7;
    std::copy(Serial.begin(), Serial.end(), r.begin() + 32);
    r[36] = 2;
    r[37] = 1;
    r[40] = 1;
    std::fill(r.begin() + 42, r.begin() + 48, 0xFF);
    r.resize(StatusLength);
    return r;
  }
};

class ShtrihTest : public InternalTest {
 protected:
  ShtrihTest() {
    device_.AccessPassword = 30;
    device_.SetClock(&clock_);
    device_.IdentifyAgain = false;
    device_.Model = 18;
    device_.CharLineLength = 36;
    device_.PointPosition = 2;
    fake_.Object().SetModel([this](const test::TFakeCall& call) { return register_.Answer(call); });
  }

  void EnterMode(std::uint8_t mode, const char* password = "30") {
    device_.DriverMode = mode;
    device_.ModePassword = password;
  }

  std::vector<test::Bytes> Sent(std::uint8_t command) {
    std::vector<test::Bytes> out;
    for (const test::TFakeCall& c : fake_.Object().Exchanges())
      if (!c.Payload.empty() && c.Payload[0] == command) out.push_back(c.Payload);
    return out;
  }
  test::Bytes Commands() {
    test::Bytes out;
    for (const test::TFakeCall& c : fake_.Object().Exchanges()) out.push_back(c.Payload.at(0));
    return out;
  }

  FakeClock clock_;
  ShtrihModel register_;
  fiscal::ScriptedUiServices ui_;
  fiscal::ScopedUiServices uiScope_{ui_};
  TInternalShtrih device_{bag_, &fake_.Link()};
};

}  // namespace quillon
