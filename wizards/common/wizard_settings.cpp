/*
 * Exports driver settings to an .xch file and sends such a file back to the driver. Export turns
 * setting nodes into a tree of check states, lets the user change them in a dialog, merges the
 * checked leaves into purpose sets, reads those purposes from the driver and writes the file last.
 * Import parses the whole file before the first driver call. Both directions share TXchContents,
 * which ReadXchFile and WriteXchFile convert from and to bytes. Driver refusals become exceptions
 * that the two entry points catch and show, except for a fixed set of codes that merely skip an
 * entry.
 */
#include "wizards/common/wizard_settings.h"

#include <fcntl.h>

#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>

#include "driver/common/data_codec.h"
#include "platform/ini/ini_file.h"
#include "platform/registry/store_files.h"
#include "platform/sysutils/exceptions.h"
#include "platform/ui/ui_services.h"
#include "wizards/common/late_bound.h"
#include "wizards/common/wizard_strings.h"
#include "wizards/common/wizard_values.h"

namespace quillon::wizards {
namespace {

// clang-format off
const char kSelectCaption[] = "Выбор настроек";
const char kOkCaption[] = "OK";
const char kCancelCaption[] = "Отмена";
// clang-format on

// The tree of the selection dialog; it tells where a node's check box is.
class TSettingsTree final : public QTreeWidget {
 public:
  explicit TSettingsTree(QWidget* parent) : QTreeWidget(parent) {}

  // Works in viewport coordinates, as visualItemRect does. The check indicator is switched on by
  // hand because the style reserves room for a box only when the option asks for one.
  bool HitsCheckBox(QTreeWidgetItem* item, const QPoint& at) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualItemRect(item);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
    return box.contains(at);
  }
};

}  // namespace

bool IsExportSkippedCode(int code) noexcept {
  return std::find(ExportSkippedCodes.begin(), ExportSkippedCodes.end(), code) !=
         ExportSkippedCodes.end();
}

// Builds one tree node per setting node, at the same index; the dialog's items and SelectSettings
// depend on that match. A parent's initial state is replaced by one derived from its children.
TSelectionTree SelectionTreeOf(std::span<const RSettingNode> nodes) {
  TSelectionTree tree;
  tree.reserve(nodes.size());
  for (const RSettingNode& node : nodes) {
    TSelectionNode n;
    n.name = QString::fromUtf16(node.Name.data(), static_cast<qsizetype>(node.Name.size()));
    n.parent = node.Parent == kTopLevelNode ? -1 : node.Parent;
    // Nodes holding passwords start unchecked, so they stay out of an export unless the user
    // checks them.
    n.state = HoldsPasswords(node) ? kStateUnchecked : kStateChecked;
    tree.push_back(std::move(n));
  }
  // Children come after their parents: from the last node back, each parent
  // takes the state of its children.
  std::vector<TTreeStates> children(tree.size());
  std::vector<bool> hasChildren(tree.size(), false);
  // Going backwards finishes a node before its parent is reached. With node 0 as parent of 1
  // (checked) and 2 (unchecked), passes 2 and 1 add both states to children[0], and pass 0 then
  // derives the parent's state from the two.
  for (std::size_t i = tree.size(); i-- > 0;) {
    if (hasChildren[i]) tree[i].state = StateFromSet(children[i]);
    const int parent = tree[i].parent;
    if (parent >= 0) {
      children[static_cast<std::size_t>(parent)].Add(tree[i].state);
      hasChildren[static_cast<std::size_t>(parent)] = true;
    }
  }
  return tree;
}

// ---- TfrmWizard_SelectSettings --------------------------------------------------------

