/*
 * Lets the user edit the list of numbered devices and their connection settings on a property
 * page. The constructor builds the controls, then fills them from the registry. From there on the
 * page works on its own copy, devices_, whose order matches the device combo box entry by entry.
 * Handlers change the selected device and mark the page modified; nothing is stored until
 * UpdateObject writes the whole list. The updating_ flag separates values the page puts into its
 * controls from values the user enters.
 */
#include "addin1c/vorkel_fprt1c_page.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <csetjmp>
#include <cstring>
#include <exception>

#include "addin1c/vorkel_fprt1c.h"
#include "addin1c/zr_version_info.h"
#include "service/pos_number_edit.h"
#include "service/zr_serial_utils.h"

namespace fiscal::addin1c {

extern const unsigned char kVelmoraLogoJpeg[];
extern const std::size_t kVelmoraLogoJpegSize;

namespace {
#include "addin1c/vorkel_fprt1c_page_texts.inc"

constexpr char kMakerSite[] = "https://www.velmora.example/";

// The length is passed along, so the text needs no closing zero and may contain one.
QString Q(const WideString& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
// QString hands out its 16-bit units under another type of the same size, hence the cast; the
// result is a copy that does not depend on `text`.
WideString W(const QString& text) {
  return WideString(reinterpret_cast<const char16_t*>(text.utf16()),
                    static_cast<std::size_t>(text.size()));
}

// `manager` must stay the first member: libjpeg gives back a pointer to it, and JpegFail casts
// that pointer to the whole structure to reach `jump`.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return. The standard handler would end the process, so
// this one jumps back into DecodeJpegInto instead.
void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

struct JpegDecoding {
  jpeg_decompress_struct info;
  JpegError error;
  QImage image;
};

// Decodes into d.image; false when the data is broken. Everything it changes
// lives in `d`, outside this frame, so that a failure's jump back finds it
// whole.
bool DecodeJpegInto(JpegDecoding& d, const unsigned char* data, std::size_t size) {
  // Leaves the library's memory manager pointer null, so the destroy call in the failure branch
  // has nothing to free if creation itself fails.
  std::memset(&d.info, 0, sizeof d.info);
  d.info.err = jpeg_std_error(&d.error.manager);
  // Set after jpeg_std_error, which fills in all handlers and would overwrite these.
  d.error.manager.error_exit = JpegFail;
  // Swallows the library's messages, which would otherwise go to the standard error stream.
  d.error.manager.output_message = [](j_common_ptr) {};
  // The jump point must be set before the first library call that can fail. setjmp gives 0 on the
  // way in and 1 when JpegFail comes back here.
  if (setjmp(d.error.jump)) {
    jpeg_destroy_decompress(&d.info);
    return false;
  }
  jpeg_create_decompress(&d.info);
  jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&d.info, TRUE);
  // Must stand between the two calls around it: reading the header sets the default colour space,
  // and starting the decompression fixes it. RGB matches the three bytes per pixel of the image
  // below.
  d.info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d.info);
  d.image = QImage(static_cast<int>(d.info.output_width), static_cast<int>(d.info.output_height),
                   QImage::Format_RGB888);
  while (d.info.output_scanline < d.info.output_height) {
    // Each row is fetched through scanLine because QImage pads rows to four bytes: 3 pixels take 9
    // bytes, but the next row begins after 12. Reading a row advances output_scanline, which ends
    // the loop.
    JSAMPROW row = d.image.scanLine(static_cast<int>(d.info.output_scanline));
    jpeg_read_scanlines(&d.info, &row, 1);
  }
  jpeg_finish_decompress(&d.info);
  jpeg_destroy_decompress(&d.info);
  return true;
}

// With a width of 0 the label keeps its own size. A given width is fixed while the height still
// follows the font.
QLabel* Label(QWidget* parent, const char16_t* text, int x, int y, int width = 0) {
  auto* label = new QLabel(Q(text), parent);
  label->move(x, y);
  if (width > 0) label->resize(width, label->sizeHint().height());
  return label;
}

QFrame* Bevel(QWidget* parent, int y) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(8, y, 352, 2);
  return line;
}

