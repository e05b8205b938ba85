#pragma once
// TPOSNumberEdit: the integer entry field of the service program's dialogs and
// of the 1C add-in's property page. An edit box that takes only digits and a
// minus sign, with two arrow buttons on its right, a bounded value Position,
// stepping by keys and buttons, and an OnChange event.
//
// The control's Text is kept apart from the inner edit's text: while the user
// types, Text mirrors what is typed (also an invalid or out-of-range text)
// and Position keeps the last value that parsed, clamped to Min..Max; when the
// focus leaves, the edit is rewritten with Position. With TextDirect, Text is
// shown as it is and never parsed.

#include <QLineEdit>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

class QToolButton;

namespace fiscal::service {

class TPOSCustomNumberEdit;

// The inner edit box: Tab and Shift+Tab reach the composite's key handling
// instead of moving the focus on their own.
class TPOSNumSpecEdit : public QLineEdit {
 public:
  explicit TPOSNumSpecEdit(TPOSCustomNumberEdit& owner);

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  TPOSCustomNumberEdit& owner_;
};

class TPOSCustomNumberEdit : public QWidget {
 public:
  using TNotifyEvent = std::function<void(TPOSCustomNumberEdit& sender)>;
  using TKeyEvent = std::function<void(TPOSCustomNumberEdit& sender, QKeyEvent& key)>;
  using TMouseEvent = std::function<void(TPOSCustomNumberEdit& sender, Qt::MouseButton button,
                                         Qt::KeyboardModifiers modifiers, QPoint at)>;

  static constexpr int kDefaultArrowWidth = 15;

  explicit TPOSCustomNumberEdit(QWidget* parent = nullptr);
  ~TPOSCustomNumberEdit() override;

  std::int32_t Position() const noexcept { return position_; }
  // Clamped to Min..Max; a change rewrites the text and fires OnChange.
  void SetPosition(std::int32_t value);
  std::int32_t Max() const noexcept { return max_; }
  // At least Min; Position follows.
  void SetMax(std::int32_t value);
  std::int32_t Min() const noexcept { return min_; }
  // At most Max; Position follows.
  void SetMin(std::int32_t value);
  std::int32_t Increment() const noexcept { return increment_; }
  void SetIncrement(std::int32_t value) noexcept { increment_ = value; }
  std::int32_t PageIncrement() const noexcept { return pageIncrement_; }
  void SetPageIncrement(std::int32_t value) noexcept { pageIncrement_ = value; }
  bool ArrowKeys() const noexcept { return arrowKeys_; }
  void SetArrowKeys(bool value) noexcept { arrowKeys_ = value; }
  // The text cannot be typed; buttons and keys still step.
  bool NoEdit() const noexcept { return noEdit_; }
  void SetNoEdit(bool value);
  // Neither typing nor stepping changes the value.
  bool ReadOnly() const noexcept { return readOnly_; }
  void SetReadOnly(bool value);
  bool TextDirect() const noexcept { return textDirect_; }
  void SetTextDirect(bool value) noexcept { textDirect_ = value; }

  // The control's text (see above). Setting it with TextDirect shows it as it
  // is and fires OnChange; without, the edit takes it and parses it.
  const QString& Text() const noexcept { return text_; }
  void SetText(const QString& text);

  int ArrowWidth() const;
  void SetArrowWidth(int width);
  bool AutoSelect() const noexcept { return autoSelect_; }
  void SetAutoSelect(bool value) noexcept { autoSelect_ = value; }
  bool BorderStyle() const;  // true: single border
  void SetBorderStyle(bool single);
  QColor EditColor() const;
  void SetEditColor(const QColor& color);

  void SelectAll();
  // True when the inner edit has the focus.
  bool Focused() const;
  QString GetSelTextBuf() const;

  TPOSNumSpecEdit* Edit() const noexcept { return edit_; }
  QToolButton* UpButton() const noexcept { return up_; }
  QToolButton* DownButton() const noexcept { return down_; }

  QSize sizeHint() const override { return {136, 21}; }

  TNotifyEvent OnChange;
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyPress;
  TKeyEvent OnKeyUp;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseMove;
  TMouseEvent OnMouseUp;

 protected:
  virtual void Change();

  void focusInEvent(QFocusEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  friend class TPOSNumSpecEdit;

  void EditChanged();
  void EditEntered();
  void EditLeft();
  // The inner edit's key press; true when the key is consumed.
  bool EditKeyDown(QKeyEvent& key);
  bool EditKeyPress(QKeyEvent& key);
  void EditDoubleClicked();
  void ArrowClicked(bool up);
  void StepTo(std::int64_t value);
  void ShowPosition();

  TPOSNumSpecEdit* edit_;
  QWidget* arrows_;
  QToolButton* up_;
  QToolButton* down_;
  std::int32_t position_ = 0;
  std::int32_t max_ = 100;
  std::int32_t min_ = 0;
  std::int32_t increment_ = 1;
  std::int32_t pageIncrement_ = 1;
  bool arrowKeys_ = true;
  bool noEdit_ = false;
  bool readOnly_ = false;
  bool textDirect_ = false;
  bool autoSelect_ = true;
  QString text_;
  bool updating_ = false;
  bool skipFocus_ = false;
};

// The control as the forms place it; adds nothing to its base.
class TPOSNumberEdit : public TPOSCustomNumberEdit {
 public:
  using TPOSCustomNumberEdit::TPOSCustomNumberEdit;
};

}  // namespace fiscal::service
