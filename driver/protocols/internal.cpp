/*
 * Carries out the calls made on a logical device's driver object. A call arriving by slot is
 * checked for kind and value type, takes the guard against nested host calls, and goes to the
 * class's override row or the base behaviour; the object's own inner calls take the same path
 * without the guard. Setters end in a store to the shared bag or to a field through function
 * tables generated from the slot and property lists, and static_asserts hold these tables
 * together. Commands are built in SendBuffer, exchanged through the server link and read back
 * through ReplyField, which keeps to ReplyLength.
 */
#include "driver/protocols/internal.h"

#include <algorithm>
#include <stdexcept>

#include "driver/common/qel_utils.h"
#include "driver/remote/local_server.h"

namespace quillon {
namespace {

// ---- Consistency of the tables ------------------------------------------------

constexpr bool CheckFitsType(const TValueCheck& check, TValueType type) {
  switch (check.Kind) {
    case TCheckKind::ckNone:
      return true;
    case TCheckKind::ckIntRange:
      return type == TValueType::vtInt;
    case TCheckKind::ckFloatRange:
    case TCheckKind::ckPositive:
      return type == TValueType::vtDouble;
    case TCheckKind::ckDigits:
      return type == TValueType::vtString;
  }
  return false;
}

// Evaluated at compile time: CheckValue reads the variant alternative its check kind implies, so a
// range check on a text slot would otherwise fail only when a value is put.
constexpr bool SlotChecksFitTheirTypes() {
  for (const TSlotInfo& s : kSlots)
    if (s.Kind == TSlotKind::skSetter && !CheckFitsType(s.Check, s.Type)) return false;
  return true;
}
static_assert(SlotChecksFitTheirTypes());

// A Virtual property is set through the slot of its name, of its type and
// target; a NonVirtual one is stored in the bag after a check of its type.
constexpr bool PropertiesFitTheirSetters() {
  for (const TPropertyInfo& p : kDeviceProperties) {
    if (p.Put == TPropertyPut::ppNonVirtual &&
        (p.Target != TValueTarget::tgBag || !CheckFitsType(p.Check, p.Type)))
      return false;
    if (p.Put != TPropertyPut::ppVirtual) continue;
    bool found = false;
    // substr(4) drops the "Set_" prefix of the slot name. The property row must carry no check of
    // its own, because a Virtual put applies only the slot's or the override's check and would
    // ignore it.
    for (const TSlotInfo& s : kSlots)
      if (s.Kind == TSlotKind::skSetter && s.Name.substr(4) == p.Name)
        found = s.Type == p.Type && s.Target == p.Target && p.Check == kNoCheck;
    if (!found) return false;
  }
  return true;
}
static_assert(PropertiesFitTheirSetters());

// ---- Values ------------------------------------------------------------------------

constexpr std::size_t AlternativeOf(TValueType type) {
  // The numbers are positions in the TValue variant and must change with its order. Both Boolean
  // types share alternative 3.
  switch (type) {
    case TValueType::vtDouble:
      return 0;
    case TValueType::vtInt:
      return 1;
    case TValueType::vtString:
      return 2;
    case TValueType::vtBool:
    case TValueType::vtWordBool:
      return 3;
  }
  return 0;
}

void RequireType(TValueType type, const TValue& value, std::string_view name) {
  if (value.index() != AlternativeOf(type))
    throw std::invalid_argument("a value of another type for " + std::string(name));
}

// The index is tested first, so that SlotInfo is not asked about a slot beyond the table.
void RequireKind(TSlot slot, TSlotKind kind) {
  if (SlotIndex(slot) >= kSlotCount || SlotInfo(slot).Kind != kind)
    throw std::invalid_argument("a slot of another kind");
}

// Empty text counts as all digits, so an empty string passes a ckDigits check.
bool AllDigits(const AnsiString& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ---- Stores and property accessors, from the tables ----------------------------------

#define QUILLON_STORE_TARGET_Bag(Name) self.Properties.Name
#define QUILLON_STORE_TARGET_Field(Name) self.Name
#define QUILLON_STORED_Double(v) (v)
#define QUILLON_STORED_Int(v) (v)
#define QUILLON_STORED_String(v) (v)
// Any nonzero 16-bit Boolean, such as the automation value -1, is stored as true; the getter turns
// true back into -1.
#define QUILLON_STORED_Bool(v) ((v) != 0)

using TStoreFn = void (*)(TInternal&, const TValue&);
// Indexed by slot: the setters come first.
const TStoreFn kSetterStores[] = {
#define QUILLON_SETTER_STORE(Name, Type, Target, Check, Classes)         \
  [](TInternal& self, const TValue& value) {                             \
    QUILLON_STORE_TARGET_##Target(Name) =                                \
        QUILLON_STORED_##Type(std::get<QUILLON_CPP_TYPE_##Type>(value)); \
  },
    QUILLON_INTERNAL_SETTERS(QUILLON_SETTER_STORE)
#undef QUILLON_SETTER_STORE
};

using TGetFn = TValue (*)(const TInternal&);
// Indexed by property row, so the entries must keep the order of kDeviceProperties; the
// static_assert below compares only the counts.
const TGetFn kPropertyGets[] = {
#define QUILLON_PROPERTY_GET(Name, Type, Target, Put, Check) \
  [](const TInternal& self) { return MakeValue<QUILLON_VALUE_TYPE_##Type>(self.Get_##Name()); },
    QUILLON_DEVICE_PROPERTIES(QUILLON_PROPERTY_GET)
#undef QUILLON_PROPERTY_GET
};

// The null entry is what PutProperty recognises as a read-only row. The other two forms go through
// Put or the named setter, and both of those take the host-call guard themselves, so PutProperty
// must not take it as well.
#define QUILLON_PROPERTY_PUT_FN_ReadOnly(Name, Type) nullptr
#define QUILLON_PROPERTY_PUT_FN_Virtual(Name, Type) \
  [](TInternal& self, const TValue& value) { self.Put(TSlot::Set_##Name, value); }
#define QUILLON_PROPERTY_PUT_FN_NonVirtual(Name, Type)         \
  [](TInternal& self, const TValue& value) {                   \
    self.Set_##Name(std::get<QUILLON_CPP_TYPE_##Type>(value)); \
  }
const TStoreFn kPropertyPuts[] = {
#define QUILLON_PROPERTY_PUT(Name, Type, Target, Put, Check) \
  QUILLON_PROPERTY_PUT_FN_##Put(Name, Type),
    QUILLON_DEVICE_PROPERTIES(QUILLON_PROPERTY_PUT)
#undef QUILLON_PROPERTY_PUT
};

// Store looks up kSetterStores directly by slot index, so a setter placed after an operation in
// the slot list would reach past the table or call the wrong store.
constexpr bool SettersComeFirst() {
  for (std::size_t i = 0; i < kSlotCount; ++i)
    if ((kSlots[i].Kind == TSlotKind::skSetter) != (i < std::size(kSetterStores))) return false;
  return true;
}
static_assert(SettersComeFirst());
static_assert(std::size(kPropertyGets) == kDevicePropertyCount);
static_assert(std::size(kPropertyPuts) == kDevicePropertyCount);

}  // namespace

// The value must already have the type the check kind expects, otherwise std::get throws; the
// callers check the type first or build the value from a typed parameter. Integer bounds are
// inclusive, and ckPositive refuses zero and NaN.
void CheckValue(const TValueCheck& check, const TValue& value) {
  bool ok = true;
  switch (check.Kind) {
    case TCheckKind::ckNone:
      return;
    case TCheckKind::ckIntRange: {
      const std::int32_t v = std::get<std::int32_t>(value);
      ok = check.Low <= v && v <= check.High;
      break;
    }
    case TCheckKind::ckFloatRange:
      ok = CheckFloatValue(std::get<double>(value), check.Low, check.High, check.Decimals);
      break;
    case TCheckKind::ckDigits: {
      const AnsiString& text = std::get<AnsiString>(value);
      ok = text.size() <= static_cast<std::size_t>(check.MaxLength) && AllDigits(text);
      break;
    }
    case TCheckKind::ckPositive:
      ok = std::get<double>(value) > 0.0;
      break;
  }
  if (!ok) throw EErrorDrv(kResultInvalidValue, check.ParamCode);
}

// Ignores case for the letters A to Z only, whatever the locale: 'P' (80) becomes 'p' (112). The
// sizes are compared first because std::equal is given no end for `name`.
std::optional<std::size_t> FindDeviceProperty(std::string_view name) noexcept {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::size_t i = 0; i < kDevicePropertyCount; ++i) {
    const std::string_view candidate = kDeviceProperties[i].Name;
    if (candidate.size() == name.size() &&
        std::equal(candidate.begin(), candidate.end(), name.begin(),
                   [&](char a, char b) { return lower(a) == lower(b); }))
      return i;
  }
  return std::nullopt;
}

std::vector<std::string_view> OverridesNotAsDeclared(TClassSet cls,
                                                     std::span<const TOverride> rows) {
  std::vector<std::string_view> differ;
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    // Hooks cannot appear in an override table, so a difference there would say nothing.
    if (kSlots[i].Kind == TSlotKind::skHook) continue;
    const bool declared = (kSlots[i].OverriddenBy & cls) != 0;
    const bool overridden = std::any_of(rows.begin(), rows.end(),
                                        [&](const TOverride& r) { return SlotIndex(r.Slot) == i; });
    if (declared != overridden) differ.push_back(kSlots[i].Name);
  }
  return differ;
}

// ---- The guard against nested host calls ---------------------------------------------------

class TInternal::THostCall {
 public:
  explicit THostCall(TInternal& self) : self_(self) {
    // Throwing here leaves the flag alone: the destructor of a half-built guard does not run, so
    // the outer call keeps its protection until it ends itself.
    if (self_.hostCallRunning_) throw EErrorDrv(kResultWrongSequence);
    self_.hostCallRunning_ = true;
  }
  ~THostCall() { self_.hostCallRunning_ = false; }
  THostCall(const THostCall&) = delete;
  THostCall& operator=(const THostCall&) = delete;

 private:
  TInternal& self_;
};

// ---- Construction --------------------------------------------------------------------------

TInternal::TInternal(TProperty& properties, TLocalServer* link) : TInternal(properties, {}, link) {}

TInternal::TInternal(TProperty& properties, std::span<const TOverride> overrides,
                     TLocalServer* link)
    : Properties(properties), link_(link) {
  if (!OverridesWellFormed(overrides)) throw std::invalid_argument("malformed override table");
  // Only the address of the row is kept, so the override table must outlive the object. Slots
  // without a row stay null and get the base behaviour.
  for (const TOverride& row : overrides) overrides_[SlotIndex(row.Slot)] = &row;
}

TInternal::~TInternal() = default;

// ---- Dispatch ------------------------------------------------------------------------------

void TInternal::Run(TSlot operation) {
  RequireKind(operation, TSlotKind::skOperation);
  const THostCall call(*this);
  Dispatch(operation);
}

void TInternal::Put(TSlot setter, const TValue& value) {
  RequireKind(setter, TSlotKind::skSetter);
  // Kind and type are checked before the guard, so a wrong type gives std::invalid_argument even
  // while another host call runs.
  RequireType(SlotInfo(setter).Type, value, SlotInfo(setter).Name);
  const THostCall call(*this);
  DispatchSetter(setter, value);
}

// Takes no THostCall, because the handler that calls it normally runs inside one and would be
// refused with the wrong-sequence error.
void TInternal::Call(TSlot operation) {
  RequireKind(operation, TSlotKind::skOperation);
  Dispatch(operation);
}

void TInternal::CallSetter(TSlot setter, const TValue& value) {
  RequireKind(setter, TSlotKind::skSetter);
  RequireType(SlotInfo(setter).Type, value, SlotInfo(setter).Name);
  DispatchSetter(setter, value);
}

// Lets an overriding setter finish with the base behaviour. CallSetter would dispatch to the same
// override again and recurse without end. The check used is the slot's own, not one from the
// override row.
void TInternal::InheritedSetter(TSlot setter, const TValue& value) {
  RequireKind(setter, TSlotKind::skSetter);
  RequireType(SlotInfo(setter).Type, value, SlotInfo(setter).Name);
  CheckValue(SlotInfo(setter).Check, value);
  Store(setter, value);
}

void TInternal::Dispatch(TSlot operation) {
  const TOverride* row = overrides_[SlotIndex(operation)];
  if (row == nullptr) throw EErrorDrv(kResultUnsupported);
  // No set and an empty set differ: without a set CheckSequence is skipped, while an empty one
  // accepts every state but still identifies the register when that is due.
  if (row->Allowed) CheckSequence(*row->Allowed);
  row->Operation(*this);
}

void TInternal::DispatchSetter(TSlot setter, const TValue& value) {
  const TOverride* row = overrides_[SlotIndex(setter)];
  if (row != nullptr && row->Setter != nullptr) {
    // The handler has full charge of the value; neither the slot's check nor the store runs after
    // it.
    row->Setter(*this, value);
    return;
  }
  // A row's check replaces the slot's check and is not added to it, so an override can widen the
  // accepted range as well as narrow it.
  CheckValue(row != nullptr ? row->Check : SlotInfo(setter).Check, value);
  Store(setter, value);
}

void TInternal::Store(TSlot setter, const TValue& value) {
  kSetterStores[SlotIndex(setter)](*this, value);
}

// ---- Properties ----------------------------------------------------------------------------

#define QUILLON_DEFINE_SETTER_ReadOnly(Name, Type, Check)
#define QUILLON_DEFINE_SETTER_Virtual(Name, Type, Check)
// The check comes before the assignment, so a refused value leaves the shared bag as it was.
// Virtual rows expand to nothing here because their setters are generated in the class from the
// slot list.
#define QUILLON_DEFINE_SETTER_NonVirtual(Name, Type, Check)         \
  void TInternal::Set_##Name(QUILLON_PARAM_TYPE_##Type value) {     \
    const THostCall call(*this);                                    \
    CheckValue(Check, MakeValue<QUILLON_VALUE_TYPE_##Type>(value)); \
    Properties.Name = QUILLON_STORED_##Type(value);                 \
  }
#define QUILLON_DEFINE_SETTER(Name, Type, Target, Put, Check) \
  QUILLON_DEFINE_SETTER_##Put(Name, Type, Check)
QUILLON_DEVICE_PROPERTIES(QUILLON_DEFINE_SETTER)
#undef QUILLON_DEFINE_SETTER

TValue TInternal::GetProperty(std::size_t row) const {
  if (row >= kDevicePropertyCount) throw std::invalid_argument("no such property");
  return kPropertyGets[row](*this);
}

void TInternal::PutProperty(std::size_t row, const TValue& value) {
  if (row >= kDevicePropertyCount || kPropertyPuts[row] == nullptr)
    throw std::invalid_argument("the property cannot be set");
  RequireType(kDeviceProperties[row].Type, value, kDeviceProperties[row].Name);
  kPropertyPuts[row](*this, value);
}

AnsiString TInternal::ModuleVersionText() {
  AnsiString version;
  if (GetSelfVersion(version)) return version;
  return fiscal::WideToAnsi(u"получить не удалось");
}

// ---- Sequence and identification --------------------------------------------------------------

void TInternal::CheckNotBusy() const {
  // The flag covers a call still running, the state a sequence that stays open between calls;
  // either alone would miss the other.
  if (hostCallRunning_ || SequenceState != ssIdle) throw EErrorDrv(kResultWrongSequence);
}

void TInternal::CheckSequence(TSequenceSet allowed) {
  if (!allowed.Empty() && !allowed.Has(SequenceState)) throw EErrorDrv(kResultWrongSequence);
  if (!allowed.Has(NoIdentify) && (Properties.ModelCheck || IdentifyAgain)) {
    Identify();
    // Reached only when Identify returns; this also clears the flag for an override that does not
    // call the base method.
    IdentifyAgain = false;
  }
}

void TInternal::Identify() {
  IdentifyAgain = false;
  const auto model = static_cast<std::uint8_t>(Model & 0xFF);
  for (const TModelMetrics& row : ModelMetricsTable) {
    // The first matching row wins, so a row for one ROM version must stand before the general row
    // of its model: model 12 with version "2.6" gets 34 characters, with any other version 24.
    // Only the low byte of Model is compared.
    if (row.Model != model || (!row.ROMVersion.empty() && row.ROMVersion != ROMVersion)) continue;
    CharLineLength = row.CharLineLength;
    PixelLineLength = row.PixelLineLength;
    Resolution = row.Resolution;
    return;
  }
  // Metrics for a model without a row, such as the initial 255. The zero dot width makes
  // PictureLeftOffset refuse any picture of positive width.
  CharLineLength = 24;
  PixelLineLength = 0;
  Resolution = 0;
}

// ---- Exchange ------------------------------------------------------------------------------

void TInternal::Exchange(std::int32_t, bool, std::int32_t) { throw EErrorDrv(kResultUnsupported); }

TLocalServer& TInternal::Server() const {
  if (link_ != nullptr) return *link_;
  if (TLocalServer* link = LocalServer()) return *link;
  throw EErrorDrv(kResultModulesNotLoaded);
}

void TInternal::ServerExchange(ConstField payload, bool waitResponse, std::int32_t intProtocol,
                               std::span<const TTechSecretRange> secrets,
                               std::span<const TTechSecretRange> answerSecrets) {
  // Cleared before anything can fail, so a failed exchange cannot leave the previous reply to be
  // read as the new one.
  ReplyLength = 0;
  TLocalServer& link = Server();
  const auto executive = link.GetExecutive();
  std::vector<std::uint8_t> answer;
  executive->SERun(payload, answer, waitResponse, intProtocol, secrets, answerSecrets);
  // Raises the server object's failure before the answer is looked at; the answer reaches
  // ReplyBuffer only after this and the size check pass.
  link.CheckError();
  if (answer.size() > ReplyBuffer.size()) throw EErrorDrv(kResultBadDeviceData);
  std::copy(answer.begin(), answer.end(), ReplyBuffer.begin());
  ReplyLength = static_cast<std::int32_t>(answer.size());
}

std::span<std::uint8_t> TInternal::SendWithPrefix(std::size_t prefixLength, std::size_t length) {
  if (prefixLength > kSendPrefixSize || length > kSendBufferSize)
    throw std::out_of_range("a payload larger than the send buffer");
  // The view starts inside the reserved room, so prefix and command are contiguous without
  // copying: prefix 2 and length 5 give 7 bytes, the last 5 being the start of SendBuffer.
  return std::span(sendArea_).subspan(kSendPrefixSize - prefixLength, prefixLength + length);
}

ConstField TInternal::ReplyField(std::size_t offset, std::size_t count) const {
  const auto length = static_cast<std::size_t>(std::max<std::int32_t>(ReplyLength, 0));
  // Written as a subtraction so that a huge count cannot wrap around: with length 10 and offset 8,
  // count 3 exceeds the remaining 2 and is refused. Offset 10 with count 0 is allowed.
  if (offset > length || count > length - offset) throw EErrorDrv(kResultBadDeviceData);
  return ConstField(ReplyBuffer).subspan(offset, count);
}

std::uint8_t TInternal::ReplyByte(std::size_t index) const { return ReplyField(index, 1)[0]; }

std::int32_t TInternal::CheckedAccessPassword() const {
  if (AccessPassword < 0 || AccessPassword > kAccessPasswordMax)
    throw EErrorDrv(kResultInvalidValue, kParamAccessPassword);
  return AccessPassword;
}

void TInternal::RunCommand() {
  const THostCall call(*this);
  int count = 0;
  try {
    count = StreamTextToBytes(Properties.OutboundStream, Properties.StreamFormat, SendBuffer, 0);
  } catch (const fiscal::Exception&) {
    // A stream that does not decode is treated like an empty one, so both raise the same parameter
    // error before the server link is touched.
    count = 0;
  }
  if (count <= 0) throw EErrorDrv(kResultInvalidValue, kParamOutboundStream);

  const auto port = Server().GetPortConnect();
  try {
    // Inside the try block, so that a failure of the second setting also puts the first time-out
    // back.
    port->SetPCENQTimeout(Properties.ENQTimeout);
    port->SetPCACKTimeout(Properties.ACKTimeout);
    Exchange(count, true, 0);
  } catch (...) {
    // The failure that ended the command is the one to report; the link that
    // failed may not take the defaults either.
    try {
      port->PCSetDefault();
    } catch (...) {
    }
    throw;
  }
  // Restored before the reply is converted, so a conversion failure cannot leave the command's
  // time-outs on the port object.
  port->PCSetDefault();
  Properties.InboundStream = BytesToStreamText(ReplyField(0, static_cast<std::size_t>(ReplyLength)),
                                               Properties.StreamFormat);
}

// ---- Pictures --------------------------------------------------------------------------------

std::int32_t TInternal::PictureLeftOffset(std::int32_t width) const {
  // 64-bit arithmetic keeps extreme margins or widths from overflowing before the range check.
  const std::int64_t line = PixelLineLength;
  const std::int64_t margin = Properties.LeftMargin;
  std::int64_t offset = 0;
  switch (Properties.Alignment) {
    case 0:
      offset = margin;
      break;
    case 1:
      offset = (line - width - margin) / 2 + margin;
      break;
    case 2:
      // Aligned to the right edge; the margin plays no part.
      offset = line - width;
      break;
    default:
      offset = 0;
      break;
  }
  if (offset < 0 || offset + width > line) throw EErrorDrv(kResultInvalidValue, kParamLeftMargin);
  return static_cast<std::int32_t>(offset);
}

double TInternal::PictureScale() const {
  // Resolution 200 with AutoSize gives a base of about 208.3 per cent, and Scale 50 then halves it
  // to about 104.2.
  const double base = Properties.AutoSize ? Resolution * 100.0 / 96.0 : 100.0;
  return base * Properties.Scale / 100.0;
}

}  // namespace quillon
