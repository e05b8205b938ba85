#pragma once
// A driver dispatch object for the wizards' tests: it answers by name (any
// case) the members the wizards call, keeps values and captions by purpose
// and a store of pictures, gives a result code per purpose or per method, can
// fail chosen calls and logs them all.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/automation/dispatch_table.h"
#include "platform/automation/unknown.h"

namespace quillon::wizards::test {

using namespace fiscal::automation;

class TFakeWizardDriver final : public ComObject<IDispatch> {
 public:
  // A new object with one reference, held by the variant.
  static Variant Create(TFakeWizardDriver** object);

  // What the settings hold.
  std::map<int, double> values;
  std::map<int, fiscal::WideString> captions;
  // Result of GetValue/SetValue (and the caption pair) for a purpose; 0 when
  // not listed.
  std::map<int, int> valueCodes;
  // SetValue's own result for a purpose, where it differs from GetValue's.
  std::map<int, int> setValueCodes;
  std::map<int, int> captionCodes;
  // The settings tables' fields by table, row and field, as the driver's
  // texts (Table, Row, Field and FieldType put, then GetSettings and Caption,
  // or Caption and SetSettings); the field type wanted is kept beside.
  using FieldKey = std::tuple<int, int, int>;
  std::map<FieldKey, fiscal::WideString> fields;
  std::map<FieldKey, int> fieldTypes;
  // Result of GetSettings and SetSettings for a field; 0 when not listed.
  std::map<FieldKey, int> fieldCodes;
  // SetSettings' own result for a field, where it differs from GetSettings'.
  std::map<FieldKey, int> setFieldCodes;
  // Result of GetValue/GetCaption/GetSettings for a purpose or field with
  // nothing stored and no code listed; 0: it reads as 0 or the empty text.
  int missingCode = 0;
  // Result of putting the purpose itself; 0 when not listed.
  std::map<int, int> valuePurposeCodes;
  std::map<int, int> captionPurposeCodes;
  // The driver's texts by result code; others read "Error <code>".
  std::map<int, fiscal::WideString> descriptions;
  // Result of a picture method (by its name as listed, e.g. u"BeginReport")
  // before it does anything; 0 when not listed.
  std::map<std::u16string, int> methodCodes;
  // The stored pictures, each a list of lines of bytes.
  using Picture = std::vector<std::vector<std::uint8_t>>;
  std::vector<Picture> pictures;
  // Picture properties as the wizards set them.
  int streamFormat = 0;
  bool showProgress = true;
  int recordType = 0;
  int reportType = 0;
  int pictureNumber = 0;
  // The picture memory's report and the picture members' properties.
  int freeBytes = 0;
  int width = 0;   // of the picture asked for with GetStatusPicture
  int height = 0;  // its lines
  int pictureState = 0;
  int leftMargin = 0;
  int alignment = 0;
  int pixelLineLength = 0;
  fiscal::WideString fileName;
  // What AddPictureFromFile loads from any file.
  Picture pictureInFile;
  // PrintPicture calls: picture number, left margin, alignment.
  struct Printed {
    int picture;
    int margin;
    int alignment;
  };
  std::vector<Printed> printed;
  // PrintString calls: the Caption each printed; CharLineLength.
  std::vector<fiscal::WideString> printedLines;
  int charLineLength = 36;
  // Members whose invoke fails with DISP_E_EXCEPTION and this text.
  std::map<std::u16string, fiscal::WideString> faults;
  // "put ValuePurpose 5", "GetValue", "get Value", ... in call order; the
  // result properties are not logged.
  std::vector<std::string> log;

  int resultCode = 0;
  // The register's mode, changed by SetMode to the Mode put before it;
  // SetMode's result by the mode wanted, 0 when not listed.
  int mode = 4;
  std::map<int, int> setModeCodes;
  int model = 0;  // the driver's Model
  // Called after each logged call has been answered, with its log line.
  std::function<void(const std::string&)> onCall;

  HRESULT GetTypeInfoCount(std::uint32_t* count) noexcept override;
  HRESULT GetTypeInfo(std::uint32_t, std::uint32_t, void**) noexcept override;
  HRESULT GetIDsOfNames(const char16_t* name, DISPID* id) noexcept override;
  HRESULT Invoke(DISPID id, std::uint16_t flags, Variant* args, std::uint32_t argCount,
                 Variant* result, ExcepInfo* excepInfo) noexcept override;

 private:
  void SetResult(int code) { resultCode = code; }
  int Code(const std::map<int, int>& codes, int purpose) const;
  // Puts a purpose (when `arg` is given); the purpose held.
  int PutPurpose(const std::map<int, int>& codes, const Variant* arg, int& purpose);
  // GetValue/SetValue and the caption pair: the store to the current value
  // or back; the result code.
  template <class T>
  int Transfer(const std::map<int, int>& codes, int purpose, std::map<int, T>& store, T& current,
               bool write) {
    SetResult(Code(codes, purpose));
    if (resultCode == 0 && !write && store.count(purpose) == 0 && codes.count(purpose) == 0)
      SetResult(missingCode);
    if (resultCode == 0) {
      if (write)
        store[purpose] = current;
      else
        current = store[purpose];
    }
    return resultCode;
  }

  // The picture members.
  bool InvokePicture(DISPID id, bool put, const Variant* arg, Variant& answer);
  int BeginReport();
  int GetRecord();
  int SetRecord();
  int EndAdd();

  // The open picture report: its lines and the next one.
  std::optional<Picture> report_;
  std::size_t reportLine_ = 0;
  // The open add sequence: the lines collected.
  std::optional<Picture> adding_;
  fiscal::WideString inboundStream_;
  fiscal::WideString outboundStream_;

  // GetSettings and SetSettings on the field the properties name.
  int TransferField(bool write);

  int modeWanted_ = 4;
  int table_ = 0;
  int row_ = 0;
  int field_ = 0;
  int fieldType_ = 0;
  int valuePurpose_ = 0;
  int captionPurpose_ = 0;
  int mode_ = 0;
  double value_ = 0;
  fiscal::WideString caption_;
};

}  // namespace quillon::wizards::test
