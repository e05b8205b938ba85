/*
 * Runs an integer entry field whose one bounded number changes by typing, keys, arrow buttons or
 * calls. Key presses in the inner edit go to the composite first, which may consume them; what the
 * edit then does to its text comes back through textChanged into EditChanged, which derives the
 * position. Stepping goes the other way: StepTo and SetPosition clamp the number, and ShowPosition
 * writes it into the edit. The updating_ flag keeps the two ways from feeding each other, and it
 * is restored before OnChange runs, so a handler may set the text or position again.
 */
#include "service/pos_number_edit.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace fiscal::service {

namespace {

// A whole text of an optional sign and decimal digits within int32.
bool ParseInteger(const QString& text, std::int32_t& value) {
  bool ok = false;
  const qlonglong v = text.toLongLong(&ok, 10);
  // toLongLong skips surrounding blanks, so " 5" would pass without the comparison with the
  // trimmed text.
  if (!ok || text.trimmed() != text) return false;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

QString Decimal(std::int32_t value) { return QString::number(value); }

bool IsBackTab(const QKeyEvent& key) {
  return key.key() == Qt::Key_Backtab ||
         (key.key() == Qt::Key_Tab && (key.modifiers() & Qt::ShiftModifier));
}

}  // namespace

// ---- Inner edit.

TPOSNumSpecEdit::TPOSNumSpecEdit(TPOSCustomNumberEdit& owner) : QLineEdit(&owner), owner_(owner) {}

// QWidget::event moves the focus on Tab before keyPressEvent could see the key, so both Tab keys
// are handed over here and reported as handled.
bool TPOSNumSpecEdit::event(QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QLineEdit::event(e);
}

void TPOSNumSpecEdit::keyPressEvent(QKeyEvent* e) {
  if (owner_.OnKeyDown) owner_.OnKeyDown(owner_, *e);
  if (owner_.EditKeyDown(*e)) return;
  // EditKeyPress reads the first character of the text, so keys without text, such as the arrows,
  // must not get that far.
  if (!e->text().isEmpty()) {
    if (owner_.OnKeyPress) owner_.OnKeyPress(owner_, *e);
    if (owner_.EditKeyPress(*e)) return;
  }
  QLineEdit::keyPressEvent(e);
}

void TPOSNumSpecEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  const bool byKey = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
                     e->reason() == Qt::ShortcutFocusReason;
  if (byKey) {
    // QLineEdit selects everything itself when a key brings the focus, so with AutoSelect off that
    // selection has to be undone.
    if (owner_.AutoSelect())
      selectAll();
    else
      deselect();
  }
  if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
    owner_.EditEntered();
}

void TPOSNumSpecEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // Another window or a menu taking the focus is no leaving of the control.
  if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
    owner_.EditLeft();
}

void TPOSNumSpecEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  QLineEdit::mouseDoubleClickEvent(e);
  owner_.EditDoubleClicked();
}

// ---- Composite.

