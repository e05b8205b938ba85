/*
 * Imitates the driver's automation object in memory, so wizard pages can be run without a register
 * and their calls checked afterwards. A caller resolves a member name to an id and passes it to
 * Invoke, which checks and logs the call, applies any failure a test has set up, and then acts on
 * the fake's maps and fields. As with a real driver, work takes several calls: a property put
 * selects a purpose, cell or picture, and a later method moves data between the property buffers
 * and the stored tables. Calls that do work leave their outcome in resultCode, which ResultCode
 * and ResultDescription report.
 */
#include "tests/wizards/support/fake_wizard_driver.h"

#include <sstream>

#include "driver/common/data_codec.h"

namespace quillon::wizards::test {
namespace {

// Ids count up from 1 in this order. A new member needs an enumerator here, a row in kMembers, and
// a case in Invoke or InvokePicture.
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
  kStreamFormat,
  kShowProgress,
  kRecordType,
  kReportType,
  kPictureNumber,
  kInboundStream,
  kOutboundStream,
  kGetStatusPictureArray,
  kClearPictureArray,
  kBeginReport,
  kGetRecord,
  kEndReport,
  kBeginAdd,
  kSetRecord,
  kEndAdd,
  kClearOutput,
  kMode,
  kSetMode,
  kPrintHeader,
  kPrintFooter,
  kModel,
  kCount,
  kWidth,
  kHeight,
  kPictureState,
  kFileName,
  kLeftMargin,
  kAlignment,
  kPixelLineLength,
  kGetStatusPicture,
  kAddPictureFromFile,
  kDeleteLastPicture,
  kPrintPicture,
  kPrintString,
  kCharLineLength,
  kTable,
  kRow,
  kField,
  kFieldType,
  kGetSettings,
  kSetSettings,
};

// The driver's codes of the picture members.
constexpr int kInvalidValue = -6;
// Ends the reading of a picture: returned once its lines are used up, and also when no report is
// open.
constexpr int kNoMoreItems = -17;
// Picture numbers run from 1 to the number of stored pictures; this answers a number outside that
// range, or a delete when there are none.
constexpr int kBadPictureNumber = -3898;

// The access kinds matter for members such as Count and Width: InvokePicture serves them through a
// helper that would also store a put, so only their kGet row marks them as read-only.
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
    {kStreamFormat, u"StreamFormat", kGetPut, 0},
    {kShowProgress, u"ShowProgress", kGetPut, 0},
    {kRecordType, u"RecordType", kGetPut, 0},
    {kReportType, u"ReportType", kGetPut, 0},
    {kPictureNumber, u"PictureNumber", kGetPut, 0},
    {kInboundStream, u"InboundStream", kGet, 0},
    {kOutboundStream, u"OutboundStream", kGetPut, 0},
    {kGetStatusPictureArray, u"GetStatusPictureArray", kMethod, 0},
    {kClearPictureArray, u"ClearPictureArray", kMethod, 0},
    {kBeginReport, u"BeginReport", kMethod, 0},
    {kGetRecord, u"GetRecord", kMethod, 0},
    {kEndReport, u"EndReport", kMethod, 0},
    {kBeginAdd, u"BeginAdd", kMethod, 0},
    {kSetRecord, u"SetRecord", kMethod, 0},
    {kEndAdd, u"EndAdd", kMethod, 0},
    {kClearOutput, u"ClearOutput", kMethod, 0},
    {kMode, u"Mode", kGetPut, 0},
    {kSetMode, u"SetMode", kMethod, 0},
    {kPrintHeader, u"PrintHeader", kMethod, 0},
    {kPrintFooter, u"PrintFooter", kMethod, 0},
    {kModel, u"Model", kGet, 0},
    {kCount, u"Count", kGet, 0},
    {kWidth, u"Width", kGet, 0},
    {kHeight, u"Height", kGet, 0},
    {kPictureState, u"PictureState", kGet, 0},
    {kFileName, u"FileName", kGetPut, 0},
    {kLeftMargin, u"LeftMargin", kGetPut, 0},
    {kAlignment, u"Alignment", kGetPut, 0},
    {kPixelLineLength, u"PixelLineLength", kGet, 0},
    {kGetStatusPicture, u"GetStatusPicture", kMethod, 0},
    {kAddPictureFromFile, u"AddPictureFromFile", kMethod, 0},
    {kDeleteLastPicture, u"DeleteLastPicture", kMethod, 0},
    {kPrintPicture, u"PrintPicture", kMethod, 0},
    {kPrintString, u"PrintString", kMethod, 0},
    {kCharLineLength, u"CharLineLength", kGet, 0},
    {kTable, u"Table", kGetPut, 0},
    {kRow, u"Row", kGetPut, 0},
    {kField, u"Field", kGetPut, 0},
    {kFieldType, u"FieldType", kGetPut, 0},
    {kGetSettings, u"GetSettings", kMethod, 0},
    {kSetSettings, u"SetSettings", kMethod, 0},
};
// clang-format on

