#pragma once
// Dialogs of the shift operations and the printer's service commands: shift
// opening with cashier registration, the X and Z reports, the non-fiscal
// document, the customer display and the cash drawer's pulses. Each hands
// out what its device task takes, in the order the task's constructor takes
// it (vorkel_tasks.h).
//
// Inputs not cleared on entry keep the values of their previous use.
//
// Control names (objectName), for plays and scripts:
//   TOperOpenDayForm    OperNEdit (0..99), NameEdit (40),
//                       JournalRGroup: ShortJournalRBtn, FullJournalRBtn,
//                       ProtocolRGroup: BSRBtn, XOnXOffRBtn
//   TOperXReportForm    KindCombo ("сводный", "по отделам", "по кассирам"),
//                       AccumGroup: AccumDepartCheck, AccumOperCheck,
//                       DepartNEdit (0..99), DepartAllCheck,
//                       OperNEdit (0..99), OperAllCheck, NoZeroCheck
//   TOperZReportForm    AccumGroup: AccumDepartCheck, AccumOperCheck, NoZeroCheck
//   TOperNonFiscalForm  TextMemo, OpenBtn, SaveBtn, FeedCheck
//   TOperDisplayForm    DisplayEdit
//   TOperExtDeviceForm  ChannelRGroup: Channel2RBtn, Channel5RBtn,
//                       OnTimeNEdit (0..127), OffTimeNEdit (0..127), CountNEdit (0..255)
// Every form has OKBtn, CancelBtn and HelpBtn.

#include <cstdint>
#include <optional>

#include "component/vorkfprtvcl/vork_types.h"
#include "platform/sysutils/exceptions.h"
#include "platform/text/text.h"
#include "service/kalvimo/dialogs/report_rows.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace fiscal::service {
class TPOSNumberEdit;
}

namespace kalvimo {

// Report flags: zero values left out, accumulation by cashiers and by
// departments.
inline constexpr std::int32_t kReportNoZeros = 1;
inline constexpr std::int32_t kReportAccumOpers = 2;
inline constexpr std::int32_t kReportAccumDeparts = 4;

// X report kinds (positions of KindCombo) and the number of "all".
inline constexpr int kXReportSummary = 0;
inline constexpr int kXReportByDepartment = 1;
inline constexpr int kXReportByOper = 2;
inline constexpr int kXReportAll = -1;

// The zero-values box and the accumulation group that the X and the Z
// report share, and the flags they give.
struct TReportFlagsBlock {
  QCheckBox* NoZero = nullptr;
  QGroupBox* Accum = nullptr;
  QCheckBox* AccumDepart = nullptr;
  QCheckBox* AccumOper = nullptr;

  // Boxes count whether shown, hidden, enabled or not.
  std::int32_t Flags() const;
};

class TOperOpenDayForm : public TReportRowsForm {
 public:
  explicit TOperOpenDayForm(QWidget* parent = nullptr);
  // protocol: in, the register's current one; out, mprBS or mprXOnXoff by
  // the chosen button, whether or not its group was enabled.
  bool Execute(int generation, int& oper, fiscal::WideString& name, bool& fullJournal,
               vorkfprt::TVorkProtocol& protocol);

 private:
  fiscal::service::TPOSNumberEdit* oper_ = nullptr;
  QLineEdit* name_ = nullptr;
  QGroupBox* journalGroup_ = nullptr;
  QRadioButton* shortJournal_ = nullptr;
  QRadioButton* fullJournal_ = nullptr;
  QGroupBox* protocolGroup_ = nullptr;
  QRadioButton* bs_ = nullptr;
  QRadioButton* xonXoff_ = nullptr;
};

class TOperXReportForm : public TReportRowsForm {
 public:
  explicit TOperXReportForm(QWidget* parent = nullptr);
  // Below generation 3 no dialog: true at once with 0, 0, 0. kind: a
  // kXReport... position; number: the department or cashier, kXReportAll,
  // 0 for the summary.
  bool Execute(int generation, std::int32_t& flags, int& kind, int& number);

 protected:
  bool Validate() override;

 private:
  void ShowKindInputs();

  QComboBox* kind_ = nullptr;
  TReportFlagsBlock flags_;
  QWidget* departRow_ = nullptr;
  fiscal::service::TPOSNumberEdit* depart_ = nullptr;
  QCheckBox* departAll_ = nullptr;
  QWidget* operRow_ = nullptr;
  fiscal::service::TPOSNumberEdit* oper_ = nullptr;
  QCheckBox* operAll_ = nullptr;
};

class TOperZReportForm : public TReportRowsForm {
 public:
  explicit TOperZReportForm(QWidget* parent = nullptr);
  // Below generation 3 no dialog: true at once with flags 0.
  bool Execute(int generation, std::int32_t& flags);

 private:
  TReportFlagsBlock flags_;
};

class TOperNonFiscalForm : public TReportRowsForm {
 public:
  explicit TOperNonFiscalForm(QWidget* parent = nullptr);
  // text: the memo's lines, each followed by CR LF.
  bool Execute(fiscal::WideString& text, bool& feed);

 private:
  void OpenClick();
  void SaveClick();
  std::optional<fiscal::WideString> AskFile(const char16_t* caption, bool save);
  void ShowFileError(const fiscal::Exception& error);

  // The file chosen last, where the next request starts.
  fiscal::WideString lastPath_;

  QPlainTextEdit* memo_ = nullptr;
  QCheckBox* feed_ = nullptr;
};

// A text file of the non-fiscal document: read as UTF-8 (a byte-order mark
// skipped) or, when it is not valid UTF-8, as code page 1251; written as
// UTF-8 without a mark. Both throw fiscal::EOSError naming the file when it
// cannot be read or written.
fiscal::WideString ReadDocumentFile(const fiscal::WideString& path);
void WriteDocumentFile(const fiscal::WideString& path, const fiscal::WideString& text);

class TOperDisplayForm : public TReportRowsForm {
 public:
  explicit TOperDisplayForm(QWidget* parent = nullptr);
  bool Execute(fiscal::WideString& text);

 private:
  QLineEdit* text_ = nullptr;
};

class TOperExtDeviceForm : public TReportRowsForm {
 public:
  explicit TOperExtDeviceForm(QWidget* parent = nullptr);
  // channel 1 or 2; onTime and offTime in units of 10 ms.
  bool Execute(int& channel, int& onTime, int& offTime, int& count);

 private:
  QGroupBox* channelGroup_ = nullptr;
  QRadioButton* channel2_ = nullptr;
  QRadioButton* channel5_ = nullptr;
  fiscal::service::TPOSNumberEdit* onTime_ = nullptr;
  fiscal::service::TPOSNumberEdit* offTime_ = nullptr;
  fiscal::service::TPOSNumberEdit* count_ = nullptr;
};

}  // namespace kalvimo
