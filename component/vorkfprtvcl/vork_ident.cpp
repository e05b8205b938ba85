// Identification of the register: the 'E' reply, the model it names, versions
// and capabilities.

#include <string_view>

#include "component/vorkfprtvcl/vork_models.h"
#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "platform/sysutils/scope_guard.h"

namespace vorkfprt {

namespace {

// Layout of the identification reply: four zero-terminated texts, each
// followed by a 0x00 separator.
constexpr int kIdentSize = 101;
struct IdentField {
  int Offset;
  int Size;
};
constexpr IdentField kSerialField{0, 7};
constexpr IdentField kModelField{8, 30};
constexpr IdentField kMakerField{39, 30};
constexpr IdentField kFirmwareField{70, 30};
// Each separator directly follows its field: the serial number takes bytes 0 to 6 and byte 7
// closes it, the firmware takes 70 to 99 and byte 100 ends the reply. A changed offset or size has
// to be matched here and in kIdentSize.
constexpr int kIdentSeparators[] = {7, 38, 69, 100};

// memTfSF keeps one password per operator from this build on.
constexpr int kMultiPasswordBuild = 0x800;

std::span<const std::uint8_t> FieldOf(const std::uint8_t (&reply)[kIdentSize], IdentField f) {
  return std::span<const std::uint8_t>(reply + f.Offset, static_cast<std::size_t>(f.Size));
}

// The text ends at the first 0x00 or at the full field width, so a completely filled field stays
// in bounds. The view points into the reply buffer and must not outlive it.
std::string_view TextOf(std::span<const std::uint8_t> field) {
  std::size_t n = 0;
  while (n < field.size() && field[n] != 0) ++n;
  return {reinterpret_cast<const char*>(field.data()), n};
}

}  // namespace

// The separators are checked before a caller cuts out fields, so a shifted reply is rejected
// before it can replace stored values.
void TVorkelFPrt::ReadIdentification(std::uint8_t (&reply)[kIdentSize]) {
  TransferIn('E', reply, kIdentSize);
  std::uint8_t separators[std::size(kIdentSeparators)];
  for (std::size_t i = 0; i < std::size(kIdentSeparators); ++i)
    separators[i] = reply[kIdentSeparators[i]];
  CheckSeparators(separators);
}

void TVorkelFPrt::StartConnection() {
  OpenPort();
  // A register that cannot be identified leaves the port closed.
  fiscal::ScopeGuard closeAgain([&] {
    // Runs on every exception until Dismiss, including a failed text decoding after the model has
    // been found.
    ChangeConnState(mcsNone);
    ClosePort(true);
  });
  multiPassword_ = false;
  ChangeConnState(mcsIdle);
  std::uint8_t reply[kIdentSize];
  ReadIdentification(reply);

  const auto firmware = FieldOf(reply, kFirmwareField);
  // The lookup compares raw bytes because the coding needed to decode the texts comes from the row
  // it finds.
  const TVorkModelRow* row = FindModelRow(FieldOf(reply, kModelField), firmware);
  if (!row) throw EVorkUnknownDevice();
  ecrModel_ = row->Model;
  codingType_ = row->Coding;
  ecrVersion_ = row->EcrVersion;
  ecrSubVersion_ = row->ParseTag.empty() ? 0 : ParseVersionSuffix(TextOf(firmware), row->ParseTag);
  generation_ = row->Generation;
  eklzSupported_ = row->EKLZSupported;
  // Depends on the model and build assigned just above; a failed identification leaves the flag
  // false.
  multiPassword_ = ecrModel_ == memTfSF && ecrSubVersion_ >= kMultiPasswordBuild;

  serialNumber_ = DecodeString(FieldOf(reply, kSerialField), codingType_);
  modelName_ = DecodeString(FieldOf(reply, kModelField), codingType_);
  manufacturer_ = DecodeString(FieldOf(reply, kMakerField), codingType_);
  firmwareVersion_ = DecodeString(firmware, codingType_);
  closeAgain.Dismiss();
}

// Refreshes only the four texts, using the coding chosen by StartConnection; model, version and
// generation are not matched again.
void TVorkelFPrt::QueryFirmwareInfo() {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    std::uint8_t reply[kIdentSize];
    ReadIdentification(reply);
    serialNumber_ = DecodeString(FieldOf(reply, kSerialField), codingType_);
    modelName_ = DecodeString(FieldOf(reply, kModelField), codingType_);
    manufacturer_ = DecodeString(FieldOf(reply, kMakerField), codingType_);
    firmwareVersion_ = DecodeString(FieldOf(reply, kFirmwareField), codingType_);
  });
}

void TVorkelFPrt::ResetIdentification() {
  ecrModel_ = memUnknown;
  ecrVersion_ = 0;
  ecrSubVersion_ = 0;
  multiPassword_ = false;
  codingType_ = mctGeneral;
  generation_ = 0;
  eklzSupported_ = false;
  protocol_ = mprUnknown;
}

// The build counts only when the version is equal. For 0x100 and 0x303, version 0x100 build 0x302
// fails, while version 0x101 passes with whatever build.
bool TVorkelFPrt::CheckVersion(TVorkEcrModel model, int version, int subVersion) const noexcept {
  return ecrModel_ == model &&
         (ecrVersion_ > version || (ecrVersion_ == version && ecrSubVersion_ >= subVersion));
}

// The builds that print the header ahead also answer the quick queries.
bool TVorkelFPrt::CapHeaderPrePrinting() const noexcept {
  // A negative value means that no build of this generation has the feature.
  const int build = Gen().QuickInfoFromBuild;
  return build >= 0 && ecrSubVersion_ >= build;
}
bool TVorkelFPrt::CapQuickInfoQuering() const noexcept { return CapHeaderPrePrinting(); }
bool TVorkelFPrt::CapDocInfoPreLoading() const noexcept { return CapHeaderPrePrinting(); }
bool TVorkelFPrt::CapEKLSupporting() const noexcept { return ecrModel_ == memTgFKZ; }
bool TVorkelFPrt::CapDocReprinting() const noexcept { return CheckVersion(memTcK, 0x100, 0x303); }

}  // namespace vorkfprt
