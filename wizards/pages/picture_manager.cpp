/*
 * Shows two dialogs that work with the driver's pictures through late-bound properties and
 * methods. In the manager, a driver button puts any inputs as properties, runs a method through
 * Call, which turns a failing result into an exception, and reads results back from properties;
 * Guarded shows whatever was thrown. Inputs must be put before the call and results read after it,
 * since the driver object carries both. The smaller dialog only collects a number and a margin:
 * CheckInputPicture tests them on OK and again when TakeInputPicture hands them to the caller.
 */
#include "wizards/pages/picture_manager.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/sysutils/scope_guard.h"
#include "platform/ui/ui_services.h"
#include "platform/ui_qt/qt_ui_services.h"
#include "wizards/common/float_key_filter.h"
#include "wizards/common/late_bound.h"
#include "wizards/common/wizard_ui.h"
#include "wizards/common/wizard_values.h"
#include "wizards/pages/page_rows.h"

namespace quillon::wizards {
namespace {

// clang-format off
const char kPictureLabel[] = "Картинка:";
const char kMarginLabel[] = "Отступ:";
const char kAlignmentLabel[] = "Вырав-ние:";
// The position of these three in the list is the number the driver gets as Alignment: 0, 1 or 2.
const char kLeft[] = "По левому";
const char kCentre[] = "По центру";
const char kRight[] = "По правому";
const char kStatusPicture[] = "Состояние картинки";
const char kStatusArray[] = "Состояние массива картинок";
const char kClearArray[] = "Очистить массив картинок";
const char kAddFromFile[] = "Добавление картинки из файла";
const char kPrint[] = "Печать картинки";
const char kDeleteLast[] = "Удалить последнюю картинку";
const char kClose[] = "Закрыть";
const char kOk[] = "ОК";
const char kCancel[] = "Отмена";
const char kFreeBytes[] = "Свободно байт: ";
const char kPictureCount[] = "Количество картинок: ";
const char kLastComplete[] = "Состояние последней картинки: добавлена полностью";
const char kLastIncomplete[] = "Состояние последней картинки: добавлена не полностью";
const char kWidth[] = "Ширина: ";
const char kHeight[] = "Высота: ";
const char kComplete[] = "Состояние: добавлена полностью";
const char kIncomplete[] = "Состояние: добавлена не полностью";
// clang-format on

constexpr int kPictureDigits = 3;
constexpr double kFirstPicture = 1;
constexpr double kLastPicture = 255;
constexpr int kMarginDigits = 3;

QString Number(const Variant& driver, std::u16string_view property) {
  return QString::number(LateGet(driver, property).AsInteger());
}

// The picture number and margin edits of both dialogs.
void SetUpNumberEdits(const Variant& driver, QLineEdit* number, QLineEdit* margin) {
  number->setText(QStringLiteral("1"));
  margin->setText(QStringLiteral("0"));
  number->setFixedWidth(39);
  margin->setFixedWidth(47);
  new TFloatKeyFilter(
      number, kPictureDigits, 0, kFirstPicture, [] { return kLastPicture; }, true);
  // The upper limit goes in as a function that asks the driver, not as a number taken once. The
  // lambda holds its own Variant because it can outlive this call.
  new TFloatKeyFilter(
      margin, kMarginDigits, 0, 0, [driver] { return PixelLineLimit(driver); }, true);
}

QPushButton* Button(QWidget* parent, const char* name, const char* text) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(QString::fromUtf8(name));
  // Push buttons in a QDialog are auto-default, so without this Enter in an edit would press one
  // of them, and in the manager that could start a driver call.
  button->setAutoDefault(false);
  return button;
}

QLabel* Label(QWidget* parent, const char* name, const char* text, QWidget* buddy) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromUtf8(name));
  label->setBuddy(buddy);
  return label;
}

}  // namespace

// A limit that cannot be read counts as 0, which leaves 0 as the only margin CheckInputPicture
// accepts. Catching the error here also keeps it out of the margin's key filter, which asks for
// the limit through a callback.
double PixelLineLimit(const Variant& driver) noexcept {
  try {
    return LateGet(driver, u"PixelLineLength").AsInteger();
  } catch (...) {
    return 0;
  }
}

