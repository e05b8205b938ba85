/*
 * Drives a Shtrih register: an operation builds its command in SendBuffer, and Exchange sends it,
 * repeats it or repairs the printing state where needed, and turns the register's error byte into
 * a driver code. Answers stay in ReplyBuffer until the next exchange, so what is needed from one
 * must be read before another command is sent. The mode is kept on the driver's side in DriverMode
 * and ModePassword, which decide the password CurrentPassword gives. The override table at the end
 * binds the driver's slots to these methods.
 */
#include "driver/protocols/shtrih.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "driver/common/qel_str_utils.h"
#include "driver/common/qel_utils.h"
#include "platform/ui/ui_services.h"

namespace quillon {
namespace {

// clang-format off
constexpr DeviceErrorRow kShtrihErrors[] = {
    {0x00, 0},
    {0x01, -3845},
    {0x02, -3845},
    {0x03, -3845},
    {0x04, -3845},
    {0x05, -3845},
    {0x06, -3845},
    {0x07, -3845},
    {0x08, -3845},
    {0x12, -3843},
    {0x13, -3892},
    {0x14, -3908},
    {0x15, -3837},
    {0x16, -3828},
    {0x17, -3847},
    {0x18, -3830},
    {0x19, -3853},
    {0x1A, -3844},
    {0x1B, -3852},
    {0x1C, -3845},
    {0x1D, -3845},
    {0x1E, -3844},
    {0x20, -3929},
    {0x21, -3929},
    {0x22, -3830},
    {0x26, -3835},
    {0x2C, -3828},
    {0x2D, -3832},
    {0x2E, -3800},
    {0x30, -3842},
    {0x32, -3866},
    {0x34, -17},
    {0x37, -12},
    {0x3A, -3927},
    {0x3B, -3927},
    {0x3C, -3837},
    {0x3D, -3828},
    {0x3E, -3927},
    {0x3F, -3927},
    {0x45, -3835},
    {0x46, -3810},
    {0x47, -3927},
    {0x48, -3819},
    {0x49, -10},
    {0x4A, -3802},
    {0x4B, -3930},
    {0x4C, -3927},
    {0x4D, -3896},
    {0x4E, -3822},
    {0x4F, -3825},
    {0x50, -3811},
    {0x51, -3927},
    {0x52, -3927},
    {0x53, -3927},
    {0x54, -3927},
    {0x55, -3801},
    {0x59, -3825},
    {0x5A, -3813},
    {0x5D, -3839},
    {0x5E, -10},
    {0x60, -3817},
    {0x61, -3805},
    {0x62, -3804},
    {0x63, -3815},
    {0x64, -3845},
    {0x65, -3832},
    {0x66, -3929},
    {0x67, -3845},
    {0x6B, -3807},
    {0x6C, -3807},
    {0x6F, -3800},
    {0x70, -3908},
    {0x71, -3909},
    {0x72, -16},
    {0x73, -16},
    {0x76, -3909},
    {0x77, -3909},
    {0x7E, -3895},
    {0x7F, -3819},
    {0x80, -3845},
    {0x81, -3845},
    {0x82, -3845},
    {0x83, -3845},
    {0x84, -3927},
    {0x85, -3927},
    {0x86, -3927},
    {0x87, -3927},
    {0x88, -3927},
    {0x89, -3927},
    {0x8A, -3927},
    {0x8B, -3927},
};
// clang-format on
static_assert(std::size(kShtrihErrors) == 91);

constexpr std::uint8_t kCmdStatus = 0x11;
constexpr std::uint8_t kCmdContinuePrinting = 0xB0;
constexpr std::uint8_t kCmdExitMode = 0x2B;
constexpr std::uint8_t kCmdDeviceType = 0xFC;
constexpr std::uint8_t kCmdResetSettings = 0x16;
constexpr std::uint8_t kCmdFiscalization = 0x65;
constexpr std::uint8_t kCmdReadCell = 0x1F;

// The last status field read is six bytes from offset 42, which ends exactly at 48; QueryStatus
// refuses a shorter answer, so reads within that length need no check of their own.
constexpr std::int32_t kStatusLength = 48;
constexpr std::int32_t kRetryPauseMs = 300;

// The probe by which SetMode has the register check the mode password.
constexpr std::uint8_t kModeProbes[] = {kCmdExitMode, 0x89, 0x63, 0x63, 0x1D, 0x64};

// The clock used unless SetClock gives another. It is monotonic, so a change of the system time
// does not stretch or cut a deadline; its values mean something only as differences.
class TSteadyClock final : public TShtrihClock {
 public:
  std::int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void Sleep(std::int32_t ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

// A register's answer that the driver translated itself.
[[noreturn]] void RaiseRegister(std::uint8_t deviceByte, std::int32_t code) {
  // A table of one row makes EErrorHard give `code` for this byte instead of the row in
  // kShtrihErrors: 0x72 stands for -16 there but can be raised from here as -3802.
  const DeviceErrorRow row{deviceByte, code};
  throw EErrorHard(std::span(&row, 1), deviceByte);
}

// Returns only for a byte whose row gives 0, which is 0x00, so callers go on after it only on
// success. Example: 0x4F raises -3825.
void RaiseMapped(std::uint8_t deviceByte) {
  const EErrorHard e(kShtrihErrors, deviceByte);
  if (e.Code() != 0) throw e;
}

// The commands for which SubModeRefusal answers -3801 in the three session modes.
bool IsReceiptCommand(std::uint8_t command) {
  return command == 0x84 || command == 0x85 || command == 0x88 || command == 0x89;
}

// What the register's mode says about a command refused in its sub-mode.
std::int32_t SubModeRefusal(std::uint8_t registerMode, std::uint8_t command, std::uint8_t error) {
  // Example: with a session open, a refused 0x85 gives -3801 and a refused 0x25 gives -3837.
  switch (registerMode) {
    case kShtrihSessionOpen:
      return IsReceiptCommand(command) ? -3801 : -3837;
    case kShtrihSessionOver24h:
      return IsReceiptCommand(command) ? -3801 : -3822;
    case kShtrihSessionClosed:
      return IsReceiptCommand(command) ? -3801 : -3828;
    case kShtrihFiscalBlocked:
      return -3842;
    case kShtrihDateToConfirm:
      return -3893;
    case kShtrihReceiptOpen:
      return -3802;
    case kShtrihPrinting:
      return -3811;
    default:
      // The mode explains nothing, so the byte's own row decides: -16 for both 0x72 and 0x73.
      return EErrorHard(kShtrihErrors, error).Code();
  }
}

// These two commands go out as a single byte, so there is no password at bytes 1 to 4 for Exchange
// to mark as secret.
bool CarriesPassword(std::uint8_t command) {
  return command != kCmdResetSettings && command != kCmdDeviceType;
}

// True for an empty field as well.
bool AllBytes(ConstField field, std::uint8_t value) {
  return std::all_of(field.begin(), field.end(), [&](std::uint8_t b) { return b == value; });
}

// A decimal text of digits only, as a number; nothing for an empty text,
// another character or a value above `maximum`.
std::optional<std::uint64_t> DecimalValue(const AnsiString& text, std::uint64_t maximum) {
  // Twenty digits are enough for the largest 64-bit value; the limit also counts leading zeros.
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so v never passes `maximum` or wraps. With maximum 4294967295 and
    // v 429496729, the digit 5 is accepted and 6 is refused. `maximum` must be at least 9, or the
    // subtraction could wrap.
    if (v > (maximum - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return v;
}

// Takes what ShtrihNumberText can give for a serial number: up to eight digits, or question marks
// only. An empty text passes; a mix such as "12?4" does not.
bool SerialNumberAccepted(const AnsiString& text) {
  if (text.size() > 8) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
         std::all_of(text.begin(), text.end(), [](char c) { return c == '?'; });
}

}  // namespace

// Shown by ResumePrinting: the paper has run out, insert paper and press OK.
const char16_t kShtrihPaperOutText[] = u"В ККМ кончилась бумага! Вставьте бумагу и нажмите ОК.";
const char16_t kShtrihPaperOutButton[] = u"ОК";

std::span<const DeviceErrorRow> ShtrihDeviceErrorMap() noexcept { return kShtrihErrors; }

// Reads a number stored low byte first and pads it with zeros: 39 30 00 00 with width 8 gives
// "00012345". A field of FF bytes becomes question marks; this is tested first, since it would
// otherwise be shown as a real number.
AnsiString ShtrihNumberText(ConstField field, int width) {
  if (AllBytes(field, 0xFF)) return AnsiString(static_cast<std::size_t>(width), '?');
  AnsiString text = BinLEToText(field);
  PadLeftTo(text, '0', width);
  return text;
}

// The range returned is in the answer, not the command: the value starts at byte 2, after the
// command echo and the error byte.
std::optional<TTechSecretRange> ShtrihAnswerSecrets(std::span<const std::uint8_t> command) {
  // 0x1F, password, table 2 (cashiers), row, field 1: a 4-byte password.
  if (command.size() >= 9 && command[0] == kCmdReadCell && command[5] == 2 && command[8] == 1)
    return TTechSecretRange{2, 4};
  return std::nullopt;
}

// Checks an amount against the decimals in use and gives it in hundredths, whatever the point
// position: 12 with position 0 gives 1200, 12.34 with position 2 gives 1234. The upper limit
// shrinks with the decimals, from 9999999999 to 99999999.99.
std::int64_t ShtrihMoney(double value, std::int32_t pointPosition, std::int32_t paramCode) {
  const std::int32_t decimals = std::clamp(pointPosition, 0, 2);
  double high = 9999999999.0;
  for (std::int32_t i = 0; i < decimals; ++i) high /= 10;
  if (!CheckFloatValue(value, 0, high, decimals)) throw EErrorDrv(kResultInvalidValue, paramCode);
  // Rounded, not truncated: 1.15 * 100 is slightly below 115 in binary floating point.
  return std::llround(value * 100);
}

// ---- Construction -------------------------------------------------------------------

TInternalShtrih::~TInternalShtrih() = default;

// The clock given is not owned and must stay alive while it is set; null goes back to the built-in
// one.
void TInternalShtrih::SetClock(TShtrihClock* clock) noexcept {
  clock_ = clock != nullptr ? clock : steady_.get();
}

void TInternalShtrih::Sleep(std::int32_t ms) { clock_->Sleep(ms); }
std::int64_t TInternalShtrih::NowMs() { return clock_->NowMs(); }

// ---- Passwords and commands ------------------------------------------------------------

std::uint32_t TInternalShtrih::AccessPasswordValue() const {
  return static_cast<std::uint32_t>(CheckedAccessPassword());
}

// An empty mode password counts as 0. The limit is the largest value that fits the command's four
// password bytes.
std::uint32_t TInternalShtrih::ModePasswordValue() const {
  if (ModePassword.empty()) return 0;
  const auto v = DecimalValue(ModePassword, 0xFFFFFFFFu);
  if (!v) throw EErrorDrv(kResultInvalidValue, kParamPassword);
  return static_cast<std::uint32_t>(*v);
}

// In mode 0 the access password applies, in any other mode the one accepted by DoSetMode. Methods
// that call AccessPasswordValue directly use the access password in every mode.
std::uint32_t TInternalShtrih::CurrentPassword() const {
  return DriverMode != 0 ? ModePasswordValue() : AccessPasswordValue();
}

// Fills bytes 0 to 4, the password low byte first: 30 gives 1E 00 00 00. Parameters start at byte
// 5, and the length handed to Exchange must count these five bytes.
void TInternalShtrih::PutCommand(std::uint8_t command, std::uint32_t password) {
  SendBuffer[0] = command;
  IntToBinLE(password, SendBuffer.subspan(1, 4));
}

void TInternalShtrih::RequireReply(std::size_t length) const {
  // A negative length is tested first, because the cast would turn it into a huge one that passes.
  if (ReplyLength < 0 || static_cast<std::size_t>(ReplyLength) < length)
    throw EErrorDrv(kResultBadDeviceData);
}

// For commands with nothing after the password. Exchange has already checked the echo and the
// error byte; minReply covers the data the caller reads afterwards.
void TInternalShtrih::Simple(std::uint8_t command, std::uint32_t password, std::size_t minReply) {
  PutCommand(command, password);
  Exchange(5, true, 0);
  RequireReply(minReply);
}

// Leaves the status answer in ReplyBuffer for RegisterMode and the ReplyByte and ReplyField reads
// of the caller.
void TInternalShtrih::QueryStatus(std::uint32_t password) {
  Simple(kCmdStatus, password, kStatusLength);
}

// Only meaningful while a status answer is in ReplyBuffer. The upper half of byte 15 is cut off;
// DoGetStatus takes the receipt kind from it.
std::uint8_t TInternalShtrih::RegisterMode() const { return ReplyByte(15) & 0x0F; }

// Sends a short command in the middle of another one's exchange. It builds its own payload, so
// SendBuffer keeps the interrupted command, and it calls ServerExchange directly, so it cannot
// start nested waits or repairs. A register error in its answer is raised at once. ReplyBuffer is
// overwritten.
void TInternalShtrih::SideCommand(std::uint8_t command) {
  std::array<std::uint8_t, 5> payload{command};
  IntToBinLE(AccessPasswordValue(), std::span(payload).subspan(1, 4));
  const TTechSecretRange secret{1, 4};
  ServerExchange(payload, true, 0, {&secret, 1});
  if (ReplyLength < 2 || ReplyBuffer[0] != command) throw EErrorDrv(kResultBadDeviceData);
  RaiseMapped(ReplyBuffer[1]);
}

// ---- Exchange ------------------------------------------------------------------------------

void TInternalShtrih::Exchange(std::int32_t length, bool waitResponse, std::int32_t intProtocol) {
  const auto payload = SendWithPrefix(0, static_cast<std::size_t>(length));
  const std::uint8_t command = payload.empty() ? 0 : payload[0];
  std::array<TTechSecretRange, 2> secrets{};
  std::size_t secretCount = 0;
  // Marks the password bytes as secret for ServerExchange. The size tests keep each range inside
  // the payload; the fiscalization command has a second four-byte secret right behind the first.
  if (payload.size() >= 5 && CarriesPassword(command)) secrets[secretCount++] = {1, 4};
  if (payload.size() >= 9 && command == kCmdFiscalization) secrets[secretCount++] = {5, 4};
  const std::optional<TTechSecretRange> answerSecret = ShtrihAnswerSecrets(payload);
  // The span points into answerSecret, which therefore has to live as long as the loop.
  const std::span<const TTechSecretRange> answerSecrets =
      answerSecret ? std::span(&*answerSecret, 1) : std::span<const TTechSecretRange>();

  // Set once for the whole exchange, so repeats and repairs do not extend the wait.
  const std::int64_t deadline = NowMs() + PrintWaitLimitMs;
  std::int32_t repairs = 0;
  for (;;) {
    ServerExchange(payload, waitResponse, intProtocol, std::span(secrets).first(secretCount),
                   answerSecrets);
    if (!waitResponse) return;
    // Byte 0 must echo the command and byte 1 is the error, so anything shorter than two bytes or
    // with another echo is not an answer to this command.
    if (ReplyLength < 2 || ReplyBuffer[0] != command) throw EErrorDrv(kResultBadDeviceData);
    const std::uint8_t error = ReplyBuffer[1];
    switch (error) {
      case 0x50:
        // Still printing: the same command is sent again after a pause until the deadline, then
        // 0x50 is raised as -3811.
        if (NowMs() >= deadline) RaiseMapped(error);
        Sleep(kRetryPauseMs);
        continue;
      case 0x58:
        // The register waits for the continue command, so it is given and the refused command sent
        // again. With a limit of 3, three repairs are made and the fourth 0x58 is raised; it has
        // no row in the table, so it becomes -199.
        if (++repairs > ContinueRepairLimit) RaiseMapped(error);
        SideCommand(kCmdContinuePrinting);
        continue;
      case 0x72:
      case 0x73: {
        // The byte alone does not say why the command was refused, so the register's mode is asked
        // for. `error` was copied earlier because this answer replaces the one in ReplyBuffer.
        SideCommand(kCmdStatus);
        // The mode is in byte 15, so sixteen bytes are needed.
        RequireReply(16);
        RaiseRegister(error, SubModeRefusal(ReplyBuffer[15] & 0x0F, command, error));
      }
      default:
        RaiseMapped(error);
        return;
    }
  }
}

// ---- Modes -------------------------------------------------------------------------------

void TInternalShtrih::CheckDeviceMode(TShtrihModes modes) const {
  // `modes` has one bit for each allowed driver mode. The bound is tested first, so ShtrihMode is
  // only called with 0 to 7.
  if (DriverMode > 7 || (modes & ShtrihMode(DriverMode)) == 0)
    throw EErrorDrv(kResultUnsupportedInMode);
}

// Asks for the status and refuses in the states the flags name. The tests run in order: with a
// receipt open, refuseReceipt gives -3802 before refuseSession could give -3837. The status answer
// stays in ReplyBuffer.
void TInternalShtrih::CheckModeConditions(bool refuseReceipt, bool refuseOver24h,
                                          bool refuseSession) {
  QueryStatus(AccessPasswordValue());
  const std::uint8_t mode = RegisterMode();
  if (refuseReceipt && mode == kShtrihReceiptOpen) throw EErrorDrv(-3802);
  if (refuseOver24h && mode == kShtrihSessionOver24h) throw EErrorDrv(-3822);
  if (refuseSession &&
      (mode == kShtrihSessionOpen || mode == kShtrihSessionOver24h || mode == kShtrihReceiptOpen))
    throw EErrorDrv(-3837);
}

namespace {
// The register refused the probe for a reason other than the password: the
// mode is entered all the same. A wrong password, a link failure or a
// failure of the driver's own go on.
bool ProbeErrorDropped(const EErrorDrv& e) {
  // -3825 is the code of the bytes 0x4F and 0x59. EErrorDrv that is not an EErrorHard, such as a
  // malformed answer, is not dropped either.
  return dynamic_cast<const EErrorHard*>(&e) != nullptr && e.Code() != -3825;
}
}  // namespace

// Enters a driver mode: the arguments are checked, then the register's state, then the password by
// a probe command, and only then is the mode stored. A failure at any step leaves the previous
// mode and its password in force.
void TInternalShtrih::DoSetMode() {
  const std::int32_t mode = Properties.Mode;
  // This bound also keeps the index into kModeProbes inside its six entries.
  if (mode < 0 || mode > 5) throw EErrorDrv(kResultInvalidValue, kParamMode);
  const AnsiString password = mode == 0 ? AnsiString() : Properties.Password;
  std::uint32_t probePassword = 0;
  if (mode == 0) {
    probePassword = AccessPasswordValue();
  } else {
    // Ten digits hold the largest four-byte value, 4294967295; a longer text is refused even if it
    // only has leading zeros.
    if (password.size() > 10) throw EErrorDrv(kResultInvalidValue, kParamPassword);
    const auto v =
        password.empty() ? std::optional<std::uint64_t>(0) : DecimalValue(password, 0xFFFFFFFFu);
    if (!v) throw EErrorDrv(kResultInvalidValue, kParamPassword);
    probePassword = static_cast<std::uint32_t>(*v);
  }
  // Mode 1 may be entered with a receipt open but not in a session over 24 hours; for the other
  // modes it is the reverse.
  CheckModeConditions(mode != 1, mode == 1, false);
  try {
    // Example: a probe refused with 0x4E (-3822) still enters the mode, while 0x4F (-3825) does
    // not.
    Simple(kModeProbes[mode], probePassword);
  } catch (const EErrorDrv& e) {
    if (!ProbeErrorDropped(e)) throw;
  }
  DriverMode = static_cast<std::uint8_t>(mode);
  ModePassword = mode == 0 ? AnsiString() : password;
}

// Back to mode 0, by the same rule as DoSetMode: a register error other than the password one does
// not prevent it. An open receipt raises -3802 before the command is sent.
void TInternalShtrih::DoResetMode() {
  CheckModeConditions(true, false, false);
  try {
    Simple(kCmdExitMode, AccessPasswordValue());
  } catch (const EErrorDrv& e) {
    if (!ProbeErrorDropped(e)) throw;
  }
  DriverMode = 0;
  ModePassword.clear();
}

// ---- Printing wait ------------------------------------------------------------------------

void TInternalShtrih::WaitForPrinting(std::int32_t intervalMs) {
  // Polls until sub-mode byte 16 says that printing is over. The pause comes first, so the
  // register gets one interval before the first query.
  std::int64_t deadline = NowMs() + PrintWaitLimitMs;
  for (;;) {
    Sleep(intervalMs);
    QueryStatus(AccessPasswordValue());
    const std::uint8_t subMode = ReplyByte(16);
    if (subMode == 0 || subMode == 1) return;
    // Printing has stopped and needs the user.
    if (subMode == 2 || subMode == 3) {
      ResumePrinting();
      // The time the user took must not count against the printing limit, so the wait starts anew.
      deadline = NowMs() + PrintWaitLimitMs;
      continue;
    }
    // Tested after the status was read, so a printing that has just finished is not reported as a
    // timeout.
    if (NowMs() >= deadline) throw EErrorDrv(-3811);
  }
}

// Asks the user for paper and sends the continue command until the register accepts it. A register
// error is shown and the question asked again; other exceptions pass to the caller, and declining
// raises the user-abort code, which is the user's way out of the loop.
void TInternalShtrih::ResumePrinting() {
  for (;;) {
    fiscal::WaitOptions options;
    options.description = kShtrihPaperOutText;
    options.buttonCaption = kShtrihPaperOutButton;
    if (!fiscal::CurrentUiServices().ShowWaitModal(options)) throw EErrorDrv(kResultUserAbort);
    try {
      Simple(kCmdContinuePrinting, AccessPasswordValue());
      return;
    } catch (const EErrorHard& e) {
      ErrorResult result;
      ErrorFromException(e, result);
      AppMessageBox(result.ResultDescription + "!", fiscal::mb::MB_ICONERROR);
    }
  }
}

// ---- Identification and status -------------------------------------------------------------

void TInternalShtrih::Identify() {
  // DoGetStatus goes on reading this answer after Identify returns, so no other exchange may be
  // added behind it.
  QueryStatus(CurrentPassword());
  Model = 18;
  // The two version bytes are characters, not numbers: 0x31 and 0x34 give "1.4".
  ROMVersion = AnsiString(1, static_cast<char>(ReplyByte(3))) + "." +
               AnsiString(1, static_cast<char>(ReplyByte(4)));
  const auto flags = static_cast<std::uint16_t>(BinLEToInt(ReplyField(13, 2)));
  // Bit 4 of the flag word chooses between two decimals and none, the two values
  // SetPointPositionValue accepts.
  PointPosition = (flags & 0x10) != 0 ? 2 : 0;
  LinkPortCode = 1;
  TInternal::Identify();
}

void TInternalShtrih::DoGetStatus() {
  Identify();
  TProperty& p = Properties;
  p.Operator = ReplyByte(2);
  p.LogicalNumber = ReplyByte(10);
  const auto number = static_cast<std::int32_t>(BinLEToInt(ReplyField(11, 2)));
  // The property is one above the number in the answer: 41 gives 42. 9999 starts over at 0.
  p.CheckNumber = number == 9999 ? 0 : number + 1;
  const auto flags = static_cast<std::uint16_t>(BinLEToInt(ReplyField(13, 2)));
  // A set bit gives -1, the all-ones form of true in a 16-bit COM boolean, not 1.
  const auto flag = [&](int bit) { return static_cast<WordBool>((flags >> bit) & 1 ? -1 : 0); };
  p.CheckPaperPresent = flag(1);
  p.ControlPaperPresent = flag(0);
  p.CoverOpened = flag(10);
  p.SlotNumber = ReplyByte(17);
  const DateValue date = BytesToDate(ReplyField(25, 3));
  const TimeValue time = BytesToTime(ReplyField(28, 3));
  p.Day = date.Day;
  p.Month = date.Month;
  p.Year = date.Year;
  p.Hour = time.Hour;
  p.Minute = time.Minute;
  p.Second = time.Second;
  p.SerialNumber = ShtrihNumberText(ReplyField(32, 4), 8);
  p.Session = static_cast<std::int32_t>(BinLEToInt(ReplyField(36, 2)));
  p.Fiscal = ReplyByte(40) > 0;
  p.INN = ShtrihNumberText(ReplyField(42, 6), 12);
  const std::uint8_t mode = RegisterMode();
  // Bits 4 and 5 of the mode byte: 0x28 has mode 8 and kind 2.
  const std::uint8_t kind = (ReplyByte(15) >> 4) & 0x03;
  p.SessionOpened =
      mode == kShtrihSessionOpen || mode == kShtrihSessionOver24h || mode == kShtrihReceiptOpen;
  p.PasswordEntered = DriverMode != 0;
  p.Mode = DriverMode;
  // Without an open receipt there is no sum to ask for, so the second exchange is left out.
  if (mode != kShtrihReceiptOpen) {
    p.CheckState = 0;
    p.Summ = 0;
    return;
  }
  p.CheckState = kind == 2 ? 2 : 1;
  try {
    // This answer overwrites the status in ReplyBuffer, so it comes after the last status field
    // was read. The sum takes bytes 3 to 7, hence at least eight bytes.
    Simple(0x89, CurrentPassword(), 8);
    p.Summ = BinLEToFloat(ReplyField(3, 5), 2);
  } catch (const EErrorHard& e) {
    // A refused password costs only the sum, which becomes 0; the rest of the status stands.
    if (e.Code() != -3825) throw;
    p.Summ = 0;
  }
}

void TInternalShtrih::DoGetDeviceMetrics() {
  // Sent as one byte without a password, so PutCommand is not used.
  SendBuffer[0] = kCmdDeviceType;
  Exchange(1, true, 0);
  RequireReply(8);
  TProperty& p = Properties;
  const std::uint8_t type = ReplyByte(2);
  const std::uint8_t subtype = ReplyByte(3);
  const std::uint8_t model = ReplyByte(6);
  // Given as UModel where the answer has no model known here.
  constexpr std::int32_t kAnyModel = 2147483647;
  switch (type) {
    // Example: type 0 with subtype 1 and model 0 gives UType 1, UMode 0x8000 and UModel 18.
    case 0:
      p.UType = 1;
      p.UMode = subtype == 0                   ? 0x1000
                : subtype == 1 || subtype == 2 ? 0x8000
                : subtype == 3                 ? 0x4000
                                               : 0;
      p.UModel = model == 0 ? 18 : model == 1 ? 2 : kAnyModel;
      break;
    case 1:
      p.UType = 2;
      p.UMode = 0x8000;
      p.UModel = subtype == 0 ? 1 : subtype == 1 ? 4 : 0;
      break;
    case 2:
      p.UType = 1;
      p.UMode = 0x800;
      p.UModel = kAnyModel;
      break;
    default:
      p.UType = p.UMode = p.UModel = 0;
      break;
  }
  p.UProtocolVersion = ReplyByte(4);
  p.UCodePage = ReplyByte(7);
  // RequireReply(8) above keeps this subtraction from wrapping; an answer of exactly eight bytes
  // leaves an empty field.
  p.UDescription = BytesToText(ReplyField(8, static_cast<std::size_t>(ReplyLength) - 8));
  // The version and build come from the status answer. It replaces the device-type answer, so the
  // fields of that one are read first.
  QueryStatus(AccessPasswordValue());
  p.UMajorVersion = ReplyByte(3);
  p.UMinorVersion = ReplyByte(4);
  p.UBuild = static_cast<std::int32_t>(BinLEToInt(ReplyField(5, 2)));
}

void TInternalShtrih::DoGetUnitVersion() {
  TProperty& p = Properties;
  if (p.UnitType < 0 || p.UnitType > 2) throw EErrorDrv(-3902);
  // Sent for unit type 0 as well, although nothing is taken from the answer then.
  QueryStatus(AccessPasswordValue());
  if (p.UnitType == 0) return;
  // Both version blocks have the same layout, two version bytes and a two-byte build: type 1 reads
  // bytes 3 to 6, type 2 bytes 18 to 21.
  const std::size_t at = p.UnitType == 1 ? 3 : 18;
  p.UMajorVersion = ReplyByte(at);
  p.UMinorVersion = ReplyByte(at + 1);
  p.UBuild = static_cast<std::int32_t>(BinLEToInt(ReplyField(at + 2, 2)));
  p.UCodePage = 0;
}

void TInternalShtrih::DoGetCurrentMode() {
  QueryStatus(AccessPasswordValue());
  TProperty& p = Properties;
  // The mode reported is the driver's own; the register's mode in the status answer is not used
  // here.
  p.Mode = DriverMode;
  p.AdvancedMode = 0;
  const std::uint8_t subMode = ReplyByte(16);
  // Sub-mode 3 is not counted as out of paper, though WaitForPrinting resumes printing from it as
  // from 2.
  p.OutOfPaper = subMode == 1 || subMode == 2;
  p.PrinterConnectionFailed = false;
  p.PrinterMechanismError = false;
}

// ---- Service commands ---------------------------------------------------------------------

void TInternalShtrih::DoBeep() { Simple(0x13, AccessPasswordValue()); }

// A command with one parameter byte after the password, six bytes in all.
void TInternalShtrih::ByteCommand(std::uint8_t command, std::uint8_t data) {
  PutCommand(command, AccessPasswordValue());
  SendBuffer[5] = data;
  Exchange(6, true, 0);
}

// Full and partial cut are one command and differ in the parameter: 0 for full, 1 for partial.
void TInternalShtrih::DoFullCut() { ByteCommand(0x25, 0); }
void TInternalShtrih::DoPartialCut() { ByteCommand(0x25, 1); }
void TInternalShtrih::DoOpenDrawer() { ByteCommand(0x28, 0); }

void TInternalShtrih::DoTestDevice() {
  const std::int32_t timeout = Properties.Timeout;
  // Checked before the cast to a byte, which would turn 256 into 0.
  if (timeout < 0 || timeout > 99) throw EErrorDrv(kResultInvalidValue, -36);
  ByteCommand(0x19, static_cast<std::uint8_t>(timeout));
}

void TInternalShtrih::DoInitSettings() { Simple(0x24, AccessPasswordValue()); }

void TInternalShtrih::DoResetSettings() {
  // One byte without a password, as CarriesPassword expects of this command.
  SendBuffer[0] = kCmdResetSettings;
  Exchange(1, true, 0);
}

void TInternalShtrih::DoSetTime() {
  const TProperty& p = Properties;
  PutCommand(0x21, AccessPasswordValue());
  // The time takes bytes 5 to 7, so the command is eight bytes long.
  TimeToBytes(p.Hour, p.Minute, p.Second, SendBuffer.subspan(5, 3));
  Exchange(8, true, 0);
}

void TInternalShtrih::DoSetDate() {
  const TProperty& p = Properties;
  const std::uint32_t password = AccessPasswordValue();
  QueryStatus(password);
  // Kept in a variable because the exchange below replaces the status answer. A register waiting
  // for its date to be confirmed gets 0x23, otherwise 0x22 sets the date.
  const bool confirm = RegisterMode() == kShtrihDateToConfirm;
  PutCommand(confirm ? 0x23 : 0x22, password);
  DateToBytes(p.Day, p.Month, p.Year, SendBuffer.subspan(5, 3));
  Exchange(8, true, 0);
  if (confirm) return;
  QueryStatus(password);
  // After 0x22 the register may want the date confirmed. That is reported as -3893, and the next
  // call finds this mode and sends 0x23.
  if (RegisterMode() == kShtrihDateToConfirm) throw EErrorDrv(-3893);
}

// The register takes 1 for two decimals and 0 for none.
void TInternalShtrih::DoSetPointPosition() { ByteCommand(0x20, PointPosition == 2 ? 1 : 0); }

// Changes only the driver's value; DoSetPointPosition sends it, and Identify replaces it by what
// the register reports.
void TInternalShtrih::SetPointPositionValue(std::int32_t value) {
  if (value != 0 && value != 2) throw EErrorDrv(kResultInvalidValue, -46);
  PointPosition = value;
}

// Stores the number in the property bag; nothing is sent here.
void TInternalShtrih::SetSerialNumberValue(const AnsiString& value) {
  if (!SerialNumberAccepted(value)) throw EErrorDrv(kResultInvalidValue, -32);
  Properties.SerialNumber = value;
}

// ---- The override table -------------------------------------------------------------------

namespace {
const TSequenceSet kIdle{ssIdle};
// Goes with InitSettings, ResetSettings, SetDate and SetTime.
const TSequenceSet kIdleNoIdentify{ssIdle, NoIdentify};
// Goes with CancelCheck, CloseCheck, Delivery, Payment and StornoPayment, the operations that list
// ssPayment besides ssIdle.
const TSequenceSet kIdlePayment{ssIdle, ssPayment};
}  // namespace

using S = TSlot;
using T = TInternalShtrih;
// clang-format off
const TOverride TInternalShtrih::kOverrides[] = {
    OverrideSetterCheck<S::Set_Quantity>(FloatRange(0, 9999999.999, 3, -7)),
    OverrideSetterCheck<S::Set_Barcode>(DigitText(2147483647, -41)),
    OverrideSetterCheck<S::Set_Department>(IntRange(0, 16, -8)),
    OverrideSetterCheck<S::Set_EndSession>(IntRange(0, 9999, -31)),
    OverrideSetterCheck<S::Set_Password>(DigitText(13, -19)),
    OverrideSetter<S::Set_PointPosition, &T::SetPointPositionValue>(),
    OverrideSetterCheck<S::Set_PrintPurpose>(IntRange(0, 3, -65)),
    OverrideSetterCheck<S::Set_ReportType>(IntRange(1, 7, -20)),
    OverrideSetter<S::Set_SerialNumber, &T::SetSerialNumberValue>(),
    OverrideSetterCheck<S::Set_Session>(IntRange(0, 9999, -30)),
    OverrideSetterCheck<S::Set_Timeout>(IntRange(0, 99, -36)),
    OverrideSetterCheck<S::Set_TypeClose>(IntRange(0, 3, -10)),
    OverrideOperation<S::Beep, &T::DoBeep>(kIdle),
    OverrideOperation<S::CancelCheck, &T::DoCancelCheck>(kIdlePayment),
    OverrideOperation<S::CashIncome, &T::DoCashIncome>(kIdle),
    OverrideOperation<S::CashOutcome, &T::DoCashOutcome>(kIdle),
    OverrideOperation<S::CloseCheck, &T::DoCloseCheck>(kIdlePayment),
    OverrideOperation<S::Delivery, &T::DoDelivery>(kIdlePayment),
    OverrideOperation<S::Fiscalization, &T::DoFiscalization>(kIdle),
    OverrideOperation<S::FullCut, &T::DoFullCut>(kIdle),
    OverrideOperation<S::GetCaption, &T::DoGetCaption>(kIdle),
    OverrideOperation<S::GetCurrentMode, &T::DoGetCurrentMode>(kIdle),
    OverrideOperationUnchecked<S::GetDeviceMetrics, &T::DoGetDeviceMetrics>(),
    OverrideOperation<S::GetLastSummary, &T::DoGetLastSummary>(kIdle),
    OverrideOperation<S::GetRange, &T::DoGetRange>(kIdle),
    OverrideOperation<S::GetSettings, &T::DoGetSettings>(kIdle),
    OverrideOperationUnchecked<S::GetStatus, &T::DoGetStatus>(),
    OverrideOperation<S::GetSumm, &T::DoGetSumm>(kIdle),
    OverrideOperation<S::GetValue, &T::DoGetValue>(kIdle),
    OverrideOperation<S::InitSettings, &T::DoInitSettings>(kIdleNoIdentify),
    OverrideOperation<S::OpenDrawer, &T::DoOpenDrawer>(kIdle),
    OverrideOperation<S::PartialCut, &T::DoPartialCut>(kIdle),
    OverrideOperation<S::PrintFooter, &T::DoPrintFooter>(kIdle),
    OverrideOperation<S::PrintHeader, &T::DoPrintHeader>(kIdle),
    OverrideOperation<S::PrintString, &T::DoPrintString>(kIdle),
    OverrideOperation<S::Registration, &T::DoRegistration>(kIdle),
    OverrideOperation<S::Report, &T::DoReport>(kIdle),
    OverrideOperation<S::ResetMode, &T::DoResetMode>(kIdle),
    OverrideOperation<S::ResetSettings, &T::DoResetSettings>(kIdleNoIdentify),
    OverrideOperation<S::ResetSummary, &T::DoResetSummary>(kIdle),
    OverrideOperation<S::Return, &T::DoReturn>(kIdle),
    OverrideOperation<S::SetCaption, &T::DoSetCaption>(kIdle),
    OverrideOperation<S::SetDate, &T::DoSetDate>(kIdleNoIdentify),
    OverrideOperation<S::SetMode, &T::DoSetMode>(kIdle),
    OverrideOperation<S::SetPointPosition, &T::DoSetPointPosition>(kIdle),
    OverrideOperation<S::SetSerialNumber, &T::DoSetSerialNumber>(kIdle),
    OverrideOperation<S::SetSettings, &T::DoSetSettings>(kIdle),
    OverrideOperation<S::SetTime, &T::DoSetTime>(kIdleNoIdentify),
    OverrideOperation<S::SetValue, &T::DoSetValue>(kIdle),
    OverrideOperation<S::Storno, &T::DoStorno>(kIdle),
    OverrideOperation<S::TestDevice, &T::DoTestDevice>(kIdle),
    OverrideOperation<S::PrintBarcode, &T::DoPrintBarcode>(kIdle),
    OverrideOperation<S::OpenCheck, &T::DoOpenCheck>(kIdle),
    OverrideOperation<S::Payment, &T::DoPayment>(kIdlePayment),
    OverrideOperation<S::StornoPayment, &T::DoStornoPayment>(kIdlePayment),
    OverrideOperation<S::GetUnitVersion, &T::DoGetUnitVersion>(kIdle),
};
// clang-format on

std::span<const TOverride> TInternalShtrih::Overrides() noexcept { return kOverrides; }

// clock_ takes its pointer from steady_, so steady_ must stay declared before clock_ in the class:
// members are initialized in the order of declaration.
TInternalShtrih::TInternalShtrih(TProperty& properties, TLocalServer* link)
    : TInternal(properties, kOverrides, link),
      steady_(std::make_unique<TSteadyClock>()),
      clock_(steady_.get()) {}

}  // namespace quillon
