#include "ui/kit/preset_actions.h"

#include <QApplication>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QTimer>

#include "app/presets.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/main_window.h"

namespace brv {

namespace {

// Our own presets and bundles, and the files of a registered foreign format.
bool isPresetFile(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toLower();
  return ext == "brvp" || ext == "brvpz" || Presets::formatFor(path).has_value();
}

void showError(const QString& text) {
  qWarning("%s", qPrintable(text));
  showMessage(QMessageBox::Critical, "Brivane", text, QMessageBox::Ok, MainWindow::instance());
}

}  // namespace

void presetOpenFile(const QString& path) {
  try {
    Presets::get().open(path, false);
  } catch (const std::exception& e) {
    showError(QString("Unable to open preset: %1").arg(QString::fromUtf8(e.what())));
  }
}

void presetLast() {
  const QString last = Presets::get().lastPresetPath();
  if (!QFileInfo::exists(last)) {
    showToast("No last preset yet", 2500);
    return;
  }
  try {
    Presets::get().open(last, true);
  } catch (const std::exception& e) {
    showError(QString::fromUtf8(e.what()));
  }
}

int openFiles(const QList<QString>& paths) {
  int accepted = 0;
  for (const QString& path : paths) {
    if (!QFileInfo::exists(path)) continue;
    if (isPresetFile(path)) {
      QTimer::singleShot(0, qApp, [path] { presetOpenFile(path); });
      ++accepted;
    } else {
      showToast("Unsupported file: " + QFileInfo(path).fileName(), 2500);
    }
  }
  return accepted;
}

namespace {

class FileOpenFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FileOpen) {
      openFiles({static_cast<QFileOpenEvent*>(event)->file()});
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void installFileOpenHandler() { qApp->installEventFilter(new FileOpenFilter(qApp)); }

}  // namespace brv