// Returns the widget with its own type, so that creating, naming and storing it fit in one
// expression.
template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

}  // namespace

// Broken data gives a null image, even if some rows had already been decoded.
QImage DecodeJpeg(const unsigned char* data, std::size_t size) {
  JpegDecoding d;
  if (!DecodeJpegInto(d, data, size)) return QImage();
  return d.image;
}

QImage TVorkelFPrt1CPage::DecodeLogo() {
  return DecodeJpeg(kVelmoraLogoJpeg, kVelmoraLogoJpegSize);
}

// The order matters: PropertyPageCreate fills combo boxes and labels that BuildControls has to
// create first.
TVorkelFPrt1CPage::TVorkelFPrt1CPage(QWidget* parent) : TPropertyPage(parent) {
  BuildControls();
  PropertyPageCreate();
}

TVorkelFPrt1CPage::~TVorkelFPrt1CPage() { PropertyPageDestroy(); }

// Creates the widgets with this page or the image panel as parent, so Qt deletes them along with
// it. The handlers are connected at the end, after the initial values are set, so building the
// page does not count as a change by the user.
void TVorkelFPrt1CPage::BuildControls() {
  setObjectName(QStringLiteral("VorkelFPrt1CPage"));
  setWindowTitle(Q(kPageCaption));
  setFixedSize(368, 327);
  QFont pageFont = font();
  pageFont.setPointSize(8);
  setFont(pageFont);

  imagePanel_ = Named(new QFrame(this), "ImagePanel");
  imagePanel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  imagePanel_->setLineWidth(1);
  imagePanel_->setGeometry(8, 8, 354, 134);
  logoImage_ = Named(new QLabel(imagePanel_), "LogoImage");
  const QImage logo = DecodeLogo();
  logoImage_->setPixmap(QPixmap::fromImage(logo));
  // A logo that cannot be decoded gives a label of size 0 by 0; ImagePanelResize then places the
  // texts from the middle of the panel.
  logoImage_->resize(logo.size());
  QFont small;
  small.setPixelSize(11);
  linkLabel_ = Named(new QLabel(QString::fromLatin1(kMakerSite), imagePanel_), "LinkLabel");
  QFont link(QStringLiteral("Arial"));
  link.setPixelSize(11);
  link.setBold(true);
  link.setItalic(true);
  link.setUnderline(true);
  linkLabel_->setFont(link);
  QPalette blue = linkLabel_->palette();
  blue.setColor(QPalette::WindowText, Qt::blue);
  linkLabel_->setPalette(blue);
  linkLabel_->setCursor(Qt::PointingHandCursor);
  // The link is a plain label, so its clicks are picked up in eventFilter.
  linkLabel_->installEventFilter(this);
  copyrightLabel_ = Named(new QLabel(imagePanel_), "CopyrightLabel");
  versionLabel_ = Named(new QLabel(imagePanel_), "VersionLabel");
  versionLabel_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  for (QLabel* l : {copyrightLabel_, versionLabel_}) l->setFont(small);
  imagePanel_->installEventFilter(this);

  // The add row.
  auto* numberLabel = Named(Label(this, kNumberNEditLabel, 8, 155), "NumberLabel");
  numberNEdit_ = Named(new service::TPOSNumberEdit(this), "NumberNEdit");
  numberNEdit_->setGeometry(60, 152, 56, 21);
  // Limits only what can be added here. ReadDevices takes any number, so a stored device 120 is
  // still listed and can be edited or deleted.
  numberNEdit_->SetMin(1);
  numberNEdit_->SetMax(99);
  numberNEdit_->SetPosition(1);
  numberLabel->setBuddy(numberNEdit_);
  auto* captionLabel = Named(Label(this, kCaptionEditLabel, 126, 155), "CaptionLabel");
  captionEdit_ = Named(new QLineEdit(this), "CaptionEdit");
  captionEdit_->setGeometry(160, 152, 168, 21);
  captionLabel->setBuddy(captionEdit_);
  QFont symbol(QStringLiteral("Symbol"));
  symbol.setBold(true);
  deviceAddButton_ = Named(new QPushButton(Q(kDeviceAddButtonText), this), "DeviceAddButton");
  deviceAddButton_->setGeometry(336, 150, 24, 24);
  deviceAddButton_->setFont(symbol);
  Bevel(this, 182);

  // The device row.
  auto* deviceLabel = Named(Label(this, kDeviceComboLabel, 8, 195), "DeviceLabel");
  deviceCombo_ = Named(new QComboBox(this), "DeviceCombo");
  deviceCombo_->setGeometry(90, 192, 238, 21);
  deviceLabel->setBuddy(deviceCombo_);
  deviceDeleteButton_ =
      Named(new QPushButton(Q(kDeviceDeleteButtonText), this), "DeviceDeleteButton");
  deviceDeleteButton_->setGeometry(336, 190, 24, 24);
  deviceDeleteButton_->setFont(symbol);
  deviceDeleteButton_->setEnabled(false);
  deviceDefaultCheck_ =
      Named(new QCheckBox(Q(kDeviceDefaultCheckText), this), "DeviceDefaultCheck");
  deviceDefaultCheck_->setGeometry(90, 216, 238, 18);
  Bevel(this, 240);

  // The settings block.
  portLabel_ = Named(Label(this, kPortComboLabel, 8, 253), "PortLabel");
  portCombo_ = Named(new QComboBox(this), "PortCombo");
  portCombo_->setGeometry(72, 250, 90, 21);
  baudRateLabel_ = Named(Label(this, kBaudRateComboLabel, 8, 279), "BaudRateLabel");
  baudRateCombo_ = Named(new QComboBox(this), "BaudRateCombo");
  baudRateCombo_->setGeometry(72, 276, 90, 21);
  for (const char16_t* item : kBaudRateItems) baudRateCombo_->addItem(Q(item));
  internalTimeoutLabel_ =
      Named(Label(this, kInternalTimeoutNEditLabel, 170, 253, 128), "InternalTimeoutLabel");
  internalTimeoutNEdit_ = Named(new service::TPOSNumberEdit(this), "InternalTimeoutNEdit");
  internalTimeoutNEdit_->setGeometry(296, 250, 64, 21);
  externalTimeoutLabel_ =
      Named(Label(this, kExternalTimeoutNEditLabel, 170, 279, 128), "ExternalTimeoutLabel");
  externalTimeoutNEdit_ = Named(new service::TPOSNumberEdit(this), "ExternalTimeoutNEdit");
  externalTimeoutNEdit_->setGeometry(296, 276, 64, 21);
  // The upper limit is the largest 32-bit signed value, so every timeout that fits the settings'
  // type can be entered.
  for (service::TPOSNumberEdit* e : {internalTimeoutNEdit_, externalTimeoutNEdit_}) {
    e->SetMax(2147483647);
    e->SetPageIncrement(1000);
  }
  errLoggingCheck_ = Named(new QCheckBox(Q(kErrLoggingCheckText), this), "ErrLoggingCheck");
  errLoggingCheck_->setGeometry(8, 304, 352, 18);
  portLabel_->setBuddy(portCombo_);
  baudRateLabel_->setBuddy(baudRateCombo_);
  internalTimeoutLabel_->setBuddy(internalTimeoutNEdit_);
  externalTimeoutLabel_->setBuddy(externalTimeoutNEdit_);
  // Nothing is selected yet. DeviceComboChange enables these together once there is a device to
  // edit.
  for (QWidget* w : std::initializer_list<QWidget*>{
           portLabel_, portCombo_, baudRateLabel_, baudRateCombo_, internalTimeoutLabel_,
           internalTimeoutNEdit_, externalTimeoutLabel_, externalTimeoutNEdit_, errLoggingCheck_})
    w->setEnabled(false);

  // Tab order as the controls are listed.
  QWidget* order[] = {
      numberNEdit_,          captionEdit_,          deviceCombo_,    deviceAddButton_,
      deviceDeleteButton_,   deviceDefaultCheck_,   portCombo_,      baudRateCombo_,
      internalTimeoutNEdit_, externalTimeoutNEdit_, errLoggingCheck_};
  // setTabOrder links two controls at a time, so the loop joins each one to its predecessor and
  // starts at 1.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // Combo boxes report only the user's choice; check boxes every change, as
  // the handlers expect (they skip what the page itself sets).
  connect(deviceCombo_, &QComboBox::activated, this, [this] { DeviceComboChange(); });
  connect(portCombo_, &QComboBox::activated, this, [this] { PortComboChange(); });
  connect(baudRateCombo_, &QComboBox::activated, this, [this] { BaudRateComboChange(); });
  connect(deviceDefaultCheck_, &QCheckBox::toggled, this, [this] { DeviceDefaultCheckClick(); });
  connect(errLoggingCheck_, &QCheckBox::toggled, this, [this] { ErrLoggingCheckClick(); });
  connect(deviceAddButton_, &QPushButton::clicked, this, [this] { DeviceAddButtonClick(); });
  connect(deviceDeleteButton_, &QPushButton::clicked, this, [this] { DeviceDeleteButtonClick(); });
  internalTimeoutNEdit_->OnChange = [this](service::TPOSCustomNumberEdit&) {
    InternalTimeoutNEditChange();
  };
  externalTimeoutNEdit_->OnChange = [this](service::TPOSCustomNumberEdit&) {
    ExternalTimeoutNEditChange();
  };
}

