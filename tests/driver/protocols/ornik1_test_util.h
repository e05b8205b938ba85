#pragma once
// What the ORNIK 1.x driver-object tests share: the object on a fake server
// object, a 0x3F status answer to fill in, and the payloads sent.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/protocols/ornik1.h"
#include "tests/driver/protocols/internal_test_util.h"

namespace quillon::test {

// A 0x3F answer of the 1.x layout: the model as BCD, the register idle in
// mode 1 with its password entered, no receipt open.
struct TOrnik1Status {
  Bytes bytes = Bytes(30, 0);
  explicit TOrnik1Status(std::uint8_t modelBcd = 0x01) {
    bytes[0] = 0x3F;
    bytes[1] = 0x01;
    bytes[2] = 0x01;
    bytes[3] = 0x24;  // 24-12-31
    bytes[4] = 0x12;
    bytes[5] = 0x31;
    bytes[10] = 0xFF;
    bytes[14] = modelBcd;
    bytes[15] = '1';
    bytes[16] = '5';
    bytes[17] = 0x01;
    bytes[28] = 2;
  }
  TFakeAnswer Answer() const { return TFakeAnswer::Of(bytes); }
};

class Ornik1Test : public InternalTest {
 protected:
  Ornik1Test() { device_.IdentifyAgain = false; }
  TFakeServerObject& Server() { return fake_.Object(); }
  std::vector<Bytes> Payloads() {
    std::vector<Bytes> out;
    for (const TFakeCall& c : Server().Exchanges()) out.push_back(c.Payload);
    return out;
  }
  void Answer(Bytes reply) { Server().Script(TFakeAnswer::Of(std::move(reply))); }
  void Ok() { Answer({0x55, 0x00}); }
  // Identifies the object as a register of `model` from `status` (one 0x3F
  // exchange, forgotten afterwards).
  void IdentifyAs(int model, TOrnik1Status status = TOrnik1Status()) {
    status.bytes[14] = static_cast<std::uint8_t>(model / 10 * 16 + model % 10);
    Server().Script(status.Answer());
    host_.GetStatus();
    Server().ClearCalls();
  }

  TInternalOrnik_1_x device_{bag_, &fake_.Link()};
  TInternal& host_ = device_;
};

}  // namespace quillon::test