TfrmWizard_SelectSettings::TfrmWizard_SelectSettings(const TSelectionTree& nodes)
    : TQelForm(kClientWidth, kClientHeight, QString::fromUtf8(kSelectCaption)),
      tvSettings_(new TSettingsTree(this)),
      btnOK_(AddButton("btnOK", QString::fromUtf8(kOkCaption), 192, 310, 75, 25, mrOk)),
      btnCancel_(
          AddButton("btnCancel", QString::fromUtf8(kCancelCaption), 274, 310, 75, 25, mrCancel)) {
  setObjectName(QStringLiteral("frmWizard_SelectSettings"));
  tvSettings_->setObjectName(QStringLiteral("TVSettings"));
  tvSettings_->setGeometry(8, 8, 341, 294);
  tvSettings_->setHeaderHidden(true);
  tvSettings_->setColumnCount(1);
  tvSettings_->setIndentation(19);
  tvSettings_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tvSettings_->setSelectionMode(QAbstractItemView::SingleSelection);
  SetDefaultButton(btnOK_);
  SetCancelButton(btnCancel_);
  // items_ holds just the nodes built so far, so a parent must precede its children; an index that
  // is not there yet puts the node at the top level.
  for (const TSelectionNode& node : nodes) {
    QTreeWidgetItem* parent =
        node.parent >= 0 && static_cast<std::size_t>(node.parent) < items_.size()
            ? items_[static_cast<std::size_t>(node.parent)]
            : nullptr;
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvSettings_);
    item->setText(0, node.name);
    // The tree keeps its own states: Qt must not toggle the boxes itself.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    StoreNodeState(item, node.state);
    items_.push_back(item);
  }
  if (!items_.empty()) tvSettings_->setCurrentItem(items_.front());
  tvSettings_->installEventFilter(this);
  tvSettings_->viewport()->installEventFilter(this);
}

QTreeWidgetItem* TfrmWizard_SelectSettings::Node(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < items_.size()
             ? items_[static_cast<std::size_t>(index)]
             : nullptr;
}

std::vector<int> TfrmWizard_SelectSettings::States() const {
  std::vector<int> states;
  states.reserve(items_.size());
  for (const QTreeWidgetItem* item : items_) states.push_back(NodeState(item));
  return states;
}

void TfrmWizard_SelectSettings::FormShow() {
  tvSettings_->expandAll();
  UpdateOKButton();
}

// The first top-level node alone decides: unchecked turns OK off. With no node at all OK stays
// enabled.
void TfrmWizard_SelectSettings::UpdateOKButton() {
  const QTreeWidgetItem* root = tvSettings_->topLevelItem(0);
  btnOK_->setEnabled(root == nullptr || NodeState(root) != kStateUnchecked);
}

void TfrmWizard_SelectSettings::ToggleNode(QTreeWidgetItem* node) {
  if (node == nullptr) return;
  ToggleNodeState(node);
  UpdateOKButton();
}

void TfrmWizard_SelectSettings::showEvent(QShowEvent* event) {
  TQelForm::showEvent(event);
  FormShow();
}

bool TfrmWizard_SelectSettings::TVSettingsKeyDown(const QKeyEvent* event) {
  if (event->key() != Qt::Key_Space) return false;
  // The space key is the tree's own: with a modifier it does nothing.
  if (event->modifiers() == Qt::NoModifier) ToggleNode(tvSettings_->currentItem());
  return true;
}

// Takes left presses on a check box and nothing else: a press on the text or the expander goes on
// to the tree. A press taken here does not reach the tree, so the current item is set by hand. The
// cast relies on the constructor having made a TSettingsTree.
bool TfrmWizard_SelectSettings::TVSettingsMouseDown(const QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  const QPoint at = event->position().toPoint();
  QTreeWidgetItem* item = tvSettings_->itemAt(at);
  if (item == nullptr || !static_cast<TSettingsTree*>(tvSettings_)->HitsCheckBox(item, at))
    return false;
  tvSettings_->setCurrentItem(item);
  ToggleNode(item);
  return true;
}

bool TfrmWizard_SelectSettings::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tvSettings_ && event->type() == QEvent::KeyPress)
    return TVSettingsKeyDown(static_cast<QKeyEvent*>(event));
  // Qt reports the second of two quick clicks as a double click in place of a press; taking both
  // kinds makes each click toggle the box.
  if (watched == tvSettings_->viewport() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
    return TVSettingsMouseDown(static_cast<QMouseEvent*>(event));
  return TQelForm::eventFilter(watched, event);
}

// The states are copied back by index after OK; on cancel `nodes` stays as it was.
bool RunSelectSettingsDialog(TSelectionTree& nodes, bool /*exporting*/) {
  TfrmWizard_SelectSettings form(nodes);
  if (form.ShowModal() != mrOk) return false;
  const std::vector<int> states = form.States();
  for (std::size_t i = 0; i < nodes.size() && i < states.size(); ++i) nodes[i].state = states[i];
  return true;
}

