/*
 * Builds and runs the modal dialogs for opening a shift, printing X and Z reports, printing a
 * non-fiscal document, writing to the customer display and pulsing the cash drawer. Constructors
 * create the widgets once; each Execute then adapts or clears what it needs to, shows the dialog,
 * and copies the inputs into the caller's references only after ShowModal returns true, so a
 * cancelled dialog leaves them untouched. The register generation decides which inputs are
 * enabled, and for generations below 3 the two report dialogs answer with fixed values without
 * being shown. The non-fiscal dialog also loads and saves its text, converting line ends and
 * encodings between the memo, the file and the register.
 */
#include "service/kalvimo/dialogs/report_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringConverter>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "component/vorkfprtvcl/vork_models.h"
#include "platform/sysutils/exceptions.h"
#include "platform/ui/ui_services.h"
#include "platform/ui_qt/qt_ui_services.h"
#include "service/pos_number_edit.h"

namespace kalvimo {

namespace {

using fiscal::service::TPOSNumberEdit;

constexpr int kOperLength = 40;

// The register runs the V03 document protocol (generations 3, 7 and 9).
bool IsV03(int generation) { return vorkfprt::GenerationRow(generation).V03; }

// The group must already have a layout, because the button is added through group.layout();
// NewGroup provides one. Qt makes radio buttons with the same parent exclusive, so checking one
// unchecks its neighbours in the group.
QRadioButton* AddRadio(QGroupBox& group, const char* name, const QString& caption) {
  auto* button = new QRadioButton(caption, &group);
  button->setObjectName(QString::fromLatin1(name));
  group.layout()->addWidget(button);
  return button;
}

QGroupBox* NewGroup(QWidget& parent, const char* name, const QString& title) {
  auto* group = new QGroupBox(title, &parent);
  group->setObjectName(QString::fromLatin1(name));
  // Constructing the layout with the group as parent installs it there and gives the group
  // ownership, so the pointer need not be kept.
  new QVBoxLayout(group);
  return group;
}

// Takes the group as its first argument, unlike the AddCheck call in TOperNonFiscalForm, which
// resolves to a member of the form.
QCheckBox* AddCheck(QGroupBox& group, const char* name, const QString& caption) {
  auto* box = new QCheckBox(caption, &group);
  box->setObjectName(QString::fromLatin1(name));
  group.layout()->addWidget(box);
  return box;
}

TReportFlagsBlock NewReportFlags(QWidget& parent) {
  TReportFlagsBlock block;
  block.Accum = NewGroup(parent, "AccumGroup", QStringLiteral("С накоплением:"));
  block.AccumDepart = AddCheck(*block.Accum, "AccumDepartCheck", QStringLiteral("по от&делам"));
  block.AccumOper = AddCheck(*block.Accum, "AccumOperCheck", QStringLiteral("по к&ассирам"));
  // Parented to the form, not to the Accum group, so disabling or hiding that group leaves this
  // box usable.
  block.NoZero = new QCheckBox(QStringLiteral("Не включать &нулевые значения"), &parent);
  block.NoZero->setObjectName(QStringLiteral("NoZeroCheck"));
  block.NoZero->setChecked(true);
  return block;
}

// A number with its "Включить &все" box beside it, which disables it.
QWidget* NumberWithAll(QWidget& parent, TPOSNumberEdit*& number, const char* numberName,
                       QCheckBox*& all, const char* allName) {
  // Both `number` and `all` are output references: the caller's fields are set here, while the
  // returned row widget is what goes into the form and gets hidden or shown.
  auto* row = new QWidget(&parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  number = NewNumberEdit(*row, numberName, 0, 99);
  all = new QCheckBox(QStringLiteral("Включить &все"), row);
  all->setObjectName(QString::fromLatin1(allName));
  layout->addWidget(number);
  layout->addWidget(all);
  TPOSNumberEdit* edit = number;
  // The edit is also the connection's context object, so Qt drops the connection when the edit is
  // destroyed and the captured pointer is not used after that.
  QObject::connect(all, &QCheckBox::toggled, edit, [edit](bool on) { edit->setEnabled(!on); });
  return row;
}

// The memo's text as the register prints it: every line, the last one too,
// ended by CR LF.
fiscal::WideString MemoToDocument(const QString& memo) {
  // For example "a\nb" becomes "a\r\nb\r\n". An empty memo still yields one CR LF, that is, one
  // blank line.
  QString text = memo;
  text.replace(u'\n', QStringLiteral("\r\n"));
  text += QStringLiteral("\r\n");
  return fiscal::FromQString(text);
}

// A text file's lines as the memo keeps them: LF between lines, whatever the
// file ended its lines with, and no break after the last one.
QString FileToMemo(const fiscal::WideString& file) {
  QString text = fiscal::ToQString(file);
  // CR LF pairs must be replaced before lone CRs; the other way round each pair would turn into
  // two line breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  // Only one trailing break is dropped, so a blank last line survives: "a\r\n\r\n" becomes "a\n".
  // SaveClick adds that one break back.
  if (text.endsWith(u'\n')) text.chop(1);
  return text;
}

// Qt's filter syntax: entries are separated by ";;" and the patterns stand in parentheses.
const fiscal::WideString kTextFilter = u"Текстовые файлы (*.txt);;Все файлы (*)";

// The error code comes in by value, so building the message cannot change it even if a call on the
// way sets errno. The text reads: what failed, the path in «», a colon, then the system's
// description.
[[noreturn]] void RaiseFileError(int error, const char16_t* what, const fiscal::WideString& path) {
  throw fiscal::EOSError(error, what + (u"«" + path + u"»: ") + fiscal::SysErrorMessage(error));
}

// Closes the file on every early exit, including a throw. It drops fclose's result, which is why
// WriteDocumentFile closes the file itself on success.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// Each constant is added at most once, so with distinct bits the sum equals their bitwise OR.
std::int32_t TReportFlagsBlock::Flags() const {
  std::int32_t flags = 0;
  if (NoZero->isChecked()) flags += kReportNoZeros;
  if (AccumDepart->isChecked()) flags += kReportAccumDeparts;
  if (AccumOper->isChecked()) flags += kReportAccumOpers;
  return flags;
}

// ---- Shift opening

TOperOpenDayForm::TOperOpenDayForm(QWidget* parent)
    : TReportRowsForm("TOperOpenDayForm", QStringLiteral("Открытие смены / регистрация"), 7,
                      parent) {
  oper_ = AddNumber("OperNEdit", QStringLiteral("Номер &кассира:"), 0, 99, 0);
  name_ = AddText("NameEdit", QStringLiteral("И&мя кассира:"), kOperLength);
  journalGroup_ =
      NewGroup(*this, "JournalRGroup", QStringLiteral("Режим о&формления контрольной ленты:"));
  shortJournal_ = AddRadio(*journalGroup_, "ShortJournalRBtn", QStringLiteral("- &краткая форма"));
  fullJournal_ = AddRadio(*journalGroup_, "FullJournalRBtn", QStringLiteral("- &полная форма"));
  shortJournal_->setChecked(true);
  AddRow(QString(), journalGroup_);
  protocolGroup_ = NewGroup(*this, "ProtocolRGroup", QStringLiteral("Тип п&ротокола:"));
  bs_ = AddRadio(*protocolGroup_, "BSRBtn", QStringLiteral("BS"));
  xonXoff_ = AddRadio(*protocolGroup_, "XOnXOffRBtn", QStringLiteral("XON / XOFF"));
  bs_->setChecked(true);
  AddRow(QString(), protocolGroup_);
  AddButtons();
}

// `protocol` is both input and output: it preselects a button when the protocol group is enabled,
// and any value other than mprXOnXoff selects BS. The other references are only written, on OK.
bool TOperOpenDayForm::Execute(int generation, int& oper, fiscal::WideString& name,
                               bool& fullJournal, vorkfprt::TVorkProtocol& protocol) {
  // True for generation 3 and for 7 upwards, so 4, 5 and 6 still offer both groups. This is not
  // the same test as IsV03. Generation 1 can choose the journal form but not the protocol.
  const bool late = generation == 3 || generation > 6;
  journalGroup_->setEnabled(!late);
  protocolGroup_->setEnabled(!late && generation != 1);
  if (protocolGroup_->isEnabled()) {
    (protocol == vorkfprt::mprXOnXoff ? xonXoff_ : bs_)->setChecked(true);
  }
  if (!ShowModal()) return false;
  oper = oper_->Position();
  name = fiscal::FromQString(name_->text());
  fullJournal = fullJournal_->isChecked();
  protocol = xonXoff_->isChecked() ? vorkfprt::mprXOnXoff : vorkfprt::mprBS;
  return true;
}

// ---- X and Z reports

TOperXReportForm::TOperXReportForm(QWidget* parent)
    : TReportRowsForm("TOperXReportForm", QStringLiteral("Печать X-отчета"), 0, parent) {
  kind_ = new QComboBox(this);
  kind_->setObjectName(QStringLiteral("KindCombo"));
  // The position in this list is used directly as the report kind, so the order must match
  // kXReportSummary, kXReportByDepartment and kXReportByOper.
  kind_->addItems(
      {QStringLiteral("сводный"), QStringLiteral("по отделам"), QStringLiteral("по кассирам")});
  // Starts with nothing selected, so that the user has to choose a kind; Validate refuses until
  // then.
  kind_->setCurrentIndex(-1);
  AddRow(QStringLiteral("&Тип отчета:"), kind_);
  flags_ = NewReportFlags(*this);
  AddRow(QString(), flags_.Accum);
  departRow_ = NumberWithAll(*this, depart_, "DepartNEdit", departAll_, "DepartAllCheck");
  AddRow(QStringLiteral("Номер &отдела:"), departRow_, depart_);
  operRow_ = NumberWithAll(*this, oper_, "OperNEdit", operAll_, "OperAllCheck");
  AddRow(QStringLiteral("Номер &кассира:"), operRow_, oper_);
  AddRow(QString(), flags_.NoZero);
  AddButtons();
  connect(kind_, &QComboBox::currentIndexChanged, this, [this] { ShowKindInputs(); });
  // Needed once by hand, because the index was set before the signal was connected. With no kind
  // chosen, the accumulation, department and operator rows all start hidden.
  ShowKindInputs();
}

void TOperXReportForm::ShowKindInputs() {
  const int kind = kind_->currentIndex();
  SetRowVisible(flags_.Accum, kind == kXReportSummary);
  SetRowVisible(departRow_, kind == kXReportByDepartment);
  SetRowVisible(operRow_, kind == kXReportByOper);
}

// Generations below 3 get a summary report with no flags and no dialog, and the result is still
// true, so the caller goes on to print. From 3 on, registers without V03 see the dialog with the
// kind fixed to summary; V03 registers keep the kind chosen last time.
bool TOperXReportForm::Execute(int generation, std::int32_t& flags, int& kind, int& number) {
  if (generation < 3) {
    flags = 0;
    kind = kXReportSummary;
    number = 0;
    return true;
  }
  const bool v03 = IsV03(generation);
  // Must come before ShowModal: it fills in a kind that the user cannot pick in the disabled combo
  // box, so Validate does not refuse it. A change of index also updates the visible rows through
  // the connected signal.
  if (!v03) kind_->setCurrentIndex(kXReportSummary);
  kind_->setEnabled(v03);
  flags_.Accum->setEnabled(v03);
  if (!ShowModal()) return false;
  kind = kind_->currentIndex();
  // `number` depends on the kind: kXReportAll when the "all" box is ticked, otherwise the number
  // typed, and 0 for a summary report, which has no number row.
  switch (kind) {
    case kXReportByDepartment:
      number = departAll_->isChecked() ? kXReportAll : depart_->Position();
      break;
    case kXReportByOper:
      number = operAll_->isChecked() ? kXReportAll : oper_->Position();
      break;
    default:
      number = 0;
  }
  flags = flags_.Flags();
  return true;
}

bool TOperXReportForm::Validate() {
  if (kind_->currentIndex() < 0) return Refuse(kind_, u"Необходимо выбрать тип отчета!");
  return true;
}

TOperZReportForm::TOperZReportForm(QWidget* parent)
    : TReportRowsForm("TOperZReportForm", QStringLiteral("Печать Z-отчета"), 0, parent) {
  flags_ = NewReportFlags(*this);
  AddRow(QString(), flags_.Accum);
  AddRow(QString(), flags_.NoZero);
  SetFirstInput(flags_.AccumDepart);
  AddButtons();
}

// As with the X report, generations below 3 skip the dialog and return true with no flags.
// Otherwise only V03 registers can use the accumulation boxes, while the "no zeros" box stays
// available to all.
bool TOperZReportForm::Execute(int generation, std::int32_t& flags) {
  if (generation < 3) {
    flags = 0;
    return true;
  }
  flags_.Accum->setEnabled(IsV03(generation));
  // The group is no input; its first box takes the focus.
  SetFirstInput(flags_.Accum->isEnabled() ? static_cast<QWidget*>(flags_.AccumDepart)
                                          : flags_.NoZero);
  if (!ShowModal()) return false;
  flags = flags_.Flags();
  return true;
}

// ---- Non-fiscal document

fiscal::WideString ReadDocumentFile(const fiscal::WideString& path) {
  constexpr char16_t kWhat[] = u"Не удалось прочитать файл ";
  // Cleared first so that a later failure which sets no errno can be told apart; such a read error
  // is reported as EIO.
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fiscal::WideToUtf8(path).c_str(), "rb"));
  if (!file) RaiseFileError(errno, kWhat, path);
  std::string bytes;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, n);
  // fread returns 0 both at the end of the file and on an error, so the loop alone cannot tell a
  // complete read from a broken one.
  if (std::ferror(file.get())) RaiseFileError(errno != 0 ? errno : EIO, kWhat, path);

