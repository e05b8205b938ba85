#pragma once
// TInternal, the driver object of one logical device: what every automation
// member of the driver reaches the register through. The logical device owns
// one object of the class its protocol selects (CreateInternal,
// internal_makers.h); every object shares the process-wide property bag.
//
// The virtual operations are the slots of internal_slots.h. A protocol class
// hands its table of TOverride rows to the constructor; Run and Put, the one
// dispatcher, then call the row's handler (after CheckSequence with the row's
// allowed set, for operations that declare one) or the base behaviour: a
// setter checks and stores, an operation raises -12.
//
// Host calls and inner calls. The public members (Run, Put, the generated
// Set_X and operation members, the non-virtual setters, RunCommand) are the
// host's. While one of them runs, another host call on the same object (a
// call that came back through a wait loop that processes the host's messages)
// raises -10 and changes nothing; getters always answer. The protocol
// classes' own calls go through Call and CallSetter, which the guard lets
// pass.
//
// Runs on the automation object's thread; takes no lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "driver/common/data_codec.h"
#include "driver/common/driver_errors.h"
#include "driver/common/property_bag.h"
#include "driver/common/tech_thread.h"
#include "driver/protocols/internal_properties.h"
#include "driver/protocols/internal_slots.h"

namespace quillon {

class TLocalServer;
class TInternal;

// Sizes of the command and reply buffers. Up to kSendPrefixSize bytes of a
// protocol's own prefix (its access password) fit in front of SendBuffer, so
// that prefix and command together never exceed the exchange thread's buffer.
inline constexpr std::size_t kSendBufferSize = 16734;
inline constexpr std::size_t kReplyBufferSize = 16742;
inline constexpr std::size_t kSendPrefixSize = kTechBufferSize - kSendBufferSize;

// The highest access password an exchange sends (four decimal digits).
inline constexpr std::int32_t kAccessPasswordMax = 9999;

// ---- Values ---------------------------------------------------------------------

// A value of a setter or getter, by TValueType: double, int32, 8-bit text, or
// a 16-bit Boolean (vtBool and vtWordBool).
using TValue = std::variant<double, std::int32_t, AnsiString, WordBool>;

template <TValueType T>
struct TValueOf;
template <>
struct TValueOf<TValueType::vtDouble> {
  using type = double;
};
template <>
struct TValueOf<TValueType::vtInt> {
  using type = std::int32_t;
};
template <>
struct TValueOf<TValueType::vtString> {
  using type = AnsiString;
};
template <>
struct TValueOf<TValueType::vtBool> {
  using type = WordBool;
};
template <>
struct TValueOf<TValueType::vtWordBool> {
  using type = WordBool;
};

template <TValueType T>
TValue MakeValue(typename TValueOf<T>::type value) {
  return TValue(std::in_place_type<typename TValueOf<T>::type>, std::move(value));
}

// Raises -6 with the check's parameter code when `value` fails `check`.
void CheckValue(const TValueCheck& check, const TValue& value);

// ---- Model metrics ----------------------------------------------------------------

struct TModelMetrics {
  std::string_view ROMVersion;  // empty: any version
  std::uint8_t Model;
  std::uint8_t CharLineLength;
  std::uint16_t PixelLineLength;
  std::uint16_t Resolution;  // dots per inch
};

// Searched from the first row by TInternal::Identify.
// clang-format off
inline constexpr TModelMetrics ModelMetricsTable[] = {
    // version model chars dots dpi
    {"2.6", 12, 34,   0,   0},
    {"",    12, 24,   0,   0},
    {"",     9, 18,   0,   0},
    {"",    13, 40,   0,   0},
    {"",    14, 20, 120,  80},
    {"",    15, 20, 120,  80},
    {"",    19, 44, 400, 200},
    {"",    17, 40,   0,   0},
    {"",    18, 36,   0,   0},
    {"",    16, 24,   0,   0},
};
// clang-format on

// ---- Override tables -----------------------------------------------------------------

// One row of a protocol class's override table.
struct TOverride {
  TSlot Slot;
  // Operations: the set passed to CheckSequence before the handler; none: the
  // operation does not call CheckSequence.
  std::optional<TSequenceSet> Allowed;
  // Setters without a handler: this check, then the base setter's store.
  TValueCheck Check;
  void (*Operation)(TInternal&) = nullptr;
  void (*Setter)(TInternal&, const TValue&) = nullptr;
};

namespace internal_detail {
template <class M>
struct TMethodTraits;
template <class C>
struct TMethodTraits<void (C::*)()> {
  using Class = C;
};
template <class C, class A>
struct TMethodTraits<void (C::*)(A)> {
  using Class = C;
  using Arg = std::remove_cvref_t<A>;
};

template <auto Method>
void CallOperation(TInternal& self) {
  using C = typename TMethodTraits<decltype(Method)>::Class;
  (static_cast<C&>(self).*Method)();
}

template <auto Method>
void CallSetter(TInternal& self, const TValue& value) {
  using Traits = TMethodTraits<decltype(Method)>;
  (static_cast<typename Traits::Class&>(self).*Method)(std::get<typename Traits::Arg>(value));
}
}  // namespace internal_detail

// An operation that first checks the sequence state against `allowed` (and
// identifies the register when due), then runs Method.
template <TSlot S, auto Method>
constexpr TOverride OverrideOperation(TSequenceSet allowed) {
  static_assert(SlotInfo(S).Kind == TSlotKind::skOperation, "not an operation slot");
  return {.Slot = S, .Allowed = allowed, .Operation = &internal_detail::CallOperation<Method>};
}

// An operation that calls no CheckSequence.
template <TSlot S, auto Method>
constexpr TOverride OverrideOperationUnchecked() {
  static_assert(SlotInfo(S).Kind == TSlotKind::skOperation, "not an operation slot");
  return {.Slot = S, .Operation = &internal_detail::CallOperation<Method>};
}

// A setter of the class's own: Method takes the slot's value type.
template <TSlot S, auto Method>
constexpr TOverride OverrideSetter() {
  static_assert(SlotInfo(S).Kind == TSlotKind::skSetter, "not a setter slot");
  using Arg = typename internal_detail::TMethodTraits<decltype(Method)>::Arg;
  static_assert(std::is_same_v<Arg, typename TValueOf<SlotInfo(S).Type>::type>,
                "the setter takes another type");
  return {.Slot = S, .Setter = &internal_detail::CallSetter<Method>};
}

// A setter that checks the value its own way and then stores as the base does.
template <TSlot S>
constexpr TOverride OverrideSetterCheck(TValueCheck check) {
  static_assert(SlotInfo(S).Kind == TSlotKind::skSetter, "not a setter slot");
  return {.Slot = S, .Check = check};
}

// Every row overrides a setter or an operation (never a hook), no slot
// twice, and only operations carry an allowed set. Whether each row has the
// handler it needs is known only at run time (the address of an inline
// function is no constant to the compiler); the constructor checks that too.
constexpr bool OverridesWellFormed(std::span<const TOverride> rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TOverride& r = rows[i];
    if (SlotIndex(r.Slot) >= kSlotCount) return false;
    const bool isOperation = SlotInfo(r.Slot).Kind == TSlotKind::skOperation;
    if (SlotInfo(r.Slot).Kind == TSlotKind::skHook) return false;
    if (!isOperation && r.Allowed) return false;
    if (!std::is_constant_evaluated()) {
      if (isOperation && (r.Operation == nullptr || r.Setter != nullptr)) return false;
      if (!isOperation && r.Operation != nullptr) return false;
    }
    for (std::size_t j = 0; j < i; ++j)
      if (rows[j].Slot == r.Slot) return false;
  }
  return true;
}