bool SelectSettings(std::span<const RSettingNode> nodes, TCaptionPurposeSet& captions,
                    TValuePurposeSet& values, TPictureSet& pictures) {
  TSelectionTree tree = SelectionTreeOf(nodes);
  if (!CurrentWizardUi().SelectSettings(tree, true)) return false;
  std::vector<bool> hasChildren(tree.size(), false);
  for (const TSelectionNode& n : tree) {
    if (n.parent >= 0 && static_cast<std::size_t>(n.parent) < tree.size())
      hasChildren[static_cast<std::size_t>(n.parent)] = true;
  }
  captions = {};
  values = {};
  pictures = 0;
  for (std::size_t i = 0; i < tree.size() && i < nodes.size(); ++i) {
    // Leaves alone decide. If node 0 has child 1 checked and child 2 unchecked, just nodes[1] is
    // merged; node 0 adds nothing of its own even when checked.
    if (hasChildren[i] || tree[i].state != kStateChecked) continue;
    captions.Unite(nodes[i].Captions);
    values.Unite(nodes[i].Values);
    pictures |= nodes[i].Pictures;
  }
  return true;
}

// ---- Export and import -------------------------------------------------------------

namespace {

using fiscal::AnsiString;
using fiscal::WideString;
using fiscal::ini::IniDocument;

// clang-format off
const char kExportText[] = "Запись настроек:";
const char kImportText[] = "Загрузка настроек:";
const char16_t kFilterName[] = u"Файлы импорта/экспорта(*.xch)";
const char16_t kAllFilesName[] = u"Все файлы";
const char kBadFileText[] = "Неверный файл настроек";
const char kSectionText[] = "раздел";
const char kKeyText[] = "ключ";
const char kLineText[] = "строка";
// clang-format on

const char kCaptions[] = "Captions";
const char kValues[] = "Values";
const char kPictures[] = "Pictures";

// Purposes an export asks for, and its steps: one per purpose and one for
// the pictures.
constexpr int kLastCaptionPurpose = 200;
constexpr int kLastValuePurpose = 195;
// Both purpose ranges start at 0: 201 captions + 196 values + 1 = 398.
constexpr int kExportSteps = (kLastCaptionPurpose + 1) + (kLastValuePurpose + 1) + 1;
static_assert(kExportSteps == 398);

constexpr int kPictureReport = 21;
constexpr int kPictureRecords = 3;
constexpr int kNoMoreItems = -17;
// Picture lines travel as decimal triplets.
constexpr int kTripletStreamFormat = 0;

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The driver's members, late-bound.
class TDriverCalls {
 public:
  explicit TDriverCalls(const Variant& driver) : driver_(driver) {}

  int Code() const { return LateGet(driver_, u"ResultCode").AsInteger(); }
  int Call(std::u16string_view method) const { return LateCall(driver_, method).AsInteger(); }
  Variant Get(std::u16string_view property) const { return LateGet(driver_, property); }
  void Put(std::u16string_view property, Variant value) const {
    LatePut(driver_, property, std::move(value));
  }
  // A put the driver must take: its refusal is an error.
  void PutChecked(std::u16string_view property, Variant value) const {
    Put(property, std::move(value));
    Check(Code());
  }
  // Puts the purpose, then runs `method`: the driver's result of the two.
  int OnPurpose(std::u16string_view purposeName, int purpose, std::u16string_view method) const {
    // A property put returns nothing, so a refused purpose shows only in ResultCode. It is tested
    // before the method runs, and a refusal is returned without calling it.
    Put(purposeName, Variant::Int32(purpose));
    const int code = Code();
    return code != 0 ? code : Call(method);
  }
  // Code 0 passes. The description is fetched at the moment of throwing, so check a code before
  // another driver call can replace the text.
  void Check(int code) const {
    if (code != 0) throw EWizardDriverError(code, Get(u"ResultDescription").AsString());
  }

 private:
  const Variant& driver_;
};

// Picture lines in decimal triplets for the length of a transfer; the
// driver's stream format and progress switch are given back afterwards.
class TPictureTransfer {
 public:
  explicit TPictureTransfer(const TDriverCalls& calls)
      : calls_(calls),
        streamFormat_(calls.Get(u"StreamFormat")),
        showProgress_(calls.Get(u"ShowProgress")) {
    calls_.PutChecked(u"StreamFormat", Variant::Int32(kTripletStreamFormat));
  }
  ~TPictureTransfer() {
    // This can run while a driver error is unwinding the stack, where an exception leaving the
    // destructor would end the program, so failures here are dropped. The error under way already
    // carries its own code and text.
    try {
      calls_.Call(u"ClearOutput");
      calls_.Put(u"StreamFormat", streamFormat_);
      calls_.Put(u"ShowProgress", showProgress_);
    } catch (...) {
    }
  }
  TPictureTransfer(const TPictureTransfer&) = delete;
  TPictureTransfer& operator=(const TPictureTransfer&) = delete;

