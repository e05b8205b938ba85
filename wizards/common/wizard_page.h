#pragma once
// The pages of a wizard and the list through which the main form reads and
// writes them.
//
// A page shows one group of settings. It reads them into its controls and
// writes them back through the driver, stepping the progress once per
// setting, and it emits `modified` whenever the user changes a control. A
// read or write that stops reports failure with its own text; nothing it
// raises leaves the page.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace quillon::wizards {

// The outcome of a page's read or write.
struct TPageResult {
  bool ok = true;
  int code = 0;  // the driver's result code when the driver refused, else 0
  QString text;  // what went wrong, for the error dialog

  static TPageResult Failure(int resultCode, QString message) {
    return {false, resultCode, std::move(message)};
  }
};

// One step of the progress shown during a read or a write.
using TProgressStep = std::function<void()>;

class TWizardPage : public QWidget {
  Q_OBJECT

 public:
  explicit TWizardPage(QWidget* owner);

  // Progress steps one complete read or write takes.
  virtual int StepCount() const = 0;

  // Read or write the page; failures, of the driver or of a conversion, come
  // back as the result.
  TPageResult ReadPage(const TProgressStep& step) noexcept;
  TPageResult WritePage(const TProgressStep& step) noexcept;

 signals:
  void modified(TWizardPage* page);

 public slots:
  // The change handler of every control the user can change.
  void ControlChange();

 protected:
  // Raise on failure; `step` once after each setting.
  virtual void ReadSettings(const TProgressStep& step) = 0;
  virtual void WriteSettings(const TProgressStep& step) = 0;

 private:
  TPageResult Guarded(void (TWizardPage::*run)(const TProgressStep&),
                      const TProgressStep& step) noexcept;
};

// The progress dialog as the page list needs it; programs show the dialog,
// tests count the steps.
class IWizardProgress {
 public:
  virtual void Begin(const QString& caption, const QString& text, int steps) = 0;
  virtual void Step() = 0;
  virtual void End() = 0;

 protected:
  ~IWizardProgress() = default;
};

enum class TPageAlign { kClient, kTop };

struct RWizardPage {
  QPointer<TWizardPage> Page;
  bool Modified = false;
  bool Loaded = false;
  bool Locked = false;  // disabled by the list after a failed read of its tab
};

class TWizardWindowsList {
 public:
  // `progress` may be null: no progress is shown.
  explicit TWizardWindowsList(IWizardProgress* progress = nullptr) : progress_(progress) {}

  // Registers a page (not owned) and places it on `parent`; pages aligned to
  // the top stack in the order added.
  void AddPage(QWidget* parent, TWizardPage* page, TPageAlign align);

  // Reads the pages of `tab` not read yet. On failure none of them counts
  // as read and they take no input until a read of the tab succeeds.
  TPageResult ReadTabPages(QWidget* tab);
  // Writes the modified pages that were read, in the order added; the first
  // failure ends the writing and leaves it and the later ones modified.
  TPageResult WriteModifiedPages();

  // The nearest tab sheet of a QTabWidget above `control`; null when none.
  static QWidget* ParentTab(const QWidget* control);
  void MarkModified(const TWizardPage* page);
  void ClearFlags();

  const std::vector<RWizardPage>& Pages() const noexcept { return pages_; }

 private:
  IWizardProgress* progress_;
  std::vector<RWizardPage> pages_;
};

}  // namespace quillon::wizards