// The setter and operation slots on which `rows` and the slot table's
// "overridden by" column disagree for `cls`: overridden but not declared, or
// declared but not overridden. Empty when the class keeps to the table.
std::vector<std::string_view> OverridesNotAsDeclared(TClassSet cls,
                                                     std::span<const TOverride> rows);

// ---- The driver object ---------------------------------------------------------------

#define QUILLON_CPP_TYPE_Double double
#define QUILLON_CPP_TYPE_Int std::int32_t
#define QUILLON_CPP_TYPE_String AnsiString
#define QUILLON_CPP_TYPE_Bool WordBool
#define QUILLON_CPP_TYPE_WordBool WordBool
#define QUILLON_PARAM_TYPE_Double double
#define QUILLON_PARAM_TYPE_Int std::int32_t
#define QUILLON_PARAM_TYPE_String const AnsiString&
#define QUILLON_PARAM_TYPE_Bool WordBool
#define QUILLON_PARAM_TYPE_WordBool WordBool

class TInternal {
 public:
  // The base object: every operation raises -12. `link` is the server link
  // the object exchanges through; null: the process-wide one (LocalServer()).
  explicit TInternal(TProperty& properties, TLocalServer* link = nullptr);
  virtual ~TInternal();
  TInternal(const TInternal&) = delete;
  TInternal& operator=(const TInternal&) = delete;

