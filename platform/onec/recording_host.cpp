/*
 * Answers host interface calls from in-memory state and keeps a trace of them. Calls that act on
 * the host add a line to one shared journal through Note, while errors, read keys, writes and
 * profile names also go into lists of their own. Read and Write share one value map, so a written
 * value is what later reads return. Queries for windows, buffer depth and type information leave
 * no journal line.
 */
#include "platform/onec/recording_host.h"

namespace fiscal::onec {

using automation::E_FAIL;
using automation::E_NOTIMPL;
using automation::E_POINTER;
using automation::S_OK;

namespace {
// A null pointer becomes an empty string, so optional text arguments can be journaled without a
// check at each call.
std::string Utf8(const char16_t* text) { return text ? WideToUtf8(text) : std::string(); }
}  // namespace

RecordingHost::RecordingHost() { mainWindow_.moduleFileName = "/opt/host/1cv7.exe"; }

// The omitted set is consulted before the base class, so an interface can be hidden although the
// object still implements it.
void* RecordingHost::FindInterface(const GUID& iid) noexcept {
  if (omitted_.count(iid)) return nullptr;
  return ComObject::FindInterface(iid);
}

// Swallows exceptions because the noexcept callers must not let one escape; the journal then lacks
// that line.
void RecordingHost::Note(std::string line) noexcept {
  try {
    journal_.push_back(std::move(line));
  } catch (...) {
  }
}

// Drops only what was recorded. Profile values, omitted interfaces, forced results and the event
// depth stay in force.
void RecordingHost::ClearRecords() {
  errors_.clear();
  journal_.clear();
  readKeys_.clear();
  writes_.clear();
  profiles_.clear();
}

void RecordingHost::SetProfileValue(const std::u16string& name, Variant value) {
  values_[name] = std::move(value);
}

HRESULT RecordingHost::GetTypeInfoCount(std::uint32_t* count) noexcept {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}
HRESULT RecordingHost::GetTypeInfo(std::uint32_t, std::uint32_t, void** info) noexcept {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}
HRESULT RecordingHost::GetIDsOfNames(const char16_t*, automation::DISPID* id) noexcept {
  if (id) *id = automation::DISPID_UNKNOWN;
  return automation::DISP_E_UNKNOWNNAME;
}
HRESULT RecordingHost::Invoke(automation::DISPID, std::uint16_t, Variant*, std::uint32_t, Variant*,
                              ExcepInfo*) noexcept {
  return automation::DISP_E_MEMBERNOTFOUND;
}

HRESULT RecordingHost::AddError(const char16_t* propName, const ExcepInfo* excepInfo) noexcept {
  if (!excepInfo) return E_POINTER;
  try {
    // A null property name is stored as an empty one, and the exception info is copied, so the
    // caller may reuse its own.
    errors_.push_back({propName ? propName : u"", *excepInfo});
    Note("AddError " + std::to_string(excepInfo->code) + " " + WideToUtf8(excepInfo->description));
    return S_OK;
  } catch (...) {
    return automation::E_OUTOFMEMORY;
  }
}

HRESULT RecordingHost::Read(const char16_t* propName, Variant* value, IErrorLog*) noexcept {
  if (!propName || !value) return E_POINTER;
  try {
    const std::u16string key = propName;
    // Recorded before the forced result is checked, so failing reads still show up.
    readKeys_.push_back(key);
    Note("Read " + WideToUtf8(key));
    if (automation::Failed(readResult_)) return readResult_;
    // For "PortNum:1" the colon is at 7, giving name "PortNum" and default text "1". Without a
    // colon the whole key is the name, and if nothing is stored under it, the caller's value stays
    // untouched and the result is still S_OK.
    const auto colon = key.find(u':');
    const std::u16string name = key.substr(0, colon);
    if (const auto it = values_.find(name); it != values_.end())
      *value = it->second;
    else if (colon != std::u16string::npos)
      *value = Variant::String(key.substr(colon + 1));
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT RecordingHost::Write(const char16_t* propName, Variant* value) noexcept {
  if (!propName || !value) return E_POINTER;
  try {
    Note("Write " + Utf8(propName) + "=" + automation::DescribeVariant(*value));
    // A forced failure leaves the journal line but changes neither the write list nor the stored
    // values.
    if (automation::Failed(writeResult_)) return writeResult_;
    writes_.emplace_back(propName, *value);
    // The map keeps the latest value per name, while the write list keeps repeats.
    values_[propName] = *value;
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT RecordingHost::RegisterProfileAs(const char16_t* profileName) noexcept {
  if (!profileName) return E_POINTER;
  try {
    profiles_.emplace_back(profileName);
    Note("RegisterProfileAs " + Utf8(profileName));
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT RecordingHost::SetEventBufferDepth(std::int32_t depth) noexcept {
  // Kept only for GetEventBufferDepth to return; ExternalEvent journals its event whatever the
  // depth.
  eventDepth_ = depth;
  Note("SetEventBufferDepth " + std::to_string(depth));
  return S_OK;
}
HRESULT RecordingHost::GetEventBufferDepth(std::int32_t* depth) noexcept {
  if (!depth) return E_POINTER;
  *depth = eventDepth_;
  return S_OK;
}
HRESULT RecordingHost::ExternalEvent(const char16_t* source, const char16_t* message,
                                     const char16_t* data) noexcept {
  Note("ExternalEvent " + Utf8(source) + " " + Utf8(message) + " " + Utf8(data));
  return S_OK;
}
HRESULT RecordingHost::CleanBuffer() noexcept {
  Note("CleanBuffer");
  return S_OK;
}

HRESULT RecordingHost::SetStatusLine(const char16_t* text) noexcept {
  Note("SetStatusLine " + Utf8(text));
  return S_OK;
}
HRESULT RecordingHost::ResetStatusLine() noexcept {
  Note("ResetStatusLine");
  return S_OK;
}

// Both frame queries return the same window, a member of this object, so the handle must not
// outlive the host.
HRESULT RecordingHost::GetAppMainFrame(WindowHandle* window) noexcept {
  if (!window) return E_POINTER;
  *window = &mainWindow_;
  return S_OK;
}
HRESULT RecordingHost::GetAppMDIFrame(WindowHandle* window) noexcept {
  if (!window) return E_POINTER;
  *window = &mainWindow_;
  return S_OK;
}
HRESULT RecordingHost::CreateAddInWindow(const char16_t*, const char16_t*, std::int32_t,
                                         std::int32_t, const Rect*, std::int32_t,
                                         WindowHandle* window, IDispatch** object) noexcept {
  // Outputs are cleared before refusing, so the caller is not left with stale pointers.
  if (window) *window = nullptr;
  if (object) *object = nullptr;
  return E_NOTIMPL;
}

}  // namespace fiscal::onec