 private:
  const TDriverCalls& calls_;
  Variant streamFormat_;
  Variant showProgress_;
};

// The progress dialog for the length of a scope.
class TProgressShown {
 public:
  // The destructor hides the dialog, so when an error is thrown it is gone before the entry
  // points' handlers show the message.
  TProgressShown(const char* text, int steps) {
    ShowWizardProgress(WizardCaption(), QString::fromUtf8(text), steps);
  }
  ~TProgressShown() { HideWizardProgress(); }
  TProgressShown(const TProgressShown&) = delete;
  TProgressShown& operator=(const TProgressShown&) = delete;
};

std::optional<std::string> AskFile(bool save) {
  fiscal::FileQuestion question;
  question.filter = WideString(kFilterName) + u";;" + kAllFilesName + u" (*)";
  question.defaultSuffix = u"xch";
  question.save = save;
  const std::optional<WideString> path = fiscal::CurrentUiServices().AskFileName(question);
  if (!path || path->empty()) return std::nullopt;
  return fiscal::WideToUtf8(*path);
}

// What a new file gets from the user's file-creation mask.
mode_t DocumentMode() {
  // 022 stands when the status file cannot be opened or has no Umask line. The mask is read from
  // there because umask() returns it only by setting a new one for the whole process. The value is
  // octal: 0022 gives 0666 & ~022 = 0644, and 0077 gives 0600.
  mode_t mask = 022;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[128];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) mask = static_cast<mode_t>(value);
    }
    std::fclose(status);
  }
  return 0666 & ~mask;
}

AnsiString Number(int n) { return std::to_string(n); }

[[noreturn]] void RaiseFileDefect(std::string_view where) {
  throw EXchFileError(fiscal::Utf8ToWide(std::string(kBadFileText) + ": " + std::string(where)));
}

[[noreturn]] void RaiseEntryDefect(std::string_view section, std::string_view key) {
  RaiseFileDefect(std::string(kSectionText) + " [" + std::string(section) + "], " + kKeyText + " " +
                  std::string(key));
}

// The whole text must be a number that fits an int: "12" and "-5" pass, while "", "12a", " 12",
// "+12" and "99999999999" fail.
bool ToInteger(std::string_view text, int& value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end && !text.empty();
}

bool IsPictureLine(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.size());
  try {
    return StreamTextToBytes(text, kTripletStreamFormat, bytes, 0) > 0;
  } catch (...) {
    return false;
  }
}

// The keys of a section with their values as the profile functions read
// them, in code-page bytes.
std::vector<std::pair<std::string, AnsiString>> EntriesOf(const IniDocument& doc,
                                                          std::string_view section, bool utf8) {
  std::vector<std::pair<std::string, AnsiString>> entries;
  for (const std::string& key : doc.Keys(section)) {
    std::string value = doc.Get(section, key).value_or(std::string());
    if (utf8) value = fiscal::WideToAnsi(fiscal::Utf8ToWide(value));
    entries.emplace_back(key, std::move(value));
  }
  return entries;
}

}  // namespace