  // ---- Virtual setters and operations -------------------------------------------

  // The operation, or the setter with a value of its type (std::invalid_argument
  // for a slot of another kind or a value of another type).
  void Run(TSlot operation);
  void Put(TSlot setter, const TValue& value);

#define QUILLON_SETTER_MEMBER(Name, Type, Target, Check, Classes)        \
  void Set_##Name(QUILLON_PARAM_TYPE_##Type value) {                     \
    Put(TSlot::Set_##Name, MakeValue<QUILLON_VALUE_TYPE_##Type>(value)); \
  }
#define QUILLON_OPERATION_MEMBER(Name, Classes) \
  void Name() { Run(TSlot::Name); }
  QUILLON_INTERNAL_SETTERS(QUILLON_SETTER_MEMBER)
  QUILLON_INTERNAL_OPERATIONS(QUILLON_OPERATION_MEMBER)
#undef QUILLON_SETTER_MEMBER
#undef QUILLON_OPERATION_MEMBER

  // ---- Property getters and the non-virtual setters --------------------------

#define QUILLON_READ_TARGET_Bag(Name) Properties.Name
#define QUILLON_READ_TARGET_Field(Name) Name
#define QUILLON_READ_TARGET_Module(Name) ModuleVersionText()
#define QUILLON_READ_AS_Double(v) (v)
#define QUILLON_READ_AS_Int(v) (v)
#define QUILLON_READ_AS_String(v) (v)
#define QUILLON_READ_AS_Bool(v) static_cast<WordBool>((v) ? -1 : 0)
#define QUILLON_READ_AS_WordBool(v) (v)
#define QUILLON_PROPERTY_GETTER(Name, Type, Target, Put, Check)        \
  QUILLON_CPP_TYPE_##Type Get_##Name() const {                         \
    return QUILLON_READ_AS_##Type(QUILLON_READ_TARGET_##Target(Name)); \
  }
#define QUILLON_PROPERTY_SETTER_ReadOnly(Name, Type)
#define QUILLON_PROPERTY_SETTER_Virtual(Name, Type)
#define QUILLON_PROPERTY_SETTER_NonVirtual(Name, Type) \
  void Set_##Name(QUILLON_PARAM_TYPE_##Type value);
#define QUILLON_PROPERTY_SETTER(Name, Type, Target, Put, Check) \
  QUILLON_PROPERTY_SETTER_##Put(Name, Type)
  QUILLON_DEVICE_PROPERTIES(QUILLON_PROPERTY_GETTER)
  QUILLON_DEVICE_PROPERTIES(QUILLON_PROPERTY_SETTER)
