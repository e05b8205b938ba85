#pragma once
// A small protocol class for the tests of the shared services: commands go out
// as ORNIK payloads, behind the access password as two packed BCD bytes (the
// bytes the log masks), and answers start with 0x55 and an error byte.
//
//   GetStatus        (idle) 0x3F; reply 55 00 <operator> <logical number>
//   GetCurrentMode   (idle, no identification) two 0x45 exchanges with the
//                    host's messages processed between them, as a wait loop
//   Beep             (no sequence check) 0x47, no answer expected
//   CloseCheck       (idle) Beep and Set_Price(2.5) as the object's own calls
//   Set_Quantity     its own setter: stores the value doubled

#include "driver/protocols/internal.h"
#include "platform/ui/ui_services.h"

namespace quillon::test {

class TTestProtocol : public TInternal {
 public:
  explicit TTestProtocol(TProperty& properties, TLocalServer* link = nullptr);
  static const TOverride kOverrides[];

  // Identify calls so far, and whether they fail (as an exchange would).
  int Identifies = 0;
  bool FailIdentify = false;

  using TInternal::CheckSequence;

 protected:
  void Identify() override {
    ++Identifies;
    if (FailIdentify) throw EErrorDrv(kResultNoLink);
    Model = 19;
    TInternal::Identify();
  }

  void Exchange(std::int32_t length, bool waitResponse, std::int32_t intProtocol) override {
    const auto n = static_cast<std::size_t>(length);
    if (!UseAccessPassword) {
      ServerExchange(SendWithPrefix(0, n), waitResponse, intProtocol);
    } else {
      const std::int32_t password = CheckedAccessPassword();
      const auto payload = SendWithPrefix(2, n);
      IntToBcd(password, payload.first(2));
      const TTechSecretRange secret{0, 2};
      ServerExchange(payload, waitResponse, intProtocol, {&secret, 1});
    }
    if (waitResponse && ReplyByte(0) != 0x55) throw EErrorDrv(kResultBadDeviceData);
  }

 private:
  void GetStatus() {
    SendBuffer[0] = 0x3F;
    Exchange(1, true, 0);
    const ConstField data = ReplyField(2, 2);
    Properties.Operator = data[0];
    Properties.LogicalNumber = data[1];
  }

  void GetCurrentMode() {
    SendBuffer[0] = 0x45;
    Exchange(1, true, 0);
    fiscal::CurrentUiServices().ProcessMessages();
    Exchange(1, true, 0);
    Properties.Mode = ReplyByte(1);
  }

  void Beep() {
    SendBuffer[0] = 0x47;
    Exchange(1, false, 0);
  }

  void CloseCheck() {
    Call(TSlot::Beep);
    CallSetter(TSlot::Set_Price, 2.5);
  }

  void Set_Quantity(double value) { Properties.Quantity = value * 2; }
};

inline constexpr TOverride TTestProtocol::kOverrides[] = {
    OverrideOperation<TSlot::GetStatus, &TTestProtocol::GetStatus>({ssIdle}),
    OverrideOperation<TSlot::GetCurrentMode, &TTestProtocol::GetCurrentMode>({ssIdle, NoIdentify}),
    OverrideOperationUnchecked<TSlot::Beep, &TTestProtocol::Beep>(),
    OverrideOperation<TSlot::CloseCheck, &TTestProtocol::CloseCheck>({ssIdle}),
    OverrideSetter<TSlot::Set_Quantity, &TTestProtocol::Set_Quantity>(),
};
static_assert(OverridesWellFormed(TTestProtocol::kOverrides));

inline TTestProtocol::TTestProtocol(TProperty& properties, TLocalServer* link)
    : TInternal(properties, kOverrides, link) {}

}  // namespace quillon::test