// Parses strictly: a malformed line, a non-integer key or an unreadable value throws, so a caller
// never gets partial contents. Entries keep the order in which Keys returns them; the numbers in
// the picture keys are checked but not used for sorting.
TXchContents ReadXchFile(std::string_view bytes) {
  const bool utf8 = bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark;
  const IniDocument doc = IniDocument::Parse(bytes);
  if (!doc.MalformedLines().empty())
    RaiseFileDefect(std::string(kLineText) + " " + Number(doc.MalformedLines().front()));
  TXchContents contents;
  for (const auto& [key, value] : EntriesOf(doc, kCaptions, utf8)) {
    int purpose = 0;
    if (!ToInteger(key, purpose)) RaiseEntryDefect(kCaptions, key);
    contents.captions.emplace_back(purpose, fiscal::AnsiToWide(UnescapeControlChars(value)));
  }
  for (const auto& [key, value] : EntriesOf(doc, kValues, utf8)) {
    int purpose = 0;
    double number = 0;
    if (!ToInteger(key, purpose) || !ParseFloatAnySeparator(QString::fromLatin1(value), number))
      RaiseEntryDefect(kValues, key);
    contents.values.emplace_back(purpose, number);
  }
  bool open = false;  // a picture has lines not yet closed by an empty entry
  std::string lastKey;
  // With X and Y standing for triplet lines, the values X, Y, "", X, "" are two pictures. X, "",
  // "" fails at the third entry, where nothing is open.
  for (const auto& [key, value] : EntriesOf(doc, kPictures, utf8)) {
    int line = 0;
    if (!ToInteger(key, line)) RaiseEntryDefect(kPictures, key);
    // An empty entry closes a picture that has lines; a line is triplets.
    if (value.empty() ? !open : !IsPictureLine(value)) RaiseEntryDefect(kPictures, key);
    open = !value.empty();
    lastKey = key;
    contents.pictureLines.push_back(value);
  }
  // A picture left open by the last entry is refused, so ImportSettings can count on an EndAdd for
  // each BeginAdd.
  if (open) RaiseEntryDefect(kPictures, lastKey);
  return contents;
}

std::string WriteXchFile(const TXchContents& contents) {
  IniDocument doc;
  // Control characters are escaped because a line break inside a caption would split its entry.
  // ReadXchFile undoes the steps in reverse: unescape, then widen.
  for (const auto& [purpose, caption] : contents.captions)
    doc.Set(kCaptions, Number(purpose),
            '"' + EscapeControlChars(fiscal::WideToAnsi(caption)) + '"');
  for (const auto& [purpose, value] : contents.values)
    doc.Set(kValues, Number(purpose), FormatFloatRegional(value).toStdString());
  // Numbers run on across pictures, and closing entries take one too: pictures of two lines and
  // one line use keys 1, 2, 3 (empty), 4 and 5 (empty).
  int line = 1;
  for (const AnsiString& text : contents.pictureLines) doc.Set(kPictures, Number(line++), text);
  return doc.Serialize("\r\n");
}

// Returns true once the file is written; cancelling either dialog returns false silently, and an
// error returns false after its message. Writing comes after the last driver read, so a failed
// read leaves an existing file untouched.
bool ExportSettings(const Variant& driver, std::span<const RSettingNode> nodes,
                    bool appendExclamation) noexcept {
  try {
    TCaptionPurposeSet captions;
    TValuePurposeSet values;
    TPictureSet pictures = 0;
    if (!SelectSettings(nodes, captions, values, pictures)) return false;
    const std::optional<std::string> path = AskFile(true);
    if (!path) return false;

    const TDriverCalls calls(driver);
    TXchContents contents;
    {
      const TProgressShown progress(kExportText, kExportSteps);
      // Steps for unselected purposes too, since the total of 398 counts them. A skipped code
      // leaves the purpose out of the file; another non-zero code throws and ends the export.
      for (int p = 0; p <= kLastCaptionPurpose; ++p) {
        if (captions.Has(p)) {
          const int code = calls.OnPurpose(u"CaptionPurpose", p, u"GetCaption");
          if (code == 0)
            contents.captions.emplace_back(p, calls.Get(u"Caption").AsString());
          else if (!IsExportSkippedCode(code))
            calls.Check(code);
        }
        StepWizardProgress();
      }
      for (int p = 0; p <= kLastValuePurpose; ++p) {
        if (values.Has(p)) {
          const int code = calls.OnPurpose(u"ValuePurpose", p, u"GetValue");
          if (code == 0)
            contents.values.emplace_back(p, calls.Get(u"Value").AsDouble());
          else if (!IsExportSkippedCode(code))
            calls.Check(code);
        }
        StepWizardProgress();
      }
      if ((pictures & kPictureArray) != 0) {
        const TPictureTransfer transfer(calls);
        calls.Check(calls.Call(u"GetStatusPictureArray"));
        // PictureNumber holds the count after GetStatusPictureArray and selects a picture in the
        // loop, so the count has to be saved before the first put.
        const int count = calls.Get(u"PictureNumber").AsInteger();
        for (int n = 1; n <= count; ++n) {
          calls.Put(u"PictureNumber", Variant::Int32(n));
          calls.Put(u"ReportType", Variant::Int32(kPictureReport));
          calls.Put(u"ShowProgress", Variant::Bool(false));
          calls.Check(calls.Call(u"BeginReport"));
          const std::size_t first = contents.pictureLines.size();
          int code = 0;
          // Collects lines until GetRecord returns non-zero. -17 is the normal end of a picture;
          // Check throws for another code.
          while ((code = calls.Call(u"GetRecord")) == 0) {
            // A line without bytes cannot be sent back.
            AnsiString line = fiscal::WideToAnsi(calls.Get(u"InboundStream").AsString());
            if (!line.empty()) contents.pictureLines.push_back(std::move(line));
          }
          if (code != kNoMoreItems) calls.Check(code);
          // A picture without lines is not stored again: it gets no entry.
          if (contents.pictureLines.size() > first) contents.pictureLines.emplace_back();
          calls.Check(calls.Call(u"EndReport"));
        }
      }
      StepWizardProgress();
    }
    // The mode follows the selection, not what was read: a chosen password caption gives 0600,
    // readable and writable by the owner alone, whatever the user's mask.
    const mode_t mode = captions.Intersects(kPasswordCaptions) ? 0600 : DocumentMode();
    if (!fiscal::store_files::WriteFileAtomically(*path, WriteXchFile(contents), mode, true))
      throw fiscal::EOSError(errno);
    return true;
  } catch (...) {
    ShowCaughtWizardError(appendExclamation);
    return false;
  }
}