TfrmWizard_Service2_3Prop::TfrmWizard_Service2_3Prop(const Variant& driver, QWidget* parent)
    : QDialog(parent), FDriver(driver) {
  setObjectName(QStringLiteral("frmWizard_Service2_3Prop"));
  setWindowTitle(WizardCaption());
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  MInfo = new QPlainTextEdit(this);
  MInfo->setObjectName(QStringLiteral("MInfo"));
  MInfo->setReadOnly(true);
  // The text box takes no focus, so the keyboard starts at the inputs and Tab passes it by.
  MInfo->setFocusPolicy(Qt::NoFocus);
  MInfo->setFixedHeight(169);
  edtPictureNumber = new QLineEdit(this);
  edtPictureNumber->setObjectName(QStringLiteral("edtPictureNumber"));
  edtLeftMargin = new QLineEdit(this);
  edtLeftMargin->setObjectName(QStringLiteral("edtLeftMargin"));
  SetUpNumberEdits(FDriver, edtPictureNumber, edtLeftMargin);
  cbAlignment = new QComboBox(this);
  cbAlignment->setObjectName(QStringLiteral("cbAlignment"));
  for (const char* entry : {kLeft, kCentre, kRight}) cbAlignment->addItem(QString::fromUtf8(entry));
  cbAlignment->setCurrentIndex(0);
  btnGetStatusPicture = Button(this, "btnGetStatusPicture", kStatusPicture);
  btnGetStatusPictureArray = Button(this, "btnGetStatusPictureArray", kStatusArray);
  btnClearPictureArray = Button(this, "btnClearPictureArray", kClearArray);
  btnAddPictureLineFromFile = Button(this, "btnAddPictureLineFromFile", kAddFromFile);
  btnPrintPicture = Button(this, "btnPrintPicture", kPrint);
  btnDeleteLastPicture = Button(this, "btnDeleteLastPicture", kDeleteLast);
  btnClose = Button(this, "btnClose", kClose);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MInfo);
  auto* inputs = new QHBoxLayout;
  inputs->addWidget(Label(this, "lblPicture", kPictureLabel, edtPictureNumber));
  inputs->addWidget(edtPictureNumber);
  inputs->addWidget(Label(this, "lblLeftMargin", kMarginLabel, edtLeftMargin));
  inputs->addWidget(edtLeftMargin);
  inputs->addWidget(Label(this, "Label1", kAlignmentLabel, cbAlignment));
  inputs->addWidget(cbAlignment, 1);
  layout->addLayout(inputs);
  auto* buttons = new QGridLayout;
  QPushButton* left[] = {btnGetStatusPicture, btnGetStatusPictureArray, btnClearPictureArray};
  QPushButton* right[] = {btnAddPictureLineFromFile, btnPrintPicture, btnDeleteLastPicture};
  for (int i = 0; i < 3; ++i) {
    buttons->addWidget(left[i], i, 0);
    buttons->addWidget(right[i], i, 1);
  }
  buttons->addWidget(btnClose, 3, 1, Qt::AlignRight);
  layout->addLayout(buttons);
  setFixedSize(369, 320);

  QWidget* order[] = {edtPictureNumber,
                      edtLeftMargin,
                      cbAlignment,
                      btnGetStatusPicture,
                      btnGetStatusPictureArray,
                      btnClearPictureArray,
                      btnAddPictureLineFromFile,
                      btnPrintPicture,
                      btnDeleteLastPicture,
                      btnClose};
  // Each call links one pair, so the chain has to be built from front to back, with all the
  // widgets already in this window.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  connect(btnGetStatusPictureArray, &QPushButton::clicked, this,
          &TfrmWizard_Service2_3Prop::btnGetStatusPictureArrayClick);
  connect(btnGetStatusPicture, &QPushButton::clicked, this,
          &TfrmWizard_Service2_3Prop::btnGetStatusPictureClick);
  connect(btnAddPictureLineFromFile, &QPushButton::clicked, this,
          &TfrmWizard_Service2_3Prop::btnAddPictureLineFromFileClick);
  connect(btnDeleteLastPicture, &QPushButton::clicked, this,
          &TfrmWizard_Service2_3Prop::btnDeleteLastPictureClick);
  connect(btnClearPictureArray, &QPushButton::clicked, this,
          &TfrmWizard_Service2_3Prop::btnClearPictureArrayClick);
  connect(btnPrintPicture, &QPushButton::clicked, this,
          &TfrmWizard_Service2_3Prop::btnPrintPictureClick);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

