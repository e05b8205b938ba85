/*
 * Runs the pages' reads and writes for a main form and turns whatever a page throws into a
 * TPageResult. The list keeps the state of each page: ReadTabPages reads the unread pages of one
 * tab and sets Loaded, MarkModified sets Modified, and WriteModifiedPages writes the pages that
 * carry both flags. ParentTab ties a page to its tab, so a page must sit inside the tab before
 * that tab is read.
 */
#include "wizards/common/wizard_page.h"

#include <QLayout>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

#include "platform/sysutils/exceptions.h"
#include "wizards/common/wizard_values.h"

namespace quillon::wizards {
namespace {

// clang-format off
const char kProgressCaption[] = "Параметры оборудования";
const char kReadingText[] = "Чтение параметров:";
const char kWritingText[] = "Запись параметров:";
// clang-format on

QString FromWide(const fiscal::WideString& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TWizardPage::TWizardPage(QWidget* owner) : QWidget(owner) {
  setWindowFlags(Qt::Widget);
  hide();
}

void TWizardPage::ControlChange() { emit modified(this); }

// Takes the member to run, so reading and writing share one set of handlers. The driver's refusal
// is the one case that carries a result code; the others report 0.
TPageResult TWizardPage::Guarded(void (TWizardPage::*run)(const TProgressStep&),
                                 const TProgressStep& step) noexcept {
  try {
    (this->*run)(step);
    return {};
  } catch (const EWizardDriverError& e) {
    return TPageResult::Failure(e.Code(), FromWide(e.Message()));
  } catch (const fiscal::Exception& e) {
    return TPageResult::Failure(0, FromWide(e.Message()));
  } catch (const std::exception& e) {
    return TPageResult::Failure(0, QString::fromUtf8(e.what()));
  } catch (...) {
    return TPageResult::Failure(0, QStringLiteral("?"));
  }
}

TPageResult TWizardPage::ReadPage(const TProgressStep& step) noexcept {
  return Guarded(&TWizardPage::ReadSettings, step);
}

TPageResult TWizardPage::WritePage(const TProgressStep& step) noexcept {
  return Guarded(&TWizardPage::WriteSettings, step);
}

// A parent without a layout gets a borderless column that ends in a stretch: adding A, then B
// gives A, B, stretch.
void TWizardWindowsList::AddPage(QWidget* parent, TWizardPage* page, TPageAlign align) {
  pages_.push_back({page, false, false, false});
  auto* layout = qobject_cast<QVBoxLayout*>(parent->layout());
  if (layout == nullptr && parent->layout() == nullptr) {
    layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(0);
  }
  page->setParent(parent);
  if (layout != nullptr) {
    // Before the closing stretch: top pages keep their height, a client page
    // takes the rest.
    layout->insertWidget(layout->count() - 1, page, align == TPageAlign::kClient ? 1 : 0);
  }
  // Reparenting hides a widget, so it has to be shown again here.
  page->show();
}

QWidget* TWizardWindowsList::ParentTab(const QWidget* control) {
  // QTabWidget keeps its sheets in an inner QStackedWidget, so a sheet is known by its parent and
  // grandparent. The walk starts above `control`: a sheet passed in is not its own answer.
  for (QWidget* w = control != nullptr ? control->parentWidget() : nullptr; w != nullptr;
       w = w->parentWidget()) {
    auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
    if (stack != nullptr && qobject_cast<QTabWidget*>(stack->parentWidget()) != nullptr &&
        stack->indexOf(w) >= 0)
      return w;
  }
  return nullptr;
}

TPageResult TWizardWindowsList::ReadTabPages(QWidget* tab) {
  // These point into pages_, so no page may be added until the last loop has run.
  std::vector<RWizardPage*> toRead;
  int steps = 0;
  for (RWizardPage& entry : pages_) {
    if (entry.Page && !entry.Loaded && ParentTab(entry.Page) == tab) {
      toRead.push_back(&entry);
      steps += entry.Page->StepCount();
    }
  }
  // isHidden gives the sheet's own flag, whatever its ancestors do, so the same flag can be put
  // back.
  const bool wasHidden = tab->isHidden();
  tab->hide();
  TPageResult result;
  if (steps > 0) {
    if (progress_ != nullptr)
      progress_->Begin(QString::fromUtf8(kProgressCaption), QString::fromUtf8(kReadingText), steps);
    const TProgressStep step = [this] {
      if (progress_ != nullptr) progress_->Step();
    };
    for (RWizardPage* entry : toRead) {
      result = entry->Page->ReadPage(step);
      if (!result.ok) break;
    }
    if (progress_ != nullptr) progress_->End();
  }
  for (RWizardPage* entry : toRead) {
    // One failure counts for the whole batch: if the second of three pages fails, the first is
    // read again next time too.
    entry->Loaded = result.ok;
    // Only what the list locked is unlocked: a page disabled by its form
    // stays so.
    if (result.ok == entry->Locked && (entry->Locked || entry->Page->isEnabled())) {
      entry->Page->setEnabled(result.ok);
      entry->Locked = !result.ok;
    }
  }
  tab->setHidden(wasHidden);
  return result;
}

TPageResult TWizardWindowsList::WriteModifiedPages() {
  int steps = 0;
  for (const RWizardPage& entry : pages_) {
    if (entry.Page && entry.Modified && entry.Loaded) steps += entry.Page->StepCount();
  }
  TPageResult result;
  if (steps <= 0) return result;
  if (progress_ != nullptr)
    progress_->Begin(QString::fromUtf8(kProgressCaption), QString::fromUtf8(kWritingText), steps);
  const TProgressStep step = [this] {
    if (progress_ != nullptr) progress_->Step();
  };
  for (RWizardPage& entry : pages_) {
    if (!entry.Page || !entry.Modified || !entry.Loaded) continue;
    result = entry.Page->WritePage(step);
    if (!result.ok) break;
    // Cleared after success alone, so a retry starts with the page that failed.
    entry.Modified = false;
  }
  if (progress_ != nullptr) progress_->End();
  return result;
}

void TWizardWindowsList::MarkModified(const TWizardPage* page) {
  for (RWizardPage& entry : pages_) {
    if (entry.Page == page) {
      entry.Modified = true;
      return;
    }
  }
}

void TWizardWindowsList::ClearFlags() {
  for (RWizardPage& entry : pages_) {
    // Locked is kept, so the next successful read still enables the pages the list disabled.
    entry.Loaded = false;
    entry.Modified = false;
  }
}

}  // namespace quillon::wizards
