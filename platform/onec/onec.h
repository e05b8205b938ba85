#pragma once
// The interfaces between a 1C:Enterprise 7.x host and an external component.
//
// The component implements IInitDone and ILanguageExtender; the host's
// connection object (an IDispatch handed to Init) answers the others. Member
// order is the hosts' order; results are S_OK, S_FALSE for "no such member"
// or a bad number, and a failure code otherwise. Strings are wide; an out
// string "none" is empty. Boolean out flags are 32-bit: -1 true, 0 false.

#include <cstdint>
#include <string>

#include "platform/automation/variant.h"

namespace fiscal::onec {

using automation::ComPtr;
using automation::ExcepInfo;
using automation::GUID;
using automation::HRESULT;
using automation::IDispatch;
using automation::IUnknown;
using automation::SafeArray;
using automation::Variant;

// A host's window. The host creates it and keeps it alive while components
// may use it; widget is the toolkit's window (a QWidget*), or null.
struct HostWindow {
  std::string moduleFileName;  // file of the program owning the window
  void* widget = nullptr;
};
using WindowHandle = HostWindow*;

struct Rect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

inline constexpr GUID IID_IInitDone = automation::Guid("{AB634001-F13D-11D0-A459-004095E1DAEA}");
inline constexpr GUID IID_IPropertyProfile =
    automation::Guid("{AB634002-F13D-11D0-A459-004095E1DAEA}");
inline constexpr GUID IID_ILanguageExtender =
    automation::Guid("{AB634003-F13D-11D0-A459-004095E1DAEA}");
inline constexpr GUID IID_IAsyncEvent = automation::Guid("{AB634004-F13D-11D0-A459-004095E1DAEA}");
inline constexpr GUID IID_IStatusLine = automation::Guid("{AB634005-F13D-11D0-A459-004095E1DAEA}");
inline constexpr GUID IID_IExtWndsSupport =
    automation::Guid("{EFE19EA0-09E4-11D2-A601-008048DA00DE}");
inline constexpr GUID IID_IErrorLog = automation::Guid("{3127CA40-446E-11CE-8135-00AA004BB851}");

struct IErrorLog : IUnknown {
  static constexpr GUID kIID = IID_IErrorLog;
  virtual HRESULT AddError(const char16_t* propName, const ExcepInfo* excepInfo) noexcept = 0;

 protected:
  ~IErrorLog() = default;
};

// The host's settings profile: the property-bag members, then RegisterProfileAs.
struct IPropertyProfile : IUnknown {
  static constexpr GUID kIID = IID_IPropertyProfile;
  virtual HRESULT Read(const char16_t* propName, Variant* value, IErrorLog* errorLog) noexcept = 0;
  virtual HRESULT Write(const char16_t* propName, Variant* value) noexcept = 0;
  virtual HRESULT RegisterProfileAs(const char16_t* profileName) noexcept = 0;

 protected:
  ~IPropertyProfile() = default;
};

struct IAsyncEvent : IUnknown {
  static constexpr GUID kIID = IID_IAsyncEvent;
  virtual HRESULT SetEventBufferDepth(std::int32_t depth) noexcept = 0;
  virtual HRESULT GetEventBufferDepth(std::int32_t* depth) noexcept = 0;
  virtual HRESULT ExternalEvent(const char16_t* source, const char16_t* message,
                                const char16_t* data) noexcept = 0;
  virtual HRESULT CleanBuffer() noexcept = 0;

 protected:
  ~IAsyncEvent() = default;
};

struct IStatusLine : IUnknown {
  static constexpr GUID kIID = IID_IStatusLine;
  virtual HRESULT SetStatusLine(const char16_t* text) noexcept = 0;
  virtual HRESULT ResetStatusLine() noexcept = 0;

 protected:
  ~IStatusLine() = default;
};

struct IExtWndsSupport : IUnknown {
  static constexpr GUID kIID = IID_IExtWndsSupport;
  virtual HRESULT GetAppMainFrame(WindowHandle* window) noexcept = 0;
  virtual HRESULT GetAppMDIFrame(WindowHandle* window) noexcept = 0;
  virtual HRESULT CreateAddInWindow(const char16_t* progId, const char16_t* windowName,
                                    std::int32_t style, std::int32_t exStyle, const Rect* rect,
                                    std::int32_t flags, WindowHandle* window,
                                    IDispatch** object) noexcept = 0;

 protected:
  ~IExtWndsSupport() = default;
};

struct IInitDone : IUnknown {
  static constexpr GUID kIID = IID_IInitDone;
  virtual HRESULT Init(IDispatch* connection) noexcept = 0;
  virtual HRESULT Done() noexcept = 0;
  virtual HRESULT GetInfo(SafeArray** info) noexcept = 0;

 protected:
  ~IInitDone() = default;
};

struct ILanguageExtender : IUnknown {
  static constexpr GUID kIID = IID_ILanguageExtender;
  virtual HRESULT RegisterExtensionAs(std::u16string* name) noexcept = 0;
  virtual HRESULT GetNProps(std::int32_t* count) noexcept = 0;
  virtual HRESULT FindProp(const char16_t* name, std::int32_t* number) noexcept = 0;
  virtual HRESULT GetPropName(std::int32_t number, std::int32_t alias,
                              std::u16string* name) noexcept = 0;
  virtual HRESULT GetPropVal(std::int32_t number, Variant* value) noexcept = 0;
  virtual HRESULT SetPropVal(std::int32_t number, Variant* value) noexcept = 0;
  virtual HRESULT IsPropReadable(std::int32_t number, std::int32_t* flag) noexcept = 0;
  virtual HRESULT IsPropWritable(std::int32_t number, std::int32_t* flag) noexcept = 0;
  virtual HRESULT GetNMethods(std::int32_t* count) noexcept = 0;
  virtual HRESULT FindMethod(const char16_t* name, std::int32_t* number) noexcept = 0;
  virtual HRESULT GetMethodName(std::int32_t number, std::int32_t alias,
                                std::u16string* name) noexcept = 0;
  virtual HRESULT GetNParams(std::int32_t number, std::int32_t* count) noexcept = 0;
  virtual HRESULT GetParamDefValue(std::int32_t number, std::int32_t paramNumber,
                                   Variant* value) noexcept = 0;
  virtual HRESULT HasRetVal(std::int32_t number, std::int32_t* flag) noexcept = 0;
  virtual HRESULT CallAsProc(std::int32_t number, SafeArray** params) noexcept = 0;
  virtual HRESULT CallAsFunc(std::int32_t number, Variant* result, SafeArray** params) noexcept = 0;

 protected:
  ~ILanguageExtender() = default;
};

// The component technology version a component reports in GetInfo.
constexpr std::int32_t kComponentVersion = 2000;

}  // namespace fiscal::onec
