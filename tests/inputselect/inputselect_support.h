// The Add Input dialog's tests: a fresh production and settings, the
// dialog's lists in a settings file of the test's own, and ways to reach a
// page's controls and answer.
#pragma once

#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/paths.h"
#include "app/registries/camera_device_registry.h"
#include "app/registries/input_pages.h"
#include "app/store.h"
#include "engine/engine.h"
#include "test_support.h"
#include "ui/inputselect/devices.h"
#include "ui/inputselect/input_select.h"
#include "ui/ui_kit_support.h"

namespace brv::test {

class InputSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Paths::setDataDirOverride(dir.filePath("data"));
    QCoreApplication::setOrganizationName("BrivaneTest");
    QCoreApplication::setApplicationName("InputSelect");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("config"));
    QSettings().clear();
    store.setSettingsSaveDelayMs(0);
    store.production = ProductionState();
    store.settings = AppSettings();
    InputPageRegistry::list().clear();
    CameraDeviceRegistry::list().clear();
    PageDevices::reset();
    PageDevices::cameras() = [] { return std::vector<CaptureDeviceInfo>(); };
    PageDevices::audioInputs() = [] { return std::vector<AudioDeviceChoice>(); };
  }
  void TearDown() override {
    InputPageRegistry::list().clear();
    CameraDeviceRegistry::list().clear();
    PageDevices::reset();
  }

  // The page's answer on OK.
  static std::vector<AddedInput> answer(InputSelect& dialog, const QString& page, QString* error = nullptr) {
    QString e;
    auto inputsToAdd = dialog.results.at(page)(e);
    if (error) *error = e;
    return inputsToAdd;
  }
  static QStringList rows(const InputSelect& dialog) {
    QStringList out;
    for (int i = 0; i < dialog.categories->count(); ++i) out << dialog.categories->item(i)->text();
    return out;
  }
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const InputState& in : store.production.inputs) out.push_back(in.type);
    return out;
  }

  QTemporaryDir dir;
  Store& store = Store::get();
};

// Accepts a file dialog with several files of one folder, in order.
inline ModalAnswers::Step filesAnswer(const QString& folder, const QStringList& names) {
  return [folder, names](QWidget& modal) {
    auto* dialog = qobject_cast<QFileDialog*>(&modal);
    if (!dialog) {
      ADD_FAILURE() << "not a file dialog";
      modal.close();
      return;
    }
    dialog->setDirectory(folder);
    QStringList quoted;
    for (const QString& n : names) quoted << "\"" + n + "\"";
    if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) edit->setText(quoted.join(' '));
    static_cast<QDialog*>(dialog)->accept();
  };
}

// A child of `parent` by object name, or the n-th of its class.
template <class T>
T* child(QWidget* parent, const char* name = nullptr, int n = 0) {
  if (name) return parent->findChild<T*>(name);
  const auto all = parent->findChildren<T*>();
  return n < all.size() ? all[n] : nullptr;
}

}  // namespace brv::test