// Fills the page in dependent steps: the ports and baud rates must be in their lists before
// DeviceComboChange looks up those of the selected device.
void TVorkelFPrt1CPage::PropertyPageCreate() {
  std::vector<service::TPortItem> ports;
  service::GetSerialPortList(ports);
  for (const service::TPortItem& port : ports) {
    // A sorted list, by text without regard to case.
    const QString text = Q(port.Text);
    // Looks for the first item that sorts after the text, so equal texts keep their order of
    // arrival. The comparison is by characters, which puts COM10 before COM2.
    int at = 0;
    while (at < portCombo_->count() &&
           QString::compare(portCombo_->itemText(at), text, Qt::CaseInsensitive) <= 0)
      ++at;
    // The number travels as item data, from where PortComboChange reads it; a port without one
    // gets 0.
    portCombo_->insertItem(at, text, port.Number ? *port.Number : 0);
  }
  // Qt selects the first item put into an empty combo box; this takes the selection back.
  portCombo_->setCurrentIndex(-1);

  try {
    const TZrVersionInfo version;
    const std::uint64_t product = version.ProductVersion();
    // The highest 16 bits hold the major and the next 16 the minor number: 0x0002000500000000 is
    // shown as 2.5.
    versionLabel_->setText(Q(kVersionPrefix) + QString::number(product >> 48) + '.' +
                           QString::number((product >> 32) & 0xFFFF));
    if (version.TranslationCount() > 0) {
      const WideString copyright =
          version.GetStringValue(version.GetTranslation(0), "LegalCopyright");
      if (!copyright.empty()) copyrightLabel_->setText(Q(copyright));
    }
  } catch (...) {
    versionLabel_->clear();
    throw;
  }
  // Called after the texts are set, because the labels are sized by them.
  ImagePanelResize();

  const TDeviceList stored = ReadDevices();
  defaultDevNumber_ = stored.DefaultDevNumber;
  int selected = -1;
  // ReadDevices delivers the numbers in rising order, so each insert lands at the end and an index
  // noted in `selected` is not shifted by later ones.
  for (const TSettingsSet& set : stored.Devices) {
    const TInsertIndex at = FindInsertIndex(set.Number);
    if (at.Found) continue;
    InsertDevice(at.Index, set, set.Number == defaultDevNumber_);
    if (set.Number == defaultDevNumber_) selected = static_cast<int>(at.Index);
  }
  // Without a default among the devices the first one is shown; with no devices the index stays at
  // -1.
  if (selected < 0 && !devices_.empty()) selected = 0;
  deviceCombo_->setCurrentIndex(selected);
  // Setting the index from code does not emit activated(), so the fields have to be filled by this
  // call.
  DeviceComboChange();
}

