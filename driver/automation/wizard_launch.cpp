/*
 * Runs a parameter wizard plug-in against the register, which is driven through late-bound
 * dispatch calls. LaunchWizard connects the device, picks a table row by ROM version and model and
 * loads the plug-in before PrepareDevice touches the keyboard or the mode, so a module that is not
 * found leaves both as they were. LateDriver and PrepareDevice end the launch early by throwing
 * LaunchFailure, which LaunchWizard turns into the message of its result. From the load on,
 * clean-up hangs on destructors, so their declaration order is part of the logic.
 */
#include "driver/automation/wizard_launch.h"

#include <dlfcn.h>

#include <utility>

#include "driver/common/qel_utils.h"
#include "platform/ui/ui_services.h"
#include "wizards/wizard_show.h"

namespace quillon {

using fiscal::WideString;
using fiscal::automation::DISPATCH_METHOD;
using fiscal::automation::DISPATCH_PROPERTYGET;
using fiscal::automation::DISPATCH_PROPERTYPUT;
using fiscal::automation::DISPID;
using fiscal::automation::IDispatch;
using fiscal::automation::Variant;

namespace {

// clang-format off
constexpr char16_t kNoRow[] = u"Данная модель ККМ не поддерживается мастером настройки параметров оборудования. Обновите драйвер.";
constexpr char16_t kNotFoundHead[] = u"Не найден модуль <";
constexpr char16_t kNotFoundTail[] = u">!";
constexpr char16_t kBadHead[] = u"Модуль <";
constexpr char16_t kBadTail[] = u"> некорректный!";
constexpr char16_t kReceiptOpen[] = u"Открыт чек!";
constexpr char16_t kPasswordPrompt[] = u"Введите пароль системного\rадминистратора:";
constexpr char16_t kPasswordCaption[] = u"Квиллон";
constexpr char16_t kReadOnlyQuestion[] = u"Смена открыта! Параметры доступны только для чтения! Продолжить?";
// clang-format on

constexpr std::int32_t kProgrammingMode = 4;
constexpr int kPasswordDigits = 8;
// The one failing code of the write probe that leads to the read-only question; other failures end
// the launch.
constexpr std::int32_t kShiftOpen = -3837;
// Counts as success both in CheckResult and in the write probe, so a register lacking a function
// can still go on.
constexpr std::int32_t kNotSupported = -12;

// A failure whose message goes to the page's result line; an empty message
// is the user's cancel, which shows nothing.
struct LaunchFailure {
  WideString message;
};

// Late-bound calls on the driver variant; every failure of the call itself
// ends the launch with the driver's description or the call's name.
class LateDriver {
 public:
  // The dispatch pointer is borrowed and never released here, so the variant has to outlive this
  // object.
  explicit LateDriver(const Variant& driver) : d_(driver.RawDispatch()) {
    if (d_ == nullptr) throw LaunchFailure{u"IDispatch"};
  }

  Variant Get(const char16_t* name) { return Invoke(name, DISPATCH_PROPERTYGET, nullptr, 0); }
  void Put(const char16_t* name, Variant value) { Invoke(name, DISPATCH_PROPERTYPUT, &value, 1); }
  void Call(const char16_t* name) { Invoke(name, DISPATCH_METHOD, nullptr, 0); }
  std::int32_t ResultCode() { return Get(u"ResultCode").AsInteger(); }
  // A failing ResultCode (other than 0 and "not supported") ends the launch
  // with the driver's ResultDescription.
  void CheckResult() {
    const std::int32_t code = ResultCode();
    if (code != 0 && code != kNotSupported) Fail();
  }
  // Works because reading ResultCode or ResultDescription leaves the result values alone. Another
  // member called between the failing call and this one would replace the description.
  [[noreturn]] void Fail() { throw LaunchFailure{Get(u"ResultDescription").AsString()}; }