const DispatchNames& Names() {
  // Built on the first call and then shared by every fake, so the reference stays valid between
  // calls.
  static const DispatchNames names(kMembers);
  return names;
}

std::string Narrow(std::u16string_view s) { return fiscal::WideToUtf8(s); }

}  // namespace

// The pointer stored in *object is a plain copy for seeding and inspecting the fake; it does
// nothing to keep the object alive. Pass null if only the Variant is needed.
Variant TFakeWizardDriver::Create(TFakeWizardDriver** object) {
  auto* fake = new TFakeWizardDriver;
  if (object != nullptr) *object = fake;
  return Variant::Dispatch(fake);
}

// Reports no type information, so callers have to go through GetIDsOfNames.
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

// Serves both directions: a null arg is a get and leaves the result code alone. A put whose
// purpose has a nonzero code sets that code and keeps the old selection. With 36 selected and 120
// refused, the returned purpose is still 36, and a following transfer would work on 36.
int TFakeWizardDriver::PutPurpose(const std::map<int, int>& codes, const Variant* arg,
                                  int& purpose) {
  if (arg != nullptr) {
    const int wanted = arg->AsInteger();
    SetResult(Code(codes, wanted));
    if (resultCode == 0) purpose = wanted;
  }
  return purpose;
}

// A purpose without an entry succeeds, so tests list only the failures they want.
int TFakeWizardDriver::Code(const std::map<int, int>& codes, int purpose) const {
  const auto it = codes.find(purpose);
  return it == codes.end() ? 0 : it->second;
}