void TVorkelFPrt1CPage::PropertyPageDestroy() noexcept { devices_.clear(); }

TInsertIndex TVorkelFPrt1CPage::FindInsertIndex(std::int32_t number) const {
  // The qualification is needed: inside the class the plain name means this method, which hides
  // the free function.
  return addin1c::FindInsertIndex(devices_, number);
}

// Keeps devices_ and the combo box in step, so one index serves both. The caption is made before
// `set` is moved away, and if the combo box insert throws, the vector insert is undone.
void TVorkelFPrt1CPage::InsertDevice(std::size_t index, TSettingsSet set, bool isDefault) {
  const QString caption = Q(set.GetCaption(isDefault));
  devices_.insert(devices_.begin() + static_cast<std::ptrdiff_t>(index), std::move(set));
  try {
    deviceCombo_->insertItem(static_cast<int>(index), caption);
  } catch (...) {
    devices_.erase(devices_.begin() + static_cast<std::ptrdiff_t>(index));
    throw;
  }
}

void TVorkelFPrt1CPage::SelectDevice(int index) { deviceCombo_->setCurrentIndex(index); }

// Null when nothing is selected. The pointer leads into devices_ and is valid only until the next
// insert or erase there.
TSettingsSet* TVorkelFPrt1CPage::Selected() {
  const int index = deviceCombo_->currentIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= devices_.size()) return nullptr;
  return &devices_[static_cast<std::size_t>(index)];
}