 private:
  // S_OK says only that the call was delivered: a driver failure also comes back as S_OK and shows
  // up in ResultCode, which callers must check themselves.
  Variant Invoke(const char16_t* name, std::uint16_t flags, Variant* args, std::uint32_t count) {
    DISPID id = fiscal::automation::DISPID_UNKNOWN;
    Variant result;
    if (d_->GetIDsOfNames(name, &id) != fiscal::automation::S_OK ||
        d_->Invoke(id, flags, args, count, &result, nullptr) != fiscal::automation::S_OK)
      throw LaunchFailure{WideString(name)};
    return result;
  }

  IDispatch* d_;
};

// An empty optional means cancelled, which differs from an empty password. The digit limit applies
// only to the built-in question, not to the askPassword hook.
std::optional<WideString> AskPassword(const WizardLaunchOptions& options) {
  if (options.askPassword) return options.askPassword(kPasswordPrompt, kPasswordCaption);
  fiscal::TextQuestion question;
  question.caption = kPasswordCaption;
  question.prompt = kPasswordPrompt;
  question.maxDigits = kPasswordDigits;
  return fiscal::CurrentUiServices().AskText(question);
}

// Keyboard locked, programming mode entered; answers the read-only flag.
bool PrepareDevice(LateDriver& driver, const WizardLaunchOptions& options) {
  // A register without a keyboard lock still gets its wizard.
  driver.Call(u"LockKeyboard");
  // Checked before the mode is changed. The keyboard is already locked by now; the caller's
  // Restore unlocks it when this throws.
  if (driver.Get(u"CheckState").AsInteger() != 0) throw LaunchFailure{kReceiptOpen};
  // A register already in mode 4 is taken as it is, and no password is asked.
  if (driver.Get(u"Mode").AsInteger() != kProgrammingMode) {
    const std::optional<WideString> password = AskPassword(options);
    if (!password) throw LaunchFailure{};
    driver.Put(u"Password", Variant::String(*password));
    driver.Put(u"Mode", Variant::Int32(kProgrammingMode));
    driver.Call(u"SetMode");
    driver.CheckResult();
  }
  // With no session open the write probe is skipped and the wizard gets write access.
  if (!driver.Get(u"SessionOpened").AsBoolean()) return false;
  // Whether settings can be written: the first value written back unchanged.
  driver.Put(u"ValuePurpose", Variant::Int32(0));
  driver.Call(u"GetValue");
  std::int32_t code = driver.ResultCode();
  // SetValue runs only if there is a value to write back. If GetValue fails, its own code is
  // judged below instead. For example, GetValue 0 and then SetValue -3837 leads to the question,
  // while -12 from both means writable.
  if (code == 0 || code == kNotSupported) {
    driver.Call(u"SetValue");
    code = driver.ResultCode();
  }
  if (code == 0 || code == kNotSupported) return false;
  if (code != kShiftOpen) driver.Fail();
  fiscal::UiServices& ui = fiscal::CurrentUiServices();
  const int answer = ui.MessageBox(kReadOnlyQuestion, ui.ApplicationTitle(),
                                   fiscal::mb::MB_YESNO | fiscal::mb::MB_ICONQUESTION);
  if (answer != fiscal::mb::IDYES) throw LaunchFailure{};
  return true;
}

// Sole owner of a dlopen handle, which must not be null; a copy would close the same handle twice.
class LoadedPlugin {
 public:
  explicit LoadedPlugin(void* handle) : handle_(handle) {}
  ~LoadedPlugin() { dlclose(handle_); }
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;
  void* Handle() const { return handle_; }

