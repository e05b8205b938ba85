#pragma once
// A 1C host stand-in that records what components tell it: the connection
// object with the error log, profile, event sink, status line and windows.
//
// Profile reads answer a stored value, or else, as the host does for a value
// it has never stored, the default carried in the key after the first ':' as
// text. Tests may leave interfaces out and make profile calls fail.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/onec/onec.h"

namespace fiscal::onec {

struct RecordedError {
  std::u16string propName;
  ExcepInfo info;
};

class RecordingHost final
    : public automation::ComObject<IDispatch, IErrorLog, IPropertyProfile, IAsyncEvent, IStatusLine,
                                   IExtWndsSupport> {
 public:
  RecordingHost();

  // IDispatch of the connection object: no members of its own.
  HRESULT GetTypeInfoCount(std::uint32_t* count) noexcept override;
  HRESULT GetTypeInfo(std::uint32_t, std::uint32_t, void** info) noexcept override;
  HRESULT GetIDsOfNames(const char16_t* name, automation::DISPID* id) noexcept override;
  HRESULT Invoke(automation::DISPID id, std::uint16_t flags, Variant* args, std::uint32_t argCount,
                 Variant* result, ExcepInfo* excepInfo) noexcept override;

  HRESULT AddError(const char16_t* propName, const ExcepInfo* excepInfo) noexcept override;

  HRESULT Read(const char16_t* propName, Variant* value, IErrorLog* errorLog) noexcept override;
  HRESULT Write(const char16_t* propName, Variant* value) noexcept override;
  HRESULT RegisterProfileAs(const char16_t* profileName) noexcept override;

  HRESULT SetEventBufferDepth(std::int32_t depth) noexcept override;
  HRESULT GetEventBufferDepth(std::int32_t* depth) noexcept override;
  HRESULT ExternalEvent(const char16_t* source, const char16_t* message,
                        const char16_t* data) noexcept override;
  HRESULT CleanBuffer() noexcept override;

  HRESULT SetStatusLine(const char16_t* text) noexcept override;
  HRESULT ResetStatusLine() noexcept override;

  HRESULT GetAppMainFrame(WindowHandle* window) noexcept override;
  HRESULT GetAppMDIFrame(WindowHandle* window) noexcept override;
  HRESULT CreateAddInWindow(const char16_t* progId, const char16_t* windowName, std::int32_t style,
                            std::int32_t exStyle, const Rect* rect, std::int32_t flags,
                            WindowHandle* window, IDispatch** object) noexcept override;

  // Set-up.
  void OmitInterface(const GUID& iid) { omitted_.insert(iid); }
  void SetProfileValue(const std::u16string& name, Variant value);
  void FailReadsWith(HRESULT hr) { readResult_ = hr; }
  void FailWritesWith(HRESULT hr) { writeResult_ = hr; }
  HostWindow& MainWindow() noexcept { return mainWindow_; }

  // What the components did.
  const std::vector<RecordedError>& Errors() const noexcept { return errors_; }
  // Every call in order, for example "Read PortNum:1", "Write PortNum=1",
  // "RegisterProfileAs VorkelFPrt1C", "AddError 1006 text" (UTF-8).
  const std::vector<std::string>& Journal() const noexcept { return journal_; }
  // Keys as the component asked for them, in order.
  const std::vector<std::u16string>& ReadKeys() const noexcept { return readKeys_; }
  const std::vector<std::pair<std::u16string, Variant>>& Writes() const noexcept { return writes_; }
  const std::vector<std::u16string>& Profiles() const noexcept { return profiles_; }
  const std::map<std::u16string, Variant>& ProfileValues() const noexcept { return values_; }
  void ClearRecords();

 protected:
  void* FindInterface(const GUID& iid) noexcept override;

 private:
  void Note(std::string line) noexcept;

  std::set<GUID> omitted_;
  HRESULT readResult_ = automation::S_OK;
  HRESULT writeResult_ = automation::S_OK;
  HostWindow mainWindow_;
  std::int32_t eventDepth_ = 1;
  std::vector<RecordedError> errors_;
  std::vector<std::string> journal_;
  std::vector<std::u16string> readKeys_;
  std::vector<std::pair<std::u16string, Variant>> writes_;
  std::vector<std::u16string> profiles_;
  std::map<std::u16string, Variant> values_;
};

}  // namespace fiscal::onec