// The order of the stages matters: check, log, fault, action, result, callback. A call that fails
// the check is not logged, while one that meets a fault is logged but neither acts nor reaches
// onCall.
HRESULT TFakeWizardDriver::Invoke(DISPID id, std::uint16_t flags, Variant* args,
                                  std::uint32_t argCount, Variant* result,
                                  ExcepInfo* excepInfo) noexcept {
  try {
    const HRESULT checked = Names().CheckInvoke(id, flags, argCount);
    if (Failed(checked)) return checked;
    const std::u16string_view name = Names().ById(id)->name;
    const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
    // Reading the outcome is left out of the log, so a test compares only the calls that do work,
    // however often the caller asks for the result.
    if (id != kResultCode && id != kResultDescription) {
      std::ostringstream line;
      // Gives lines such as "put Mode 4", "get Mode" and, for a method, the bare "SetMode".
      line << (put ? "put " : (flags & DISPATCH_METHOD) ? "" : "get ") << Narrow(name);
      if (put) line << ' ' << Narrow(args[0].AsString());
      log.push_back(line.str());
    }
    // A fault is reported as an automation exception, unlike the driver's own codes: resultCode
    // keeps its earlier value, and the text goes to the caller's ExcepInfo if there is one.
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
        // Describes the latest result without resetting it. A code without a description gives,
        // for example, "Error -6".
        answer = Variant::String(it != descriptions.end()
                                     ? it->second
                                     : fiscal::AsciiToWide("Error " + std::to_string(resultCode)));
        break;
      }
      case kModel:
        answer = Variant::Int32(model);
        break;
      case kValuePurpose:
        answer =
            Variant::Int32(PutPurpose(valuePurposeCodes, put ? &args[0] : nullptr, valuePurpose_));
        break;
      case kCaptionPurpose:
        answer = Variant::Int32(
            PutPurpose(captionPurposeCodes, put ? &args[0] : nullptr, captionPurpose_));
        break;
      case kValue:
        // A put only fills the buffer; the values map changes when SetValue is called. Caption
        // works the same way with SetCaption.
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
        // An entry in setValueCodes replaces the one in valueCodes for writing only, so a test can
        // let a value be read but not written. Captions have a single map for both directions.
        answer = Variant::Int32(Transfer(
            id == kSetValue && setValueCodes.count(valuePurpose_) != 0 ? setValueCodes : valueCodes,
            valuePurpose_, values, value_, id == kSetValue));
        break;
      case kGetCaption:
      case kSetCaption:
        answer = Variant::Int32(
            Transfer(captionCodes, captionPurpose_, captions, caption_, id == kSetCaption));
        break;
      case kTable:
      case kRow:
      case kField:
      case kFieldType: {
        // The four properties differ only in the field they store to, so one reference serves them
        // all. Together they address the cell for the next GetSettings or SetSettings.
        int& property = id == kTable   ? table_
                        : id == kRow   ? row_
                        : id == kField ? field_
                                       : fieldType_;
        if (put) property = args[0].AsInteger();
        SetResult(0);
        answer = Variant::Int32(property);
        break;
      }
      case kGetSettings:
      case kSetSettings:
        answer = Variant::Int32(TransferField(id == kSetSettings));
        break;
      case kMode:
        if (put) modeWanted_ = args[0].AsInteger();
        // A get answers the mode in force, not the one last put: after putting Mode the old value
        // is still reported until SetMode succeeds.
        answer = Variant::Int32(put ? modeWanted_ : mode);
        break;
      case kSetMode:
        // The code is looked up by the wanted mode, so a test can refuse one mode and allow
        // others. A refusal leaves the current mode as it was.
        SetResult(Code(setModeCodes, modeWanted_));
        if (resultCode == 0) mode = modeWanted_;
        answer = Variant::Int32(resultCode);
        break;
      case kPrintHeader:
      case kPrintFooter: {
        const auto code = methodCodes.find(std::u16string(name));
        SetResult(code != methodCodes.end() ? code->second : 0);
        answer = Variant::Int32(resultCode);
        break;
      }
      default:
        // A nonzero method code is answered before InvokePicture runs, so the failing call has no
        // effect on pictures or printed lines. An entry of 0 lets the call through.
        if (const auto code = methodCodes.find(std::u16string(name));
            code != methodCodes.end() && code->second != 0) {
          SetResult(code->second);
          answer = Variant::Int32(resultCode);
        } else if (!InvokePicture(id, put, put ? &args[0] : nullptr, answer)) {
          return DISP_E_MEMBERNOTFOUND;
        }
        break;
    }
    // A put returns nothing to the caller, although its answer was computed above; a caller may
    // also pass null for a result it does not want.
    if (result != nullptr && !put) *result = std::move(answer);
    // Runs after the action, so the callback sees the new state and may change it before the
    // caller goes on.
    if (onCall && id != kResultCode && id != kResultDescription) onCall(log.back());
    return S_OK;
  } catch (...) {
    // Invoke is noexcept, so an exception leaving it would end the program. This also covers a
    // failed conversion of an argument and an exception from onCall.
    return E_FAIL;
  }
}