 private:
  void* handle_;
};

}  // namespace

bool WizardRowTakesModel(const WizardModuleRow& row, std::int32_t model) {
  if (row.models == 0) return true;
  // The range test has to come before the shift, which is undefined for a negative count or one
  // above 31. Model 17 tests bit 0x20000.
  return model >= 0 && model <= 31 && (row.models & WizardModel(model)) != 0;
}

// Table order decides: "2.4" with model 19 stops at index 8, while "2.4" with model 5 passes it
// and takes index 9. Model 17 gets index 0 whatever its ROM version.
std::optional<std::size_t> SelectWizardRow(std::u16string_view romVersion, std::int32_t model) {
  for (std::size_t i = 0; i < WizardModuleTable.size(); ++i) {
    const WizardModuleRow& row = WizardModuleTable[i];
    if ((row.romVersion.empty() || row.romVersion == romVersion) && WizardRowTakesModel(row, model))
      return i;
  }
  return std::nullopt;
}

std::string WizardPluginFile(const WizardModuleRow& row) {
  std::string_view base = row.fileName;
  // Only the last extension is cut: "Vizpar2_4_A.dll" becomes "Vizpar2_4_A.so". A name without a
  // point is kept whole.
  if (const std::size_t dot = base.rfind('.'); dot != std::string_view::npos)
    base = base.substr(0, dot);
  return std::string(base) + ".so";
}

// Lets a caller walk the table and take each file once: index 1 answers false, indexes 2 and 3
// answer true because they name the same file. An index past the table answers false.
bool WizardModuleListedBefore(std::size_t row) {
  if (row >= WizardModuleTable.size()) return false;
  for (std::size_t i = 0; i < row; ++i)
    if (WizardModuleTable[i].fileName == WizardModuleTable[row].fileName) return true;
  return false;
}

WizardLaunchResult LaunchWizard(const Variant& driverVariant, const QFont* font,
                                const WizardLaunchOptions& options) {
  WizardLaunchResult result;
  try {
    LateDriver driver(driverVariant);
    // The connection stays enabled afterwards; the clean-up below resets only the mode and the
    // keyboard.
    driver.Put(u"DeviceEnabled", Variant::Bool(true));
    driver.CheckResult();
    driver.Call(u"GetStatus");
    driver.CheckResult();
    const std::optional<std::size_t> row =
        SelectWizardRow(driver.Get(u"ROMVersion").AsString(), driver.Get(u"Model").AsInteger());
    if (!row) throw LaunchFailure{kNoRow};
    const std::string folder = options.folder.empty() ? GetModulePath() : options.folder;
    const std::string path = folder + WizardPluginFile(WizardModuleTable[*row]);
    const WideString shownPath = fiscal::Utf8ToWide(path);
    // A path that is not absolute counts as not found, since dlopen would search the library
    // directories for a bare name. RTLD_NOW makes unresolved symbols fail here, before the
    // register is prepared.
    void* handle = path.front() == '/' ? dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (handle == nullptr) throw LaunchFailure{kNotFoundHead + shownPath + kNotFoundTail};
    {
      // The register is restored after the plug-in is freed, whatever happened.
      struct Restore {
        LateDriver& driver;
        // Each call has its own try, so a failing ResetMode does not keep the keyboard locked. A
        // LaunchFailure leaving this destructor would terminate the process.
        ~Restore() {
          try {
            driver.Call(u"ResetMode");
          } catch (const LaunchFailure&) {
          }
          try {
            driver.Call(u"UnLockKeyboard");
          } catch (const LaunchFailure&) {
          }
        }
      } restore{driver};
      LoadedPlugin plugin(handle);
      const bool readOnly = PrepareDevice(driver, options);
      auto show = reinterpret_cast<wizards::WizardShowFunction>(
          dlsym(plugin.Handle(), wizards::kWizardShowName));
      if (show == nullptr) throw LaunchFailure{kBadHead + shownPath + kBadTail};
      // The plug-in takes a mutable pointer, so it gets its own variant and the caller's stays
      // unchanged. Declared after the plug-in, the copy is destroyed before the module is
      // unloaded.
      Variant copy = driverVariant;
      show(readOnly, font, &copy);
    }
    // Reached only after the wizard returned and the block's clean-up ran; a throw anywhere above
    // leaves it false.
    result.shown = true;
  } catch (const LaunchFailure& failure) {
    result.message = failure.message;
  } catch (const std::exception& e) {
    result.message = fiscal::Utf8ToWide(e.what());
  }
  return result;
}

}  // namespace quillon