  // A byte-order mark says UTF-8; without one, text that is no valid UTF-8
  // is taken for code page 1251.
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  const std::string_view content = bytes;
  if (content.starts_with(kBom)) return fiscal::Utf8ToWide(content.substr(kBom.size()));
  // Stateless makes a sequence cut off at the end of the data count as an error; otherwise the
  // decoder would keep it, waiting for more input.
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  // The type must stay QString: the decoder's call returns a proxy that decodes only when
  // converted, so with `auto` the hasError test below would run before any decoding. For example,
  // "Чек" in code page 1251 is D7 E5 EA; E5 cannot follow D7 in UTF-8, so the text goes to
  // AnsiToWide.
  const QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (utf8.hasError()) return fiscal::AnsiToWide(bytes);
  return fiscal::FromQString(text);
}

// Writes UTF-8 without a byte-order mark, which ReadDocumentFile recognises because the bytes
// decode without error. Binary mode keeps the line ends exactly as given in `text`.
void WriteDocumentFile(const fiscal::WideString& path, const fiscal::WideString& text) {
  constexpr char16_t kWhat[] = u"Не удалось записать файл ";
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fiscal::WideToUtf8(path).c_str(), "wb"));
  if (!file) RaiseFileError(errno, kWhat, path);
  const std::string bytes = fiscal::WideToUtf8(text);
  // fwrite may only fill the buffer, so the flush is what brings out errors such as a full disk
  // while the file is still open.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
      std::fflush(file.get()) != 0) {
    RaiseFileError(errno != 0 ? errno : EIO, kWhat, path);
  }
  // release() hands the file over before closing, so FileCloser does not close it a second time,
  // and a failure reported by fclose still reaches the user.
  if (std::fclose(file.release()) != 0) RaiseFileError(errno != 0 ? errno : EIO, kWhat, path);
}