// Moves one cell between fields and the same caption buffer that the Caption property uses. A
// nonzero code returns before anything is changed.
int TFakeWizardDriver::TransferField(bool write) {
  const FieldKey key{table_, row_, field_};
  const auto own = setFieldCodes.find(key);
  // For a write, an entry in setFieldCodes comes first, even one of 0, which lets the write
  // through where fieldCodes would refuse it. Next comes fieldCodes, for both directions.
  if (write && own != setFieldCodes.end()) {
    SetResult(own->second);
  } else if (const auto code = fieldCodes.find(key); code != fieldCodes.end()) {
    SetResult(code->second);
  } else {
    // Only a read needs the cell to exist; a write creates it.
    SetResult(!write && fields.count(key) == 0 ? missingCode : 0);
  }
  if (resultCode != 0) return resultCode;
  // Records the type the caller had set, on reads as well as writes, so a test can check it for
  // either.
  fieldTypes[key] = fieldType_;
  if (write)
    fields[key] = caption_;
  else
    caption_ = fields[key];
  return 0;
}

// Handles the ids Invoke has no case of its own for and returns false for one it does not know.
// True means handled, not successful: failures are in answer and resultCode. arg is non-null only
// for a put.
bool TFakeWizardDriver::InvokePicture(DISPID id, bool put, const Variant* arg, Variant& answer) {
  // A property: the stored value after a put; a method: its result.
  const auto property = [&](int& field) {
    if (put) field = arg->AsInteger();
    SetResult(0);
    answer = Variant::Int32(field);
  };
  const auto method = [&](int code) {
    SetResult(code);
    answer = Variant::Int32(code);
  };
  switch (id) {
    case kStreamFormat:
      // Formats 0 to 6 are accepted. Putting 7 sets kInvalidValue and keeps the previous format,
      // which is also the answer.
      if (put && (arg->AsInteger() < 0 || arg->AsInteger() > 6)) {
        SetResult(kInvalidValue);
        answer = Variant::Int32(streamFormat);
        return true;
      }
      property(streamFormat);
      return true;
    case kShowProgress:
      if (put) showProgress = arg->AsBoolean();
      SetResult(0);
      answer = Variant::Bool(showProgress);
      return true;
    case kRecordType:
      property(recordType);
      return true;
    case kReportType:
      property(reportType);
      return true;
    case kPictureNumber:
      property(pictureNumber);
      return true;
    case kInboundStream:
      SetResult(0);
      answer = Variant::String(inboundStream_);
      return true;
    case kOutboundStream:
      if (put) outboundStream_ = arg->AsString();
      SetResult(0);
      answer = Variant::String(outboundStream_);
      return true;
    case kGetStatusPictureArray:
      // The number of pictures is handed back through PictureNumber, so the call replaces whatever
      // picture was selected before.
      pictureNumber = static_cast<int>(pictures.size());
      method(0);
      return true;
    case kClearPictureArray:
      // PictureNumber is not reset, so a status or report request with the old number then gives
      // kBadPictureNumber.
      pictures.clear();
      method(0);
      return true;
    case kBeginReport:
      method(BeginReport());
      return true;
    case kGetRecord:
      method(GetRecord());
      return true;
    case kEndReport:
      report_.reset();
      method(0);
      return true;
    case kBeginAdd:
      // Starting again discards the lines of an add that was never ended. Other record types are
      // refused and leave it untouched.
      if (recordType == 3) adding_.emplace();
      method(recordType == 3 ? 0 : kInvalidValue);
      return true;
    case kSetRecord:
      method(SetRecord());
      return true;
    case kEndAdd:
      method(EndAdd());
      return true;
    case kClearOutput:
      // Drops an open report and an unfinished picture alike; lines already given to SetRecord are
      // lost, but stored pictures stay.
      report_.reset();
      adding_.reset();
      method(0);
      return true;
    case kCount:
      property(freeBytes);
      return true;
    case kWidth:
      property(width);
      return true;
    case kHeight:
      property(height);
      return true;
    case kPictureState:
      property(pictureState);
      return true;
    case kLeftMargin:
      property(leftMargin);
      return true;
    case kAlignment:
      property(alignment);
      return true;
    case kPixelLineLength:
      property(pixelLineLength);
      return true;
    case kFileName:
      if (put) fileName = arg->AsString();
      SetResult(0);
      answer = Variant::String(fileName);
      return true;
    case kGetStatusPicture:
      // The test for less than 1 comes first, so a negative number is never cast to a huge
      // unsigned one.
      if (pictureNumber < 1 || static_cast<std::size_t>(pictureNumber) > pictures.size()) {
        method(kBadPictureNumber);
        return true;
      }
      height = static_cast<int>(pictures[static_cast<std::size_t>(pictureNumber) - 1].size());
      // Width is taken from the first line at eight pixels a byte, so 3 bytes give 24. A picture
      // without lines has no first line to index, hence the check for zero height.
      width = height == 0
                  ? 0
                  : 8 * static_cast<int>(
                            pictures[static_cast<std::size_t>(pictureNumber) - 1][0].size());
      method(0);
      return true;
    case kAddPictureFromFile:
      // No file is opened: the picture comes from pictureInFile whatever FileName says. The new
      // picture becomes the selected one.
      pictures.push_back(pictureInFile);
      pictureNumber = static_cast<int>(pictures.size());
      method(0);
      return true;
    case kDeleteLastPicture:
      if (pictures.empty()) {
        method(kBadPictureNumber);
        return true;
      }
      pictures.pop_back();
      method(0);
      return true;
    case kPrintPicture:
      // Keeps the settings as they are at the time of the call, without checking that the number
      // belongs to a stored picture.
      printed.push_back({pictureNumber, leftMargin, alignment});
      method(0);
      return true;
    case kPrintString:
      // The line printed is whatever the caption buffer holds, so a GetCaption or GetSettings in
      // between would replace the text.
      printedLines.push_back(caption_);
      method(0);
      return true;
    case kCharLineLength:
      property(charLineLength);
      return true;
    default:
      return false;
  }
}