int TVorkelFPrt1CPage::ShowMessageBox(const WideString& text, const WideString& caption,
                                      std::uint32_t flags) {
  return CurrentUiServices().MessageBox(text, caption, flags);
}

// Call only from inside a catch block: the bare throw raises the current exception again to find
// its type, and without one it would end the program. Exception is tried first so that its wide
// message is used directly.
void TVorkelFPrt1CPage::ShowError() {
  WideString text;
  try {
    throw;
  } catch (const Exception& e) {
    text = e.Message() + u".";
  } catch (const std::exception& e) {
    text = Utf8ToWide(e.what()) + u".";
  } catch (...) {
    text = kUnknownError;
  }
  ShowMessageBox(text, kErrorCaption, mb::MB_ICONERROR);
}

void TVorkelFPrt1CPage::DeviceComboChange() {
  // Setting the controls below fires their change handlers, which would write half-loaded values
  // back into the device. The old flag is kept, not assumed false, so that nested use does not
  // clear it too early.
  const bool was = std::exchange(updating_, true);
  try {
    const TSettingsSet* set = Selected();
    QWidget* const settings[] = {portLabel_,
                                 portCombo_,
                                 baudRateLabel_,
                                 baudRateCombo_,
                                 internalTimeoutLabel_,
                                 internalTimeoutNEdit_,
                                 externalTimeoutLabel_,
                                 externalTimeoutNEdit_,
                                 errLoggingCheck_};
    deviceDeleteButton_->setEnabled(set != nullptr);
    deviceDefaultCheck_->setEnabled(set != nullptr);
    for (QWidget* w : settings) w->setEnabled(set != nullptr);
    if (!set) {
      deviceDefaultCheck_->setChecked(false);
      portCombo_->setCurrentIndex(-1);
      baudRateCombo_->setCurrentIndex(-1);
      internalTimeoutNEdit_->SetText(QString());
      externalTimeoutNEdit_->SetText(QString());
      errLoggingCheck_->setChecked(false);
    } else {
      deviceDefaultCheck_->setChecked(set->Number == defaultDevNumber_);
      // A stored port 3 is looked up as "COM3". If this machine has no such port, findText gives
      // -1 and the box stays empty, while the device keeps its number until the user picks
      // another.
      portCombo_->setCurrentIndex(
          portCombo_->findText(QStringLiteral("COM%1").arg(set->PortNum), Qt::MatchFixedString));
      baudRateCombo_->setCurrentIndex(
          baudRateCombo_->findText(QString::number(set->BaudRate), Qt::MatchFixedString));
      internalTimeoutNEdit_->SetPosition(set->InternalTimeout);
      // The text comes from the position read back from the control, so the field shows what the
      // control really holds.
      internalTimeoutNEdit_->SetText(QString::number(internalTimeoutNEdit_->Position()));
      externalTimeoutNEdit_->SetPosition(set->ExternalTimeout);
      externalTimeoutNEdit_->SetText(QString::number(externalTimeoutNEdit_->Position()));
      errLoggingCheck_->setChecked(set->ErrLogging);
    }
  } catch (...) {
    ShowError();
  }
  // Reached after a failure as well, since ShowError only reports it; otherwise the page would
  // ignore the user's changes from then on.
  updating_ = was;
}

