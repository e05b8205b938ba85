// The parameter wizard launch over a scripted driver: which plug-in a register
// gets, the register's preparation and restoration, and what the user sees.
#include "driver/automation/wizard_launch.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "driver/common/qel_utils.h"
#include "platform/ui/ui_services.h"

namespace quillon {
namespace {

using fiscal::WideString;
using fiscal::WideToUtf8;
using fiscal::automation::ComObject;
using fiscal::automation::ComPtr;
using fiscal::automation::DISPATCH_METHOD;
using fiscal::automation::DISPATCH_PROPERTYPUT;
using fiscal::automation::DISPID;
using fiscal::automation::ExcepInfo;
using fiscal::automation::HRESULT;
using fiscal::automation::IDispatch;
using fiscal::automation::S_OK;
using fiscal::automation::Variant;
namespace mb = fiscal::mb;

// Rows are numbered from 1 here so that 0 can stand for no row. The cases show that the ROM text
// must match exactly, since a trailing space or a lower-case "a.0" finds nothing, and that model
// 17 gets row 1 even with an unknown or empty ROM version. For ROM "2.4", model 19 takes row 9
// while 5, 255 and -1 fall to row 10.
TEST(WizardModuleTableTest, RowSelection) {
  struct Case {
    std::u16string_view rom;
    std::int32_t model;
    int row;  // 1..12, 0: none
  };
  const Case cases[] = {
      {u"2.4", 19, 9},  {u"2.4", 5, 10}, {u"2.4", 255, 10}, {u"2.4", -1, 10}, {u"1.5", 17, 1},
      {u"9.9", 17, 1},  {u"", 17, 1},    {u"9.9", 5, 0},    {u"9.9", 255, 0}, {u"9.9", -1, 0},
      {u"a.0", 3, 0},   {u"A.0", 3, 11}, {u"A.1", 3, 12},   {u"2.6", 0, 7},   {u"2.1", 31, 5},
      {u"2.4 ", 19, 0}, {u"2.", 19, 0},  {u"17", 255, 0},   {u"2.3", 49, 8},  {u"1.8", -15, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(WideString(c.rom)) + " model " + std::to_string(c.model));
    const std::optional<std::size_t> row = SelectWizardRow(c.rom, c.model);
    // The zero-based index is shifted by one to match the table above: index 8 becomes row 9, and
    // an empty optional becomes 0.
    EXPECT_EQ(row ? static_cast<int>(*row) + 1 : 0, c.row);
  }
}

TEST(WizardModuleTableTest, ModelsOutsideTheSetRange) {
  // 49 = 17 + 32 and -15 = 17 - 32 would alias model 17 in a 32-bit set.
  const WizardModuleRow& first = WizardModuleTable[0];
  // The second row takes the same numbers that the first refuses, so a refusal comes from the
  // first row's own set of models and not from a general range check.
  for (std::int32_t model : {-1, -15, -32, 32, 49, 81, 255, 1 << 30}) {
    SCOPED_TRACE(model);
    EXPECT_FALSE(WizardRowTakesModel(first, model));
    EXPECT_TRUE(WizardRowTakesModel(WizardModuleTable[1], model));
  }
  // Without this positive case, a check that refused all models for the first row would pass the
  // loop.
  EXPECT_TRUE(WizardRowTakesModel(first, 17));
}

// The launch puts the folder and this name together into one path, so a slash in the name would
// let a table row point outside the folder.
TEST(WizardModuleTableTest, PluginFilesAreBaseNamesInTheFolder) {
  EXPECT_EQ(WizardPluginFile(WizardModuleTable[0]), "Vizpar1_0_M.so");
  EXPECT_EQ(WizardPluginFile(WizardModuleTable[9]), "Vizpar2_3.so");
  for (const WizardModuleRow& row : WizardModuleTable) {
    const std::string file = WizardPluginFile(row);
    EXPECT_EQ(file.find('/'), std::string::npos) << file;
    EXPECT_TRUE(file.ends_with(".so")) << file;
  }
}

// The driver as the launch sees it: properties answered from a map, every put
// and method call recorded; a method answers the code scripted for it.
class ScriptedDriver : public ComObject<IDispatch> {
 public:
  // A property missing from the map reads as the integer 0, so a test sets only the values that
  // matter to it.
  std::map<std::u16string, Variant> properties;
  std::map<std::u16string, std::int32_t> codes;  // method or put -> ResultCode
  // Puts are logged as "Name=value" and method calls as "Name()". Reads are not logged, so the
  // tests leave their number and order free.
  std::vector<std::string> log;