TOperNonFiscalForm::TOperNonFiscalForm(QWidget* parent)
    : TReportRowsForm("TOperNonFiscalForm", QStringLiteral("Печать нефискального документа"), 12,
                      parent) {
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName(QStringLiteral("TextMemo"));
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  AddRow(QString(), memo_);
  auto* files = new QWidget(this);
  auto* filesLayout = new QHBoxLayout(files);
  filesLayout->setContentsMargins(0, 0, 0, 0);
  auto* open = new QPushButton(QStringLiteral("&Открыть..."), files);
  open->setObjectName(QStringLiteral("OpenBtn"));
  // Push buttons in a Qt dialog are auto-default, so without this Enter could open the file dialog
  // instead of confirming the form. The save button needs the same.
  open->setAutoDefault(false);
  auto* save = new QPushButton(QStringLiteral("&Сохранить..."), files);
  save->setObjectName(QStringLiteral("SaveBtn"));
  save->setAutoDefault(false);
  filesLayout->addWidget(open);
  filesLayout->addWidget(save);
  filesLayout->addStretch(1);
  AddRow(QString(), files);
  feed_ = AddCheck("FeedCheck",
                   QStringLiteral("Выполнить &прогон и отрез чековой ленты после печати"), true);
  AddButtons();
  connect(open, &QPushButton::clicked, this, [this] { OpenClick(); });
  connect(save, &QPushButton::clicked, this, [this] { SaveClick(); });
}