// The common path of the setting handlers: it does nothing while the page fills its own controls
// or when no device is selected, so a handler only has to copy its one value.
template <class F>
void TVorkelFPrt1CPage::ChangeSelected(F&& change) {
  if (updating_) return;
  if (TSettingsSet* set = Selected()) {
    change(*set);
    Modified();
  }
}

void TVorkelFPrt1CPage::PortComboChange() {
  ChangeSelected([this](TSettingsSet& s) {
    const int index = portCombo_->currentIndex();
    // Takes the number stored with the item instead of reading it out of the port's text; no
    // selection gives 0.
    s.PortNum = index < 0 ? 0 : portCombo_->itemData(index).toInt();
  });
}

void TVorkelFPrt1CPage::BaudRateComboChange() {
  ChangeSelected([this](TSettingsSet& s) { s.BaudRate = baudRateCombo_->currentText().toInt(); });
}

void TVorkelFPrt1CPage::InternalTimeoutNEditChange() {
  ChangeSelected(
      [this](TSettingsSet& s) { s.InternalTimeout = internalTimeoutNEdit_->Position(); });
}

void TVorkelFPrt1CPage::ExternalTimeoutNEditChange() {
  ChangeSelected(
      [this](TSettingsSet& s) { s.ExternalTimeout = externalTimeoutNEdit_->Position(); });
}

void TVorkelFPrt1CPage::ErrLoggingCheckClick() {
  ChangeSelected([this](TSettingsSet& s) { s.ErrLogging = errLoggingCheck_->isChecked(); });
}

// Moves the mark in the captions along with the number. If device 1 was the default and 3 is now
// checked, "1*. A" becomes "1. A" first and "3. B" then becomes "3*. B".
void TVorkelFPrt1CPage::DeviceDefaultCheckClick() {
  if (updating_) return;
  try {
    const int position = deviceCombo_->currentIndex();
    TSettingsSet* set = Selected();
    if (!set) return;
    const TInsertIndex current = FindInsertIndex(defaultDevNumber_);
    // Not found when there is no default or when its number belongs to no listed device; then
    // there is no mark to remove.
    if (current.Found)
      deviceCombo_->setItemText(static_cast<int>(current.Index),
                                Q(devices_[current.Index].GetCaption(false)));
    if (deviceDefaultCheck_->isChecked()) {
      deviceCombo_->setItemText(position, Q(set->GetCaption(true)));
      defaultDevNumber_ = set->Number;
    } else {
      // The box is checked only for the default device itself, so unchecking it means that there
      // is none; its mark has been taken off above.
      defaultDevNumber_ = 0;
    }
    SelectDevice(position);
    Modified();
  } catch (...) {
    ShowError();
  }
}

// Adds a device under the chosen number with the default settings of TSettingsSet and selects it,
// so that they can be changed right away. The insert index found by the duplicate check is used
// again for the insert.
void TVorkelFPrt1CPage::DeviceAddButtonClick() {
  try {
    const std::int32_t number = numberNEdit_->Position();
    const TInsertIndex at = FindInsertIndex(number);
    if (at.Found) {
      WideString text = kDuplicateDevice;
      // kDuplicateDevice has to contain "%d". Without it the search gives npos, replace throws,
      // and the user sees that error instead of the warning.
      text.replace(text.find(u"%d"), 2, AsciiToWide(std::to_string(number)));
      ShowMessageBox(text, kPageMessageCaption, mb::MB_ICONWARNING);
      return;
    }
    InsertDevice(at.Index, TSettingsSet(number, W(captionEdit_->text())), false);
    SelectDevice(static_cast<int>(at.Index));
    DeviceComboChange();
    Modified();
  } catch (...) {
    ShowError();
  }
}