TPOSCustomNumberEdit::TPOSCustomNumberEdit(QWidget* parent)
    : QWidget(parent),
      edit_(new TPOSNumSpecEdit(*this)),
      arrows_(new QWidget(this)),
      up_(new QToolButton(arrows_)),
      down_(new QToolButton(arrows_)) {
  resize(136, 21);
  setFocusPolicy(Qt::StrongFocus);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(edit_, 1);
  layout->addWidget(arrows_);
  // Click focus only: Tab stops at the composite, whose focusInEvent passes the focus on. A tab
  // stop here as well would make the control count twice.
  edit_->setFocusPolicy(Qt::ClickFocus);
  edit_->setToolTip(QString());

  auto* column = new QVBoxLayout(arrows_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (QToolButton* b : {up_, down_}) {
    b->setArrowType(b == up_ ? Qt::UpArrow : Qt::DownArrow);
    b->setFocusPolicy(Qt::NoFocus);
    // A held button repeats its clicked signal, so each repeat makes one more step and one more
    // OnClick.
    b->setAutoRepeat(true);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    column->addWidget(b);
    b->installEventFilter(this);
    connect(b, &QToolButton::clicked, this, [this, b] { ArrowClicked(b == up_); });
  }
  SetArrowWidth(kDefaultArrowWidth);
  edit_->installEventFilter(this);
  connect(edit_, &QLineEdit::textChanged, this, [this] { EditChanged(); });
  ShowPosition();
}

TPOSCustomNumberEdit::~TPOSCustomNumberEdit() {
  // Gone before this control is half destroyed, so that its last focus-out
  // reaches only a whole control.
  delete edit_;
}

void TPOSCustomNumberEdit::ShowPosition() {
  const QString text = Decimal(position_);
  // setText emits textChanged at once; with the flag up EditChanged ignores it. The former value
  // is put back, not false, so that an enclosing update stays guarded.
  const bool was = std::exchange(updating_, true);
  edit_->setText(text);
  text_ = text;
  updating_ = was;
}

void TPOSCustomNumberEdit::SetPosition(std::int32_t value) {
  value = std::clamp(value, min_, max_);
  // An unchanged position leaves the text alone too: with the edit emptied and Position 0, setting
  // 0 keeps it empty until the focus leaves.
  if (value == position_) return;
  position_ = value;
  ShowPosition();
  Change();
}

void TPOSCustomNumberEdit::SetMax(std::int32_t value) {
  value = std::max(value, min_);
  if (value == max_) return;
  // The new bound must be stored first, as SetPosition clamps to it. With Position 80, a Max of 50
  // gives Position 50 and one OnChange.
  max_ = value;
  SetPosition(std::min(position_, max_));
}

void TPOSCustomNumberEdit::SetMin(std::int32_t value) {
  value = std::min(value, max_);
  if (value == min_) return;
  min_ = value;
  SetPosition(std::max(position_, min_));
}

void TPOSCustomNumberEdit::SetNoEdit(bool value) {
  noEdit_ = value;
  // The edit is read-only while either flag is set, so clearing one does not lift the other.
  edit_->setReadOnly(noEdit_ || readOnly_);
}

void TPOSCustomNumberEdit::SetReadOnly(bool value) {
  readOnly_ = value;
  edit_->setReadOnly(noEdit_ || readOnly_);
}

void TPOSCustomNumberEdit::SetText(const QString& text) {
  if (text == text_ || updating_) return;
  // Stored before the edit is touched: EditChanged then finds the text already equal, and for a
  // text that parses it fires OnChange only if the position moves.
  text_ = text;
  if (textDirect_) {
    const bool was = std::exchange(updating_, true);
    edit_->setText(text);
    updating_ = was;
    Change();
  } else {
    edit_->setText(text);  // parsed by EditChanged
  }
}

int TPOSCustomNumberEdit::ArrowWidth() const { return arrows_->width(); }

void TPOSCustomNumberEdit::SetArrowWidth(int width) {
  arrows_->setFixedWidth(width);
  up_->setFixedWidth(width);
  down_->setFixedWidth(width);
}

bool TPOSCustomNumberEdit::BorderStyle() const { return edit_->hasFrame(); }
void TPOSCustomNumberEdit::SetBorderStyle(bool single) { edit_->setFrame(single); }

QColor TPOSCustomNumberEdit::EditColor() const { return edit_->palette().color(QPalette::Base); }

void TPOSCustomNumberEdit::SetEditColor(const QColor& color) {
  QPalette p = edit_->palette();
  p.setColor(QPalette::Base, color);
  edit_->setPalette(p);
}

void TPOSCustomNumberEdit::SelectAll() { edit_->selectAll(); }
bool TPOSCustomNumberEdit::Focused() const { return edit_->hasFocus(); }
QString TPOSCustomNumberEdit::GetSelTextBuf() const { return edit_->selectedText(); }

void TPOSCustomNumberEdit::Change() {
  if (OnChange) OnChange(*this);
}

void TPOSCustomNumberEdit::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  // The flag serves for a single focus-in. The reason is passed on because the inner edit selects
  // its text by it.
  const bool skip = std::exchange(skipFocus_, false);
  if (!skip) edit_->setFocus(e->reason());
}

bool TPOSCustomNumberEdit::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type type = e->type();
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
      type == QEvent::MouseButtonRelease) {
    auto* child = static_cast<QWidget*>(watched);
    auto* mouse = static_cast<QMouseEvent*>(e);
    // Handlers get the point in the composite's coordinates, whichever child the mouse is over.
    const QPoint at = child->mapTo(this, mouse->position().toPoint());
    const TMouseEvent& handler = type == QEvent::MouseButtonPress ? OnMouseDown
                                 : type == QEvent::MouseMove      ? OnMouseMove
                                                                  : OnMouseUp;
    if (handler) handler(*this, mouse->button(), mouse->modifiers(), at);
    // A release outside the edit is no click. The arrow buttons report theirs through
    // ArrowClicked.
    if (type == QEvent::MouseButtonRelease && watched == edit_ && OnClick &&
        edit_->rect().contains(mouse->position().toPoint()))
      OnClick(*this);
  } else if (type == QEvent::KeyRelease && watched == edit_ && OnKeyUp) {
    OnKeyUp(*this, *static_cast<QKeyEvent*>(e));
  }
  return QWidget::eventFilter(watched, e);
}