  HRESULT GetTypeInfoCount(std::uint32_t* count) noexcept override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(std::uint32_t, std::uint32_t, void**) noexcept override {
    return fiscal::automation::E_NOTIMPL;
  }
  // Any name is accepted. A new one is appended and its index becomes the ID, so the first name
  // gets 0 and the next new one 1. Entries are never removed, which keeps IDs already handed out
  // valid.
  HRESULT GetIDsOfNames(const char16_t* name, DISPID* id) noexcept override {
    for (std::size_t i = 0; i < names_.size(); ++i)
      if (names_[i] == name) return *id = static_cast<DISPID>(i), S_OK;
    names_.emplace_back(name);
    *id = static_cast<DISPID>(names_.size() - 1);
    return S_OK;
  }
  // The flags are compared as a whole, so a call that combines the method and get bits is answered
  // as a property read. An ID that GetIDsOfNames never gave out makes at() throw, which ends the
  // process because the method is noexcept.
  HRESULT Invoke(DISPID id, std::uint16_t flags, Variant* args, std::uint32_t count,
                 Variant* result, ExcepInfo*) noexcept override {
    const std::u16string& name = names_.at(static_cast<std::size_t>(id));
    const std::string text = WideToUtf8(name);
    if (flags == DISPATCH_PROPERTYPUT && count == 1) {
      log.push_back(text + "=" + WideToUtf8(args[0].AsString()));
      properties[name] = args[0];
      // A refusal is scripted through ResultCode, as Invoke itself still returns S_OK. The value
      // is stored even when the code is an error, and a later read leaves ResultCode alone.
      properties[u"ResultCode"] = Variant::Int32(CodeOf(name));
    } else if (flags == DISPATCH_METHOD) {
      log.push_back(text + "()");
      properties[u"ResultCode"] = Variant::Int32(CodeOf(name));
      if (result) *result = properties[u"ResultCode"];
    } else if (result) {
      auto found = properties.find(name);
      *result = found == properties.end() ? Variant::Int32(0) : found->second;
    }
    return S_OK;
  }