// Slots run from Qt's event loop, which an exception must not pass through, so the handlers that
// use the driver run their steps in here. The error is shown inside the catch block, where the
// exception is still the current one and need not be passed on.
template <class F>
void TfrmWizard_Service2_3Prop::Guarded(F steps) {
  try {
    steps();
  } catch (...) {
    ShowCaughtWizardError();
  }
}

// The driver's methods are judged in two ways. With `negativeOnly` false any non-zero result
// fails; with it true a positive result passes and is returned. A result of 5 thus throws for
// GetStatusPicture but not for PrintPicture, and -3 throws for both.
int TfrmWizard_Service2_3Prop::Call(std::u16string_view method, bool negativeOnly) {
  const int result = LateCall(FDriver, method).AsInteger();
  if (negativeOnly ? result < 0 : result != 0) {
    throw EWizardDriverError(result, LateGet(FDriver, u"ResultDescription").AsString());
  }
  return result;
}

void TfrmWizard_Service2_3Prop::SetLines(const QStringList& lines) {
  MInfo->setPlainText(lines.join(u'\n'));
}

void TfrmWizard_Service2_3Prop::btnGetStatusPictureArrayClick() {
  Guarded([this] {
    // The results lie in the driver's properties and are read only once the call has succeeded.
    // PictureNumber gives the count of pictures here, while the other handlers use it for the
    // number of one picture.
    Call(u"GetStatusPictureArray", false);
    QStringList lines = {QString::fromUtf8(kFreeBytes) + Number(FDriver, u"Count"),
                         QString::fromUtf8(kPictureCount) + Number(FDriver, u"PictureNumber")};
    const int state = LateGet(FDriver, u"PictureState").AsInteger();
    if (state == 0) lines << QString::fromUtf8(kLastComplete);
    if (state == 1) lines << QString::fromUtf8(kLastIncomplete);
    SetLines(lines);
  });
}

void TfrmWizard_Service2_3Prop::btnGetStatusPictureClick() {
  Guarded([this] {
    // The text is parsed before the property is put, so an empty or non-numeric entry raises
    // without touching the driver. The lines are replaced only at the end, so after an error the
    // previous text stays.
    LatePut(FDriver, u"PictureNumber", Variant::Int32(TextToInteger(edtPictureNumber->text())));
    Call(u"GetStatusPicture", false);
    QStringList lines = {QString::fromUtf8(kWidth) + Number(FDriver, u"Width"),
                         QString::fromUtf8(kHeight) + Number(FDriver, u"Height")};
    const int state = LateGet(FDriver, u"PictureState").AsInteger();
    if (state == 0) lines << QString::fromUtf8(kComplete);
    if (state == 1) lines << QString::fromUtf8(kIncomplete);
    SetLines(lines);
  });
}

void TfrmWizard_Service2_3Prop::btnAddPictureLineFromFileClick() {
  Guarded([this] {
    fiscal::FileQuestion question;
    question.caption = fiscal::FromQString(windowTitle());
    question.filter = u"BMP files (*.bmp)";
    const std::optional<fiscal::WideString> file =
        fiscal::CurrentUiServices().AskFileName(question);
    // Cancelling ends the handler before any property is changed.
    if (!file) return;
    LatePut(FDriver, u"FileName", Variant::String(*file));
    // The driver shows its own progress for the transfer; the caller's
    // choice comes back afterwards, whatever the outcome.
    const Variant showProgress = LateGet(FDriver, u"ShowProgress");
    LatePut(FDriver, u"ShowProgress", Variant::Bool(true));
    // Set up only once the property has been changed, so there is something to restore. When the
    // call throws, this runs before Guarded shows the error.
    const fiscal::ScopeGuard restore(
        [this, showProgress] { LatePut(FDriver, u"ShowProgress", showProgress); });
    Call(u"AddPictureFromFile", true);
    // The number the driver holds after adding goes into the edit, so that the next status or
    // print command uses it.
    edtPictureNumber->setText(Number(FDriver, u"PictureNumber"));
  });
}

void TfrmWizard_Service2_3Prop::btnDeleteLastPictureClick() {
  // The number edit plays no part in deleting. The text box keeps its old lines until a status
  // button is pressed.
  Guarded([this] { Call(u"DeleteLastPicture", true); });
}

void TfrmWizard_Service2_3Prop::btnClearPictureArrayClick() {
  Guarded([this] { Call(u"ClearPictureArray", true); });
}