// Takes the edit's text as Text and works out Position from it. With 0..100, typing 250 gives
// positions 2, 25 and 100 while Text ends as "250"; EditLeft then shows "100".
void TPOSCustomNumberEdit::EditChanged() {
  if (updating_) return;
  updating_ = true;
  bool changed = false;
  const QString typed = edit_->text();
  std::int32_t candidate = 0;
  // An empty edit or a lone minus is a number not yet finished and counts as 0, which the clamp
  // below may still raise or lower to a bound.
  if (typed.isEmpty() || (typed == QLatin1String("-") && min_ < 0)) {
    candidate = 0;
  } else if (!ParseInteger(typed, candidate)) {
    // The position stays and the text is selected, so the next key replaces it. text_ now holds a
    // valid number and typed does not, so they differ and OnChange fires even though Position is
    // the same.
    candidate = position_;
    text_ = Decimal(position_);
    edit_->selectAll();
  }
  if (text_ != typed) {
    text_ = typed;
    changed = true;
  }
  candidate = std::clamp(candidate, min_, max_);
  if (candidate != position_) {
    position_ = candidate;
    changed = true;
  }
  // Lowered before the event, since SetText called from an OnChange handler would otherwise return
  // without effect.
  updating_ = false;
  if (changed) Change();
}

void TPOSCustomNumberEdit::EditEntered() {
  if (OnEnter) OnEnter(*this);
}

void TPOSCustomNumberEdit::EditLeft() {
  {
    // With the signals blocked, tidying up the text does not reach EditChanged and fires no
    // OnChange; Position is already right.
    const QSignalBlocker detached(edit_);
    edit_->setText(Decimal(position_));
    text_ = edit_->text();
  }
  if (OnExit) OnExit(*this);
}

void TPOSCustomNumberEdit::EditDoubleClicked() {
  if (OnDblClick) OnDblClick(*this);
}

bool TPOSCustomNumberEdit::EditKeyDown(QKeyEvent& key) {
  const Qt::KeyboardModifiers mods = key.modifiers();
  const bool shift = mods & Qt::ShiftModifier;
  if (key.key() == Qt::Key_Tab && !shift) {
    focusNextPrevChild(true);
    return true;
  }
  if (IsBackTab(key)) {
    // Still consumed, so that the edit does not see the key, but the focus stays.
    if (mods & (Qt::ControlModifier | Qt::AltModifier)) return true;
    // The first step lands on this control, which keeps the focus; the second
    // reaches the control before it.
    skipFocus_ = true;
    focusNextPrevChild(false);
    focusNextPrevChild(false);
    return true;
  }
  // With ArrowKeys off these keys go on to the line edit.
  if (!arrowKeys_) return false;
  std::int32_t step = 0;
  int sign = 1;
  switch (key.key()) {
    case Qt::Key_Up:
      step = increment_;
      break;
    case Qt::Key_Down:
      step = increment_;
      sign = -1;
      break;
    case Qt::Key_PageUp:
      step = pageIncrement_;
      break;
    case Qt::Key_PageDown:
      step = pageIncrement_;
      sign = -1;
      break;
    default:
      return false;
  }
  // Read-only still consumes the key. The sum is taken in 64 bits, as a position near the int32
  // limit plus the step could overflow; 98 plus 5 with Max 100 ends at 100.
  if (!shift) {
    if (!readOnly_)
      StepTo(static_cast<std::int64_t>(position_) + sign * static_cast<std::int64_t>(step));
    return true;
  }
  // Shifted: to the end the key's direction points at.
  if (step == 0) return false;
  // A negative increment turns the direction round: with -1, Shift+Up goes to Min.
  if (!readOnly_) SetPosition((step > 0) == (sign > 0) ? max_ : min_);
  return true;
}

bool TPOSCustomNumberEdit::EditKeyPress(QKeyEvent& key) {
  const QChar ch = key.text().front();
  // isDigit also accepts the digits of other scripts; the bound leaves 0 to 9.
  if (ch.isDigit() && ch.unicode() < 0x80) return false;
  if (ch == u'\b') return false;
  if (ch == u'-') {
    // Typing replaces a selection, so its start is where the minus would land. With "12" selected
    // whole and a negative Min, the minus is accepted.
    const int start = edit_->hasSelectedText() ? edit_->selectionStart() : edit_->cursorPosition();
    return !(min_ < 0 && start == 0);
  }
  // Control characters (Return, Escape, shortcuts) keep their meaning; any
  // other character is dropped.
  return ch.unicode() >= 0x20;
}

void TPOSCustomNumberEdit::ArrowClicked(bool up) {
  if (!readOnly_ && up && position_ < max_) {
    edit_->setModified(true);
    StepTo(static_cast<std::int64_t>(position_) + increment_);
  } else if (!readOnly_ && !up && min_ < position_) {
    edit_->setModified(true);
    StepTo(static_cast<std::int64_t>(position_) - increment_);
  }
  // Fires for every click, also at a bound or when read-only, and after any OnChange of the step.
  if (OnClick) OnClick(*this);
}

void TPOSCustomNumberEdit::StepTo(std::int64_t value) {
  // Clamped while still 64 bits wide; the narrowing then cannot lose anything.
  SetPosition(static_cast<std::int32_t>(std::clamp<std::int64_t>(value, min_, max_)));
}

}  // namespace fiscal::service