void TVorkelFPrt1CPage::DeviceDeleteButtonClick() {
  try {
    const int position = deviceCombo_->currentIndex();
    const TSettingsSet* set = Selected();
    if (!set) return;
    // Only a Yes deletes; No, a closed box or a failed one keep the device.
    if (ShowMessageBox(kDeleteQuestion, kPageMessageCaption, mb::MB_ICONWARNING | mb::MB_YESNO) !=
        mb::IDYES)
      return;
    // Compared before the erase, since `set` points into devices_ and is invalid afterwards.
    if (set->Number == defaultDevNumber_) defaultDevNumber_ = 0;
    {
      // Between the two removals the list and the combo box differ by one entry, so a handler
      // running now could change the wrong device.
      const bool was = std::exchange(updating_, true);
      devices_.erase(devices_.begin() + position);
      deviceCombo_->removeItem(position);
      updating_ = was;
    }
    const int count = static_cast<int>(devices_.size());
    // The next device moves up into the freed place and is selected; after the last one it is the
    // one before. Deleting position 2 of 3 leaves 2 devices and selects min(2, 1) = 1.
    SelectDevice(count == 0 ? -1 : std::min(position, count - 1));
    DeviceComboChange();
    Modified();
  } catch (...) {
    ShowError();
  }
}

// Stores the page's copy, deletions included, since the save replaces the whole list. On failure
// the user is told and false is returned; devices_ keeps the edits for another try.
bool TVorkelFPrt1CPage::UpdateObject() {
  try {
    TDeviceList list;
    list.DefaultDevNumber = defaultDevNumber_;
    list.Devices = devices_;
    SaveDevices(list);
    return true;
  } catch (...) {
    ShowError();
    return false;
  }
}

// Centres the picture and places the texts at fixed offsets from its corner, so they stay on the
// same spot of the picture when the panel changes size.
void TVorkelFPrt1CPage::ImagePanelResize() {
  const QSize picture = logoImage_->size();
  const int left = (imagePanel_->width() - picture.width()) / 2;
  const int top = (imagePanel_->height() - picture.height()) / 2;
  logoImage_->move(left, top);
  linkLabel_->adjustSize();
  linkLabel_->move(left + 26, top + 2);
  copyrightLabel_->adjustSize();
  copyrightLabel_->move(left + 6, top + 112);
  versionLabel_->adjustSize();
  // Right-aligned by hand: a label 40 wide starts at left + 302 and ends at left + 342. adjustSize
  // must come first, as it sets that width.
  versionLabel_->move(left + 342 - versionLabel_->width(), top + 106);
}

void TVorkelFPrt1CPage::LinkLabelClick() {
  QDesktopServices::openUrl(QUrl(QString::fromLatin1(kMakerSite)));
}

// Only looks on: every event is passed to the base class, so the panel and the label still handle
// it themselves.
bool TVorkelFPrt1CPage::eventFilter(QObject* watched, QEvent* e) {
  if (watched == imagePanel_ && e->type() == QEvent::Resize) ImagePanelResize();
  if (watched == linkLabel_ && e->type() == QEvent::MouseButtonRelease) LinkLabelClick();
  return TPropertyPage::eventFilter(watched, e);
}

// Creates a new page for each request, while the factory itself is built once, on the first call.
const automation::ComObjectFactory& VorkelFPrt1CPageFactory() {
  static const TActiveXPropertyPageFactory factory(
      CLSID_VorkelFPrt1CPage, "VorkelFPrt1CPage",
      [](QWidget* parent) { return std::make_unique<TVorkelFPrt1CPage>(parent); });
  return factory;
}

}  // namespace fiscal::addin1c