int TFakeWizardDriver::BeginReport() {
  if (reportType != 21) return kInvalidValue;
  if (pictureNumber < 1 || static_cast<std::size_t>(pictureNumber) > pictures.size())
    return kBadPictureNumber;
  // The report works on its own copy, so clearing or deleting pictures while it is open does not
  // disturb the lines still to be read.
  report_ = pictures[static_cast<std::size_t>(pictureNumber) - 1];
  reportLine_ = 0;
  return 0;
}

int TFakeWizardDriver::GetRecord() {
  // A picture of three lines gives three records, and the fourth call returns kNoMoreItems, as do
  // later ones. InboundStream then still holds the last line.
  if (!report_ || reportLine_ >= report_->size()) return kNoMoreItems;
  inboundStream_ =
      fiscal::AnsiToWide(quillon::BytesToStreamText((*report_)[reportLine_++], streamFormat));
  return 0;
}

int TFakeWizardDriver::SetRecord() {
  if (!adding_) return kInvalidValue;
  const fiscal::AnsiString text = fiscal::WideToAnsi(outboundStream_);
  // One byte more than the text, so the buffer is not empty even for an empty text. It is cut to
  // the decoded length below.
  std::vector<std::uint8_t> line(text.size() + 1);
  try {
    // The decoding fills line before resize is entered, since arguments are evaluated first; the
    // returned count then becomes the line's length.
    line.resize(static_cast<std::size_t>(quillon::StreamTextToBytes(text, streamFormat, line, 0)));
  } catch (...) {
    return kInvalidValue;
  }
  // A line without bytes is refused, so a line added this way has a width of at least 8.
  if (line.empty()) return kInvalidValue;
  adding_->push_back(std::move(line));
  return 0;
}

int TFakeWizardDriver::EndAdd() {
  if (!adding_) return kInvalidValue;
  // Ending straight after BeginAdd stores a picture with no lines. The reset that follows is
  // needed because a moved-from optional still counts as holding a value, and SetRecord would go
  // on accepting lines.
  pictures.push_back(std::move(*adding_));
  adding_.reset();
  pictureNumber = static_cast<int>(pictures.size());
  return 0;
}

}  // namespace quillon::wizards::test