// The memo starts empty on every run, whereas the feed box and the last file path keep their
// values from the run before.
bool TOperNonFiscalForm::Execute(fiscal::WideString& text, bool& feed) {
  memo_->clear();
  if (!ShowModal()) return false;
  text = MemoToDocument(memo_->toPlainText());
  feed = feed_->isChecked();
  return true;
}

// Returns none when the user cancels. Opening and saving share lastPath_, so each starts from the
// file last chosen by either; it is updated as soon as a file is chosen, even if reading or
// writing it then fails.
std::optional<fiscal::WideString> TOperNonFiscalForm::AskFile(const char16_t* caption, bool save) {
  fiscal::FileQuestion question;
  question.caption = caption;
  question.filter = kTextFilter;
  question.defaultSuffix = u"txt";
  question.initialPath = lastPath_;
  question.save = save;
  std::optional<fiscal::WideString> path = fiscal::CurrentUiServices().AskFileName(question);
  if (path) lastPath_ = *path;
  return path;
}

void TOperNonFiscalForm::ShowFileError(const fiscal::Exception& error) {
  fiscal::CurrentUiServices().MessageBox(error.Message(), u"",
                                         fiscal::mb::MB_OK | fiscal::mb::MB_ICONERROR);
}

void TOperNonFiscalForm::OpenClick() {
  const auto path = AskFile(u"Открыть нефискальный документ", false);
  if (!path) return;
  try {
    // The file is read completely before the memo is touched, so a failed read leaves the text
    // already typed in place.
    memo_->setPlainText(FileToMemo(ReadDocumentFile(*path)));
  } catch (const fiscal::Exception& e) {
    ShowFileError(e);
  }
}

