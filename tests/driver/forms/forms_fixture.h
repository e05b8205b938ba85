#pragma once
// What the tests of the driver's forms share: the real driver object over a
// fake server link with the test's protocol classes, scripted UI services, a
// registry store of its own, and a driver for modal forms that never lets a
// test hang on one.

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "addin1c/zr_property_page.h"
#include "driver/common/qt/qel_modal_form.h"
#include "driver/forms/driver_variant.h"
#include "driver/forms/quillon_property_page.h"
#include "platform/ui/ui_services.h"
#include "tests/support/fake_server_object.h"
#include "tests/support/temp_dir.h"

namespace quillon::test {

// Acts on the next modal form once its loop runs; a form still open at the
// deadline is closed and the test fails, so no test hangs on it.
class ModalDriver {
 public:
  explicit ModalDriver(std::function<void(QWidget*)> action, int deadlineMs = 5000)
      : action_(std::move(action)) {
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      QWidget* form = QApplication::activeModalWidget();
      if (form == nullptr) return;
      poll_.stop();
      action_(form);
    });
    poll_.start();
    deadline_.setSingleShot(true);
    QObject::connect(&deadline_, &QTimer::timeout, [] {
      if (auto* form = qobject_cast<TQelForm*>(QApplication::activeModalWidget())) {
        ADD_FAILURE() << "the modal form was still open at the deadline";
        form->SetModalResult(mrCancel);
      }
    });
    deadline_.start(deadlineMs);
  }

 private:
  std::function<void(QWidget*)> action_;
  QTimer poll_;
  QTimer deadline_;
};

template <class T>
T* Child(QWidget* form, const char* name) {
  T* child = form->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

inline QStringList Lines(const QListWidget* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

// The cells of a row.
inline QStringList Row(const QTableWidget* table, int row) {
  QStringList cells;
  for (int c = 0; c < table->columnCount(); ++c) cells << table->item(row, c)->text();
  return cells;
}

// Leaves exactly the listed items of `list` checked.
inline void CheckOnly(QListWidget* list, const QStringList& texts) {
  for (int i = 0; i < list->count(); ++i)
    list->item(i)->setCheckState(texts.contains(list->item(i)->text()) ? Qt::Checked
                                                                       : Qt::Unchecked);
}

template <class T>
int TopLevelCount() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<T*>(w) != nullptr) ++n;
  return n;
}

// The settings page made and activated as a property frame does it.
struct PageHolder {
  QWidget holder;
  ComPtr<fiscal::addin1c::TActiveXPropertyPage> page{new fiscal::addin1c::TActiveXPropertyPage(
      [](QWidget* parent) { return std::make_unique<TpageOptions>(parent); })};
  TpageOptions* form = nullptr;
  explicit PageHolder(automation::IDispatch* object) {
    automation::IUnknown* objects[] = {object};
    page->SetObjects(1, objects);
    EXPECT_EQ(page->Activate(&holder), automation::S_OK);
    form = static_cast<TpageOptions*>(page->Page());
  }
  ~PageHolder() { page->Deactivate(); }
};

// The driver's hooks for the test's server link and protocol classes, set
// before the driver object is made and reset after it is gone.
struct DriverHooks {
  std::shared_ptr<TFakeServerObject> server = std::make_shared<TFakeServerObject>();
  explicit DriverHooks(TProtocolMakers makers) {
    SetLocalServerFactories([this] { return server; },
                            [this](const AnsiString&) { return server; });
    TQlinM45::SetProtocolMakers(makers);
  }
  ~DriverHooks() {
    SetLocalServerFactories({}, {});
    TQlinM45::SetProtocolMakers({});
  }
};

// The driver object of a test, with everything it runs on.
class DriverFormsFixture : public ::testing::Test {
 protected:
  explicit DriverFormsFixture(TProtocolMakers makers) : hooks_(makers) {}

  // Devices 1..count named "Касса <n>", the first current.
  void MakeDevices(int count) {
    for (int i = 1; i < count; ++i) ASSERT_EQ(calls_.Call(u"AddDevice"), 0);
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(calls_.Put(u"CurrentDeviceIndex", Variant::Int32(i)), 0);
      calls_.Put(u"CurrentDeviceName", Variant::String(u"Касса " + NumberText(i + 1)));
    }
    ASSERT_EQ(calls_.Put(u"CurrentDeviceIndex", Variant::Int32(0)), 0);
  }
  static std::u16string NumberText(int n) { return QString::number(n).toStdU16String(); }
  std::vector<WideString> MessageTexts() const {
    std::vector<WideString> texts;
    for (const auto& r : ui_.Requests()) {
      EXPECT_EQ(r.caption, u"Квиллон");
      EXPECT_EQ(r.flags & fiscal::mb::MB_ICONMASK, fiscal::mb::MB_ICONERROR);
      texts.push_back(r.text);
    }
    return texts;
  }

  fiscal::test::TempDir dir_{"forms"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  fiscal::ScriptedUiServices ui_{u"Касса"};
  fiscal::ScopedUiServices scopedUi_{ui_};
  DriverHooks hooks_;
  ComPtr<automation::IDispatch> object_ = TQlinM45::Create().As<automation::IDispatch>();
  Variant driver_ = Variant::Dispatch(object_.Get());
  TDriverVariant calls_{driver_};
};

}  // namespace quillon::test