// Returns false on cancelling or when the file cannot be opened, read or parsed, and true once
// sending has begun, even if an error follows, because the driver's settings may then be partly
// changed.
bool ImportSettings(const Variant& driver, bool appendExclamation) noexcept {
  bool sent = false;
  try {
    const std::optional<std::string> path = AskFile(false);
    if (!path) return false;
    std::string bytes;
    {
      // The descriptor closes at the end of this block. EOSError takes errno before that close can
      // overwrite it.
      const fiscal::store_files::Fd fd(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
      if (fd.get() < 0 || !fiscal::store_files::ReadAll(fd.get(), bytes))
        throw fiscal::EOSError(errno);
    }
    // Parsed completely before the driver is touched, so a defective file changes no setting.
    const TXchContents contents = ReadXchFile(bytes);

    const TDriverCalls calls(driver);
    const TProgressShown progress(kImportText, contents.Keys());
    sent = true;
    // Sends one entry: purpose, then field, then method, each tried only if the step before gave
    // 0. A skipped code drops this entry and the import goes on; another code throws.
    const auto send = [&](std::u16string_view purposeName, int purpose, std::u16string_view field,
                          Variant value, std::u16string_view method) {
      calls.Put(purposeName, Variant::Int32(purpose));
      int code = calls.Code();
      if (code == 0) {
        calls.Put(field, std::move(value));
        code = calls.Code();
      }
      if (code == 0) code = calls.Call(method);
      if (code != 0 && !IsExportSkippedCode(code)) calls.Check(code);
      StepWizardProgress();
    };
    for (const auto& [purpose, caption] : contents.captions)
      send(u"CaptionPurpose", purpose, u"Caption", Variant::String(caption), u"SetCaption");
    for (const auto& [purpose, value] : contents.values)
      send(u"ValuePurpose", purpose, u"Value", Variant::Double(value), u"SetValue");
    // A file without pictures leaves the driver's pictures alone; otherwise the old ones are
    // cleared before the first new line is sent.
    if (!contents.pictureLines.empty()) {
      calls.Check(calls.Call(u"ClearPictureArray"));
      const TPictureTransfer transfer(calls);
      calls.Put(u"RecordType", Variant::Int32(kPictureRecords));
      calls.Put(u"ShowProgress", Variant::Bool(false));
      // Tells whether a picture is open. The entries X, Y, "" run BeginAdd, SetRecord, SetRecord,
      // EndAdd; a line after that begins a new picture.
      bool adding = false;
      for (const AnsiString& line : contents.pictureLines) {
        if (line.empty()) {
          calls.Check(calls.Call(u"EndAdd"));
          adding = false;
        } else {
          if (!adding) calls.Check(calls.Call(u"BeginAdd"));
          adding = true;
          calls.Put(u"OutboundStream", Variant::String(fiscal::AnsiToWide(line)));
          calls.Check(calls.Call(u"SetRecord"));
        }
        StepWizardProgress();
      }
    }
    return true;
  } catch (...) {
    ShowCaughtWizardError(appendExclamation);
    return sent;
  }
}

}  // namespace quillon::wizards