#undef QUILLON_PROPERTY_GETTER
#undef QUILLON_PROPERTY_SETTER
#undef QUILLON_PROPERTY_SETTER_ReadOnly
#undef QUILLON_PROPERTY_SETTER_Virtual
#undef QUILLON_PROPERTY_SETTER_NonVirtual

  // By row of kDeviceProperties: the value, and a put through the row's
  // setter (std::invalid_argument for a read-only row or a value of another
  // type).
  TValue GetProperty(std::size_t row) const;
  void PutProperty(std::size_t row, const TValue& value);

  // ---- Shared services -----------------------------------------------------------

  // -10 while the driver object is inside a sequence or an operation of the
  // host's. The automation object asks before it adds or deletes devices or
  // changes the current device or its machine.
  void CheckNotBusy() const;

  // The raw command: OutboundStream decoded by StreamFormat into SendBuffer,
  // exchanged by the class's Exchange (answer expected, IntProtocol 0) with
  // the ENQTimeout and ACKTimeout properties as the server object's time-outs,
  // which go back to the protocol's defaults afterwards also when the exchange
  // fails; the reply, encoded the same way, becomes InboundStream. A stream
  // that does not decode, is empty or does not fit SendBuffer raises -6/-61
  // and nothing is sent. Checks no sequence state.
  void RunCommand();

  // Left offset in dots of a picture or barcode `width` dots wide, by the
  // Alignment and LeftMargin properties; -6/-83 when it does not fit the
  // print line (also for a negative offset).
  std::int32_t PictureLeftOffset(std::int32_t width) const;
  // Scale of picture printing in per cent: Scale, or with AutoSize on
  // Scale x Resolution / 96.
  double PictureScale() const;

 private:
  // SendBuffer with the room for a prefix in front of it.
  std::array<std::uint8_t, kSendPrefixSize + kSendBufferSize> sendArea_{};

 public:
  // ---- Fields ---------------------------------------------------------------------
  // Copied from the logical device on creation and on every change; until
  // then the logical device's own defaults.
  std::int32_t AccessPassword = 0;
  bool UseAccessPassword = true;
  TProperty& Properties;     // the process-wide bag; not owned
  std::int32_t Model = 255;  // 255: unknown
  std::int32_t PointPosition = 2;
  std::int32_t CharLineLength = 20;
  std::int32_t PixelLineLength = 0;
  std::int32_t Resolution = 0;
  AnsiString ROMVersion = "1.0";
  bool IdentifyAgain = true;
  std::int32_t LinkPortCode = 0;
  TSequenceState SequenceState = ssIdle;
  std::array<std::uint8_t, kReplyBufferSize> ReplyBuffer{};
  // Byte 0 is the command code, its data follow.
  const std::span<std::uint8_t, kSendBufferSize> SendBuffer{sendArea_.data() + kSendPrefixSize,
                                                            kSendBufferSize};
  std::int32_t ReplyLength = 0;

 protected:
  // A protocol class: its override table (OverridesWellFormed).
  TInternal(TProperty& properties, std::span<const TOverride> overrides, TLocalServer* link);

  // The object's own calls of an operation or a setter: dispatched as the
  // host's, without the guard against nested host calls.
  void Call(TSlot operation);
  void CallSetter(TSlot setter, const TValue& value);
  // What the base class does for a setter: its check, then the store.
  void InheritedSetter(TSlot setter, const TValue& value);

  // With a non-empty `allowed`, -10 unless SequenceState is in it; then,
  // unless it holds NoIdentify, Identify when ModelCheck is on or
  // IdentifyAgain is set. A failed Identify leaves IdentifyAgain set.
  void CheckSequence(TSequenceSet allowed);

  // Base part of identification (the overrides store Model, ROMVersion and
  // PointPosition first): clears IdentifyAgain and takes the line metrics from
  // ModelMetricsTable (no row: 24, 0, 0).
  virtual void Identify();

  // Sends `length` bytes of SendBuffer with the protocol's own prefix through
  // ServerExchange and checks the register's answer. Base: -12.
  virtual void Exchange(std::int32_t length, bool waitResponse, std::int32_t intProtocol);

  // One exchange through the server link: `payload` goes to the server
  // object's SERun with the wait flag, IntProtocol and the secret bytes of the
  // payload and of the answer (shown masked in the exchange log). ReplyLength
  // is 0 until the answer is in ReplyBuffer. -13 without a link; the server
  // object's result with its text when it is not 0; -15 for an answer longer
  // than ReplyBuffer.
  void ServerExchange(ConstField payload, bool waitResponse, std::int32_t intProtocol,
                      std::span<const TTechSecretRange> secrets = {},
                      std::span<const TTechSecretRange> answerSecrets = {});

  // `prefixLength` bytes in front of SendBuffer (for the caller to fill) and
  // the first `length` bytes of SendBuffer, as one payload.
  std::span<std::uint8_t> SendWithPrefix(std::size_t prefixLength, std::size_t length);

  // Reply bytes [offset, offset + count); -15 when they are not all inside
  // ReplyLength.
  ConstField ReplyField(std::size_t offset, std::size_t count) const;
  std::uint8_t ReplyByte(std::size_t index) const;

  // AccessPassword for an exchange to send; -6/-60 outside 0..9999 (a value
  // stored long ago), so that it is never cut.
  std::int32_t CheckedAccessPassword() const;

  // The server link of the exchanges; -13 when there is none.
  TLocalServer& Server() const;

 private:
  class THostCall;

  // The driver module's version "a.b.c.d", or "получить не удалось".
  static AnsiString ModuleVersionText();
  void Dispatch(TSlot operation);
  void DispatchSetter(TSlot setter, const TValue& value);
  // Stores a setter's value where its slot says.
  void Store(TSlot setter, const TValue& value);

  TLocalServer* link_;
  std::array<const TOverride*, kSlotCount> overrides_{};
  bool hostCallRunning_ = false;
};

}  // namespace quillon