 private:
  std::int32_t CodeOf(const std::u16string& name) const {
    auto found = codes.find(name);
    return found == codes.end() ? 0 : found->second;
  }
  std::vector<std::u16string> names_;
};

// The defaults describe a register whose launch succeeds without a question: it is already in mode
// 4, has no open receipt or shift, and its ROM and model lead to Vizpar2_3.so. Each test changes
// only what it is about.
struct Register {
  const char16_t* rom = u"2.3";
  std::int32_t model = 5;
  std::int32_t mode = 4;
  std::int32_t checkState = 0;
  bool sessionOpened = false;
  std::map<std::u16string, std::int32_t> codes;
};

class WizardLaunchTest : public ::testing::Test {
 protected:
  WizardLaunchResult Launch(const Register& r, std::string folder = WIZARD_PLUGIN_DIR) {
    // Each launch gets a new driver, so its log and properties start empty. The UI script belongs
    // to the fixture and carries over, which is why the loops below clear it themselves.
    driver_ = ComPtr<ScriptedDriver>(new ScriptedDriver);
    driver_->properties[u"ROMVersion"] = Variant::String(r.rom);
    driver_->properties[u"Model"] = Variant::Int32(r.model);
    driver_->properties[u"Mode"] = Variant::Int32(r.mode);
    driver_->properties[u"CheckState"] = Variant::Int32(r.checkState);
    driver_->properties[u"SessionOpened"] = Variant::Bool(r.sessionOpened);
    // A recognisable text, so that a result message equal to it must have come from the driver and
    // not from the launch's own wording.
    driver_->properties[u"ResultDescription"] = Variant::String(u"description");
    driver_->codes = r.codes;
    WizardLaunchOptions options;
    options.folder = std::move(folder);
    return LaunchWizard(Variant::Dispatch(driver_.Get()), font_, options);
  }
  // Whether a plug-in of the test folder is still loaded in this process.
  static bool Loaded(const char* file) {
    // RTLD_NOLOAD yields a handle only if the library is already in the process. A successful call
    // still adds a reference, so it is closed again; otherwise the check itself would keep the
    // plug-in loaded.
    void* handle = dlopen((std::string(WIZARD_PLUGIN_DIR) + file).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
  }
  std::string Caption() { return WideToUtf8(driver_->properties[u"Caption"].AsString()); }
  // The calls after the plug-in was loaded: everything from LockKeyboard on.
  std::vector<std::string> Prepared() {
    const auto& log = driver_->log;
    for (std::size_t i = 0; i < log.size(); ++i)
      if (log[i] == "LockKeyboard()") return {log.begin() + static_cast<long>(i), log.end()};
    // An empty result means LockKeyboard was never called, which the failure tests use as proof
    // that preparation did not begin.
    return {};
  }
  std::vector<std::string> Tail(std::size_t n) {
    const auto& log = driver_->log;
    // Clamping to the log's size keeps the start iterator valid when fewer than n entries were
    // recorded.
    return {log.end() - static_cast<long>(std::min(n, log.size())), log.end()};
  }

  // Only the address matters: the test plug-ins compare the font with null and report the result.
  // It must never be dereferenced, because an int lies behind it.
  const QFont* const font_ = reinterpret_cast<const QFont*>(&fontStandIn_);
  int fontStandIn_ = 0;
  fiscal::ScriptedUiServices ui_{u"Title"};
  // Declared after ui_ because it refers to it, and so destroyed before it.
  fiscal::ScopedUiServices scoped_{ui_};
  ComPtr<ScriptedDriver> driver_;
};

const std::vector<std::string> kRestore = {"ResetMode()", "UnLockKeyboard()"};

TEST_F(WizardLaunchTest, ProgrammingModeAlreadySetShowsTheWizardWritable) {
  const WizardLaunchResult result = Launch({});
  EXPECT_TRUE(result.shown);
  EXPECT_EQ(WideToUtf8(result.message), "");
  EXPECT_TRUE(ui_.Requests().empty());
  const std::vector<std::string> expected = {
      "DeviceEnabled=True", "GetStatus()",     "LockKeyboard()", "Caption=shown readOnly=0 font=1",
      "ResetMode()",        "UnLockKeyboard()"};
  // The whole log is compared, which fixes the order: the plug-in's own put of Caption must fall
  // between locking the keyboard and the restoration.
  EXPECT_EQ(driver_->log, expected);
  EXPECT_FALSE(Loaded("Vizpar2_3.so"));
}

// In mode 1 the launch has to ask for a password first. The answer "29" must reach the driver
// before Mode=4 and SetMode.
TEST_F(WizardLaunchTest, PasswordAskedOutsideProgrammingMode) {
  ui_.QueueText(u"29");
  Register r;
  r.mode = 1;
  const WizardLaunchResult result = Launch(r);
  EXPECT_TRUE(result.shown);
  const auto requests = ui_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, fiscal::ScriptedUiServices::Kind::AskText);
  EXPECT_EQ(requests[0].text, u"Введите пароль системного\rадминистратора:");
  EXPECT_EQ(requests[0].caption, u"Квиллон");
  const std::vector<std::string> expected = {
      "LockKeyboard()", "Password=29",     "Mode=4", "SetMode()", "Caption=shown readOnly=0 font=1",
      "ResetMode()",    "UnLockKeyboard()"};
  EXPECT_EQ(Prepared(), expected);
}

// With a shift open, the launch reads a value and writes it back to learn whether settings can be
// changed. Code 0 opens the wizard writable, -3837 asks whether to go on read-only, and another
// refusal ends with the driver's description.
TEST_F(WizardLaunchTest, ShiftOpenProbe) {
  struct Case {
    const char* name;
    std::int32_t setValueCode;
    std::optional<int> answer;
    bool shown;
    std::string message;
    std::string caption;
  };
  const Case cases[] = {
      {"writable", 0, std::nullopt, true, "", "shown readOnly=0 font=1"},
      {"yes: read-only", -3837, mb::IDYES, true, "", "shown readOnly=1 font=1"},
      {"no: silent", -3837, mb::IDNO, false, "", ""},
      {"other refusal", -3, std::nullopt, false, "description", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_.Clear();
    if (c.answer) ui_.QueueButton(*c.answer);
    Register r;
    r.sessionOpened = true;
    r.codes[u"SetValue"] = c.setValueCode;
    const WizardLaunchResult result = Launch(r);
    EXPECT_EQ(result.shown, c.shown);
    EXPECT_EQ(WideToUtf8(result.message), c.message);
    EXPECT_EQ(Caption(), c.caption);
    const std::vector<std::string> probe = {"ValuePurpose=0", "GetValue()", "SetValue()"};
    const std::vector<std::string> prepared = Prepared();
    // The iterator arithmetic below needs at least four entries, so a shorter log has to stop the
    // test here.
    ASSERT_GE(prepared.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(prepared.begin() + 1, prepared.begin() + 4), probe);
    // The restoration is expected in all four cases, including those where no wizard appeared.
    EXPECT_EQ(Tail(2), kRestore);
    const auto requests = ui_.Requests();
    ASSERT_EQ(requests.size(), c.answer ? 1u : 0u);
    if (c.answer) {
      EXPECT_EQ(requests[0].text,
                u"Смена открыта! Параметры доступны только для чтения! Продолжить?");
      EXPECT_EQ(requests[0].caption, u"Title");
      // The mask keeps only the button set, leaving the icon and other flags free to change.
      EXPECT_EQ(requests[0].flags & mb::MB_TYPEMASK, mb::MB_YESNO);
    }
  }
}

// Failures before the plug-in is loaded must leave the register unprepared, while later ones must
// end with the restoration. A cancelled prompt gives no message, as the user already knows.
TEST_F(WizardLaunchTest, FailuresAndTheirMessages) {
  const std::string dir = WIZARD_PLUGIN_DIR;
  struct Case {
    const char* name;
    Register reg;
    const char16_t* password;  // the prompt's answer; null: cancelled
    std::string message;
    bool restored;  // ResetMode and UnLockKeyboard at the end
  };
  Register receipt;
  receipt.checkState = 1;
  Register cancelled;
  cancelled.mode = 2;
  Register refused;
  refused.mode = 2;
  refused.codes[u"SetMode"] = -19;
  Register noExport;
  noExport.rom = u"2.2";
  Register erring;
  erring.rom = u"A.0";
  Register missing;
  missing.rom = u"2.1";
  Register noRow;
  noRow.rom = u"9.9";
  Register disabled;
  disabled.codes[u"DeviceEnabled"] = -3;
  const Case cases[] = {
      {"receipt open", receipt, nullptr, "Открыт чек!", true},
      {"prompt cancelled", cancelled, nullptr, "", true},
      {"mode refused", refused, u"1", "description", true},
      {"no export", noExport, nullptr, "Модуль <" + dir + "Vizpar2_2.so> некорректный!", true},
      {"plug-in's own error", erring, nullptr, "", true},
      {"missing file", missing, nullptr, "Не найден модуль <" + dir + "Vizpar2_1.so>!", false},
      {"no row", noRow, nullptr,
       "Данная модель ККМ не поддерживается мастером настройки параметров оборудования. "
       "Обновите драйвер.",
       false},
      {"not enabled", disabled, nullptr, "description", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_.Clear();
    if (c.password) ui_.QueueText(c.password);
    const WizardLaunchResult result = Launch(c.reg);
    EXPECT_EQ(WideToUtf8(result.message), c.message);
    // A wizard that reports its own error still counts as shown and leaves the message empty, so
    // the user is not told twice.
    EXPECT_EQ(result.shown, std::string(c.name) == "plug-in's own error");
    EXPECT_EQ(ui_.PendingAnswers(), 0u);
    for (const char* file : {"Vizpar2_2.so", "VizparA_0.so"}) EXPECT_FALSE(Loaded(file)) << file;
    if (c.restored) {
      EXPECT_EQ(Tail(2), kRestore);
    } else {
      EXPECT_TRUE(Prepared().empty());
      // The empty Prepared() only proves that the keyboard was not locked; a stray ResetMode has
      // to be looked for separately.
      EXPECT_EQ(std::count(driver_->log.begin(), driver_->log.end(), "ResetMode()"), 0);
    }
  }
  // The driver here is that of the last case, which failed at DeviceEnabled, so no plug-in can
  // have put a Caption.
  EXPECT_EQ(Caption(), "");
}

// An empty folder option stands for the driver's own folder. A relative one is answered as a
// missing module, with the path as given.
TEST_F(WizardLaunchTest, PluginsComeOnlyFromTheDriversOwnFolderByAbsolutePath) {
  const std::string own = GetModulePath();
  // The closing slash matters because the file name is appended directly to the folder.
  ASSERT_TRUE(own.starts_with("/") && own.ends_with("/")) << own;
  struct Case {
    std::string folder;
    std::string message;
  };
  const Case cases[] = {
      {"", "Не найден модуль <" + own + "Vizpar2_3.so>!"},
      {"wizard_plugins/", "Не найден модуль <wizard_plugins/Vizpar2_3.so>!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const WizardLaunchResult result = Launch({}, c.folder);
    EXPECT_FALSE(result.shown);
    EXPECT_EQ(WideToUtf8(result.message), c.message);
    EXPECT_TRUE(Prepared().empty());
  }
}

}  // namespace
}  // namespace quillon
