#pragma once
// The register add-in "AddIn.VorkelFPrt1C": a 1C external component that owns
// one register driver and offers its members under English and Russian names.

#include <memory>
#include <string>
#include <vector>

#include "addin1c/zr_addin_object.h"
#include "component/vorkfprtvcl/vorkel_fprt.h"

namespace fiscal::addin1c {

inline constexpr GUID CLSID_VorkelFPrt1C =
    automation::Guid("{F652D667-83B3-4486-A19D-8171CE0EC139}");
inline constexpr GUID CLSID_VorkelFPrt1CPage =
    automation::Guid("{5319B480-28DA-4E37-9B06-EC2B257661BD}");
inline constexpr GUID LIBID_VorkFPrt1C = automation::Guid("{9894FB82-7AE4-4792-B0D9-EB297AB841C7}");
inline constexpr GUID IID_IVork1CInternal =
    automation::Guid("{C08A6CDF-BA77-4830-845B-05EF72E14152}");

using vorkfprt::TVorkelFPrt;

namespace VorkelFPrt1C {
// The driver of the add-in: its error text is kept on one line.
class TVorkelFPrtProxy : public TVorkelFPrt {
 public:
  TVorkelFPrtProxy() : TVorkelFPrt(nullptr) {}
  // Counts the failures the driver has recorded, so that a caller can tell
  // whether the stored error belongs to its own call.
  unsigned ErrorSerial() const noexcept { return errorSerial_; }

 protected:
  void SetError(int code, int codeEx, const WideString& msg) override;

 private:
  unsigned errorSerial_ = 0;
};
}  // namespace VorkelFPrt1C

// The connection settings as a plain interface (type library VorkFPrt1C).
struct IVork1CInternal : automation::IUnknown {
  static constexpr GUID kIID = IID_IVork1CInternal;
  virtual HRESULT get_PortNum(std::int32_t* value) noexcept = 0;
  virtual HRESULT put_PortNum(std::int32_t value) noexcept = 0;
  virtual HRESULT get_BaudRate(std::int32_t* value) noexcept = 0;
  virtual HRESULT put_BaudRate(std::int32_t value) noexcept = 0;
  virtual HRESULT get_Password(std::u16string* value) noexcept = 0;
  virtual HRESULT put_Password(const char16_t* value) noexcept = 0;
  virtual HRESULT get_InternalTimeout(std::int32_t* value) noexcept = 0;
  virtual HRESULT put_InternalTimeout(std::int32_t value) noexcept = 0;
  virtual HRESULT get_ExternalTimeout(std::int32_t* value) noexcept = 0;
  virtual HRESULT put_ExternalTimeout(std::int32_t value) noexcept = 0;
  virtual HRESULT get_ErrLogging(std::int16_t* value) noexcept = 0;
  virtual HRESULT put_ErrLogging(std::int16_t value) noexcept = 0;
  virtual HRESULT get_Active(std::int16_t* value) noexcept = 0;
  virtual HRESULT put_Active(std::int16_t value) noexcept = 0;

 protected:
  ~IVork1CInternal() = default;
};

class TVorkelFPrt1C;

// One row of the member tables: what the host sees and the handler behind it.
struct TVorkMethodRow {
  const char16_t* names;
  int paramCount;
  bool function;
  std::string codes;  // one per parameter: I B C D S, E enumeration, X ignored
  void (*call)(TVorkelFPrt1C& addin, const Variant& params, Variant* result);
};
struct TVorkPropertyRow {
  const char16_t* names;
  void (*get)(TVorkelFPrt1C& addin, Variant& value);
  void (*set)(TVorkelFPrt1C& addin, const Variant& value);  // null: read-only
};
const std::vector<TVorkMethodRow>& VorkMethodRows();
const std::vector<TVorkPropertyRow>& VorkPropertyRows();

class TVorkelFPrt1C : public TZrAddInObject {
 public:
  explicit TVorkelFPrt1C(const ComObjectFactory* factory);
  ~TVorkelFPrt1C() override;

  void Initialize() override;

  TVorkelFPrt& Driver() noexcept { return *driver_; }
  // Loads a logical device's settings into the driver (see the settings store).
  virtual bool LoadSettings(int deviceNumber);

 protected:
  void* FindInterface(const GUID& iid) noexcept override;

  int GetErrorCode(const std::exception* e) override;
  AnsiString GetErrorText(const std::exception* e) override;
  void DoInit() override;
  void DoDone() override;

  virtual void EnumPropertyPages(const TZrPropertyPages::TDefinePage& definePage);
  virtual void PrinterError();
  virtual void DisplayError();
  virtual void NoResponse() {}
  virtual void StatusUpdate() {}
  virtual void ConnStateUpdate() {}

 private:
  class TVork1CInternal;
  class PagesInterface;
  class DispatchInterface;

  void AskRetry();
  // Runs one member of the tables, remembering where the driver's error
  // record stood before it.
  template <class F>
  void RunMember(F&& body);

  unsigned callSerial_ = 0;

  std::unique_ptr<TVork1CInternal> internal_;
  std::unique_ptr<VorkelFPrt1C::TVorkelFPrtProxy> driver_;
  std::unique_ptr<TZrPropertyPages> pages_;
  std::unique_ptr<PagesInterface> pagesInterface_;
  std::unique_ptr<DispatchInterface> dispatch_;
};

// The add-in class's factory (registered by the module).
const ComObjectFactory& VorkelFPrt1CFactory();

}  // namespace fiscal::addin1c
