#include "tests/wizards/support/fake_wizard_driver.h"

#include <sstream>

namespace quillon::wizards::test {
namespace {

enum Id : DISPID {
  kResultCode = 1,
  kResultDescription,
  kValuePurpose,
  kGetValue,
  kValue,
  kSetValue,
  kCaptionPurpose,
  kGetCaption,
  kCaption,
  kSetCaption,
  kModel,
  kMode,
  kSetMode,
};

constexpr auto kGet = DISPATCH_PROPERTYGET;
constexpr auto kGetPut = DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT;
constexpr auto kMethod = DISPATCH_METHOD;

// clang-format off
constexpr DispatchMember kMembers[] = {
    {kResultCode, u"ResultCode", kGet, 0},
    {kResultDescription, u"ResultDescription", kGet, 0},
    {kValuePurpose, u"ValuePurpose", kGetPut, 0},
    {kGetValue, u"GetValue", kMethod, 0},
    {kValue, u"Value", kGetPut, 0},
    {kSetValue, u"SetValue", kMethod, 0},
    {kCaptionPurpose, u"CaptionPurpose", kGetPut, 0},
    {kGetCaption, u"GetCaption", kMethod, 0},
    {kCaption, u"Caption", kGetPut, 0},
    {kSetCaption, u"SetCaption", kMethod, 0},
    {kModel, u"Model", kGet, 0},
    {kMode, u"Mode", kGetPut, 0},
    {kSetMode, u"SetMode", kMethod, 0},
};
// clang-format on

const DispatchNames& Names() {
  static const DispatchNames names(kMembers);
  return names;
}

std::string Narrow(std::u16string_view s) { return fiscal::WideToUtf8(s); }

}  // namespace

Variant TFakeWizardDriver::Create(TFakeWizardDriver** object) {
  auto* fake = new TFakeWizardDriver;
  if (object != nullptr) *object = fake;
  return Variant::Dispatch(fake);
}

HRESULT TFakeWizardDriver::GetTypeInfoCount(std::uint32_t* count) noexcept {
  *count = 0;
  return S_OK;
}

HRESULT TFakeWizardDriver::GetTypeInfo(std::uint32_t, std::uint32_t, void**) noexcept {
  return E_NOTIMPL;
}

HRESULT TFakeWizardDriver::GetIDsOfNames(const char16_t* name, DISPID* id) noexcept {
  return Names().GetIDsOfNames(name, id);
}

int TFakeWizardDriver::PutPurpose(const std::map<int, int>& codes, const Variant* arg,
                                  int& purpose) {
  if (arg != nullptr) {
    const int wanted = arg->AsInteger();
    SetResult(Code(codes, wanted));
    if (resultCode == 0) purpose = wanted;
  }
  return purpose;
}

int TFakeWizardDriver::Code(const std::map<int, int>& codes, int purpose) const {
  const auto it = codes.find(purpose);
  return it == codes.end() ? 0 : it->second;
}

HRESULT TFakeWizardDriver::Invoke(DISPID id, std::uint16_t flags, Variant* args,
                                  std::uint32_t argCount, Variant* result,
                                  ExcepInfo* excepInfo) noexcept {
  try {
    const HRESULT checked = Names().CheckInvoke(id, flags, argCount);
    if (Failed(checked)) return checked;
    const std::u16string_view name = Names().ById(id)->name;
    const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
    if (id != kResultCode && id != kResultDescription) {
      std::ostringstream line;
      line << (put ? "put " : (flags & DISPATCH_METHOD) ? "" : "get ") << Narrow(name);
      if (put) line << ' ' << Narrow(args[0].AsString());
      log.push_back(line.str());
    }
    if (const auto fault = faults.find(std::u16string(name)); fault != faults.end()) {
      if (excepInfo != nullptr) {
        excepInfo->description = fault->second;
        excepInfo->scode = E_FAIL;
      }
      return DISP_E_EXCEPTION;
    }
    Variant answer;
    switch (id) {
      case kResultCode:
        answer = Variant::Int32(resultCode);
        break;
      case kResultDescription: {
        const auto it = descriptions.find(resultCode);
        answer = Variant::String(it != descriptions.end()
                                     ? it->second
                                     : fiscal::AsciiToWide("Error " + std::to_string(resultCode)));
        break;
      }
      case kValuePurpose:
        answer =
            Variant::Int32(PutPurpose(valuePurposeCodes, put ? &args[0] : nullptr, valuePurpose_));
        break;
      case kCaptionPurpose:
        answer = Variant::Int32(
            PutPurpose(captionPurposeCodes, put ? &args[0] : nullptr, captionPurpose_));
        break;
      case kValue:
        if (put) value_ = args[0].AsDouble();
        SetResult(0);
        answer = Variant::Double(value_);
        break;
      case kCaption:
        if (put) caption_ = args[0].AsString();
        SetResult(0);
        answer = Variant::String(caption_);
        break;
      case kGetValue:
      case kSetValue:
        answer =
            Variant::Int32(Transfer(valueCodes, valuePurpose_, values, value_, id == kSetValue));
        break;
      case kGetCaption:
      case kSetCaption:
        answer = Variant::Int32(
            Transfer(captionCodes, captionPurpose_, captions, caption_, id == kSetCaption));
        break;
      case kModel:
        answer = Variant::Int32(model);
        break;
      case kMode:
        if (put) mode_ = args[0].AsInteger();
        answer = Variant::Int32(mode_);
        break;
      case kSetMode:
        mode = mode_;
        SetResult(0);
        answer = Variant::Int32(0);
        break;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
    if (result != nullptr && !put) *result = std::move(answer);
    if (onCall && id != kResultCode && id != kResultDescription) onCall(log.back());
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace quillon::wizards::test
