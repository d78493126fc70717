/*
 * Opens a window that checks a Python for numpy and Pillow and sets up what is missing, together
 * with extra packages. A click on Install collects the inputs on the GUI thread; a detached thread
 * then does the slow checking and installing and sends its log lines and the outcome back through
 * queueCall. The package names are stored only after a success, and pythonChanged is emitted only
 * when steps were actually run.
 */
#include "sources/custom/ui/python_setup_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <thread>

#include "app/module_ext.h"
#include "app/queued_call.h"
#include "sources/custom/python_env.h"
#include "sources/custom/python_setup.h"
#include "sources/custom/status_hub.h"
#include "ui/kit/button.h"
#include "ui/kit/window.h"

namespace brv::custom {

namespace {

// Anything but an object with a string under "packages" reads as no packages.
QString storedPackages() {
  const nlohmann::json blob = settingsExt("custom");
  const auto it = blob.is_object() ? blob.find("packages") : blob.end();
  return blob.is_object() && it != blob.end() && it->is_string()
             ? QString::fromStdString(it->get<std::string>())
             : QString();
}

void storePackages(const QString& packages) {
  // The stored object is read first and changed in one key, so other settings kept under "custom"
  // survive.
  nlohmann::json blob = settingsExt("custom");
  if (!blob.is_object()) blob = nlohmann::json::object();
  blob["packages"] = packages.trimmed().toStdString();
  setSettingsExt("custom", blob);
}

}  // namespace

void openPythonSetup(const QString& packages, QWidget* parent) {
  auto* window = new Window(QStringLiteral("Set up Python for Custom inputs"), 640, 460, parent, true);
  // Closing the window destroys it and its widgets, even while an installation is running; the
  // guarded pointers below exist for that case.
  window->setAttribute(Qt::WA_DeleteOnClose);
  const QString system = systemPython();
  QString text = QStringLiteral(
      "Custom inputs run Python scripts with numpy (and Pillow for the graphics example). "
      "On this system they come as packages: %1. When they are missing, this makes a Python "
      "environment of Brivane's own (in its data folder, with the system's packages) and "
      "downloads only what is missing and the packages listed below from pypi.org into it.")
                     .arg(QString::fromLatin1(kAptAdvice));
  text += system.isEmpty()
              ? QStringLiteral(" Python itself must be installed first — it was not found: "
                               "apt install python3 python3-venv.")
              : QStringLiteral(" It is made from the Python found here: %1.").arg(system);
  auto* about = new QLabel(text);
  about->setWordWrap(true);
  about->setStyleSheet(QStringLiteral("color:#D8DADD;"));
  window->bodyLayout->addWidget(about);
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  auto* caption = new QLabel(QStringLiteral("Extra packages"));
  caption->setStyleSheet(QStringLiteral("color:#D8DADD;"));
  // The field starts with the stored packages and the ones the caller asks for, merged into one
  // list.
  auto* extras = new QLineEdit(mergePackages(storedPackages(), packages));
  extras->setPlaceholderText(QStringLiteral("optional, separated by spaces: opencv-python-headless scipy"));
  row->addWidget(caption);
  row->addWidget(extras, 1);
  window->bodyLayout->addLayout(row);
  auto* log = new QPlainTextEdit;
  log->setReadOnly(true);
  window->bodyLayout->addWidget(log, 1);
  Btn* install = window->addFooterButton(QStringLiteral("Install"), true);
  Btn* close = window->addFooterButton(QStringLiteral("Close"));
  // Without a system Python there is nothing to make the environment from, so Install stays
  // disabled.
  install->setEnabled(!system.isEmpty());
  QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);
  QObject::connect(install, &QPushButton::clicked, window, [=] {
    // Blocks a second run from this window while one is going; the last queued call enables the
    // button again.
    install->setEnabled(false);
    log->clear();
    const QString names = mergePackages(extras->text(), QString());
    const QStringList list = names.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The thread can outlast the window, so it carries pointers that turn null with the widgets.
    QPointer<QPlainTextEdit> logView(log);
    QPointer<QPushButton> button(install);
    // The check uses the Python found for scripts and falls back to the system one. setupSteps
    // below is given the system one in either case.
    const QString interpreter = pythonPath().isEmpty() ? system : pythonPath();
    const QString env = envDir();
    // The steps run on a thread of their own; their lines and the outcome
    // come back to the GUI thread.
    std::thread([=] {
      // Called on the worker thread, where widgets must not be touched; the line is copied into a
      // call that runs on the GUI thread.
      const auto say = [logView](const QString& line) {
        queueCall(qApp, [logView, line] {
          // The test runs on the GUI thread, which also destroys the widgets, so the log cannot
          // vanish between the test and the append.
          if (logView) logView->appendPlainText(line);
        });
      };
      const bool present = modulesPresent(interpreter);
      say(present ? QStringLiteral("numpy and Pillow import in %1.").arg(interpreter)
                  : QStringLiteral("numpy or Pillow is missing in %1 (%2 installs both).")
                        .arg(interpreter, QString::fromLatin1(kAptAdvice)));
      const auto steps = setupSteps(system, env, present, list);
      // No steps means nothing is missing, which counts as a success without running anything.
      const bool ok = steps.empty() || runSetup(steps, say);
      queueCall(qApp, [=] {
        if (logView)
          logView->appendPlainText(ok ? QStringLiteral("Done.")
                                      : QStringLiteral("The set-up failed."));
        if (button) button->setEnabled(true);
        // After a failure the stored package list stays as it was and no signal goes out; the
        // button is enabled again by then, so another try is possible.
        if (!ok) return;
        storePackages(names);
        if (!steps.empty()) Q_EMIT Hub::get().pythonChanged();
      });
    }).detach();
  });
  window->show();
}

}  // namespace brv::custom