void TfrmWizard_Service2_3Prop::btnPrintPictureClick() {
  Guarded([this] {
    // All three properties go in before PrintPicture, which gets no arguments. A margin that is
    // not a number raises after the picture number has been put, and nothing is printed.
    LatePut(FDriver, u"PictureNumber", Variant::Int32(TextToInteger(edtPictureNumber->text())));
    LatePut(FDriver, u"LeftMargin", Variant::Int32(TextToInteger(edtLeftMargin->text())));
    LatePut(FDriver, u"Alignment", Variant::Int32(cbAlignment->currentIndex()));
    Call(u"PrintPicture", true);
  });
}

TfrmInputPicture::TfrmInputPicture(const Variant& driver, QWidget* parent)
    : QDialog(parent), FDriver(driver) {
  setObjectName(QStringLiteral("frmInputPicture"));
  setWindowTitle(WizardCaption());
  // The window has a title but no close button, so it is left by its two buttons or the keyboard.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  edtPictureNumber = new QLineEdit(this);
  edtPictureNumber->setObjectName(QStringLiteral("edtPictureNumber"));
  edtLeftMargin = new QLineEdit(this);
  edtLeftMargin->setObjectName(QStringLiteral("edtLeftMargin"));
  SetUpNumberEdits(FDriver, edtPictureNumber, edtLeftMargin);
  btnOK = Button(this, "btnOK", kOk);
  btnOK->setDefault(true);
  btnCancel = Button(this, "btnCancel", kCancel);
  auto* grid = new QGridLayout(this);
  grid->addWidget(Label(this, "lblPicture", kPictureLabel, edtPictureNumber), 0, 0);
  grid->addWidget(edtPictureNumber, 0, 1);
  grid->addWidget(Label(this, "lblLeftMargin", kMarginLabel, edtLeftMargin), 1, 0);
  grid->addWidget(edtLeftMargin, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  grid->addLayout(buttons, 2, 0, 1, 2);
  setFixedSize(190, 115);
  // OK closes only with a number and a margin both within their limits.
  connect(btnOK, &QPushButton::clicked, this, [this] {
    // A failed check skips accept, so the dialog stays open with the typed text. The checked
    // values are dropped here and taken again in TakeInputPicture.
    try {
      CheckInputPicture(*this, FDriver);
      accept();
    } catch (...) {
      ShowCaughtWizardError();
    }
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ShowPictureManager(const Variant& driver) {
  TfrmWizard_Service2_3Prop dialog(driver);
  dialog.exec();
}

TInputPictureValues CheckInputPicture(const TfrmInputPicture& dialog, const Variant& driver) {
  const int number = TextToInteger(dialog.edtPictureNumber->text());
  const int margin = TextToInteger(dialog.edtLeftMargin->text());
  // The range is tested on the int, before the narrowing below: 256 cast first would become 0 and
  // the error would be lost.
  if (number < kFirstPicture || number > kLastPicture) {
    throw fiscal::Exception(u"Номер картинки должен быть от 1 до 255");
  }
  // The limit itself is allowed: with a line of 384 pixels a margin of 384 passes and 385 raises.
  if (margin < 0 || margin > PixelLineLimit(driver)) {
    throw fiscal::Exception(
        u"Отступ должен быть от 0 до " +
        fiscal::AsciiToWide(std::to_string(static_cast<int>(PixelLineLimit(driver)))));
  }
  return {static_cast<std::uint8_t>(number), margin};
}

bool TakeInputPicture(const TfrmInputPicture& dialog, const Variant& driver, int result,
                      std::uint8_t& pictureNumber, int& leftMargin) {
  if (result != QDialog::Accepted) return false;
  // Both values are checked before either output is assigned, so a throw changes neither. The
  // driver is asked for the limit again, so this can throw even after OK let the values through.
  const TInputPictureValues values = CheckInputPicture(dialog, driver);
  pictureNumber = values.pictureNumber;
  leftMargin = values.leftMargin;
  return true;
}

bool InputPicture(const Variant& driver, std::uint8_t& pictureNumber, int& leftMargin) {
  TfrmInputPicture dialog(driver);
  // The caller's values replace the starting 1 and 0, so the arguments serve as input as well as
  // output; they keep those values when the dialog is cancelled.
  dialog.edtPictureNumber->setText(QString::number(pictureNumber));
  dialog.edtLeftMargin->setText(QString::number(leftMargin));
  const int result = dialog.exec();
  return TakeInputPicture(dialog, driver, result, pictureNumber, leftMargin);
}

}  // namespace quillon::wizards
