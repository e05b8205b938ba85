#pragma once
// What the ORNIK 2.x driver-object tests share: the object on a fake server
// object, a 0x3F status answer to fill in, and the payloads sent.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/protocols/ornik2.h"
#include "tests/driver/protocols/internal_test_util.h"

namespace quillon::test {

// A 0x3F answer: the command echoed, then the status fields (all zero here).
struct TStatusAnswer {
  Bytes bytes = Bytes(30, 0);
  TStatusAnswer(std::uint8_t model = 3, char rom1 = '2', char rom2 = '5') {
    bytes[0] = 0x3F;
    bytes[3] = 0x24;  // 2024-12-31
    bytes[4] = 0x12;
    bytes[5] = 0x31;
    bytes[10] = 0xFF;
    bytes[14] = model;
    bytes[15] = static_cast<std::uint8_t>(rom1);
    bytes[16] = static_cast<std::uint8_t>(rom2);
    bytes[28] = 2;
    bytes[29] = 1;
  }
  TFakeAnswer Answer() const { return TFakeAnswer::Of(bytes); }
};

class Ornik2Test : public InternalTest {
 protected:
  Ornik2Test() {
    device_.AccessPassword = 2706;
    device_.UseAccessPassword = false;
    device_.IdentifyAgain = false;
  }
  TFakeServerObject& Server() { return fake_.Object(); }
  // The payloads sent so far, without the access password.
  std::vector<Bytes> Payloads() {
    std::vector<Bytes> out;
    for (const TFakeCall& c : Server().Exchanges()) out.push_back(c.Payload);
    return out;
  }
  std::vector<TFakeCall::Kind> CallKinds() {
    std::vector<TFakeCall::Kind> out;
    for (const TFakeCall& c : Server().Calls()) out.push_back(c.What);
    return out;
  }
  void Answer(Bytes reply) { Server().Script(TFakeAnswer::Of(std::move(reply))); }
  // Identifies the object as a register of `model` (one 0x3F exchange,
  // forgotten afterwards).
  void IdentifyAs(std::uint8_t model, char rom1 = '2', char rom2 = '5') {
    Server().Script(TStatusAnswer(model, rom1, rom2).Answer());
    host_.GetStatus();
    Server().ClearCalls();
  }

  TInternalOrnik_2_x device_{bag_, &fake_.Link()};
  TInternal& host_ = device_;
};

}  // namespace quillon::test