void TOperNonFiscalForm::SaveClick() {
  const auto path = AskFile(u"Сохранить нефискальный документ", true);
  if (!path) return;
  QString text = memo_->toPlainText();
  // Ends the last line with a break, which FileToMemo removes on loading: "a\nb" is stored as
  // "a\nb\n" and comes back as "a\nb". An empty memo gives an empty file. The file has LF line
  // ends; CR LF is used only for the text returned by Execute.
  if (!text.isEmpty()) text += u'\n';
  try {
    WriteDocumentFile(*path, fiscal::FromQString(text));
  } catch (const fiscal::Exception& e) {
    ShowFileError(e);
  }
}

// ---- Customer display and cash drawer

TOperDisplayForm::TOperDisplayForm(QWidget* parent)
    : TReportRowsForm("TOperDisplayForm", QStringLiteral("Вывод на дисплей покупателя"), 12,
                      parent) {
  text_ =
      AddText("DisplayEdit", QStringLiteral("Укажите &текст для вывода на дисплей покупателя:"), 0);
  AddButtons();
}

// The text typed last time is cleared before each run, and an empty line is accepted here.
bool TOperDisplayForm::Execute(fiscal::WideString& text) {
  text_->clear();
  if (!ShowModal()) return false;
  text = fiscal::FromQString(text_->text());
  return true;
}

TOperExtDeviceForm::TOperExtDeviceForm(QWidget* parent)
    : TReportRowsForm("TOperExtDeviceForm", QStringLiteral("Управление денежным ящиком"), 14,
                      parent) {
  channelGroup_ = NewGroup(*this, "ChannelRGroup", QStringLiteral("Формировать импульсы на:"));
  channel2_ = AddRadio(*channelGroup_, "Channel2RBtn", QStringLiteral("выводе &2 разъема"));
  channel5_ = AddRadio(*channelGroup_, "Channel5RBtn", QStringLiteral("выводе &5 разъема"));
  channel2_->setChecked(true);
  AddRow(QString(), channelGroup_, channel2_);
  onTime_ = AddNumber("OnTimeNEdit", QStringLiteral("Д&лительность импульса ON:"), 0, 127, 0);
  offTime_ = AddNumber("OffTimeNEdit", QStringLiteral("Длительность импульса O&FF:"), 0, 127, 0);
  count_ = AddNumber("CountNEdit", QStringLiteral("Коли&чество импульсов:"), 0, 255, 0);
  AddButtons();
}

bool TOperExtDeviceForm::Execute(int& channel, int& onTime, int& offTime, int& count) {
  // The group takes the focus through its chosen button.
  SetFirstInput(channel5_->isChecked() ? channel5_ : channel2_);
  if (!ShowModal()) return false;
  // The result is the channel's ordinal, not the connector pin in the caption: pin 2 gives 1 and
  // pin 5 gives 2.
  channel = channel5_->isChecked() ? 2 : 1;
  onTime = onTime_->Position();
  offTime = offTime_->Position();
  count = count_->Position();
  return true;
}

}  // namespace kalvimo
