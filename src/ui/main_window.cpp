#include "ui/main_window.h"

#include <QCloseEvent>
#include <QLabel>

#include "app/store.h"
#include "ui/kit/preset_actions.h"
#include "ui/kit/window_registry.h"
#include "ui/kit/toast.h"

namespace brv {

namespace {
MainWindow* g_instance = nullptr;
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  g_instance = this;
  setUiShell(this);
  setWindowTitle("Brivane");
  auto* placeholder = new QLabel("Brivane", this);
  placeholder->setAlignment(Qt::AlignCenter);
  setCentralWidget(placeholder);
  resize(1280, 720);
}

MainWindow::~MainWindow() {
  if (g_instance == this) g_instance = nullptr;
  if (uiShell() == this) setUiShell(nullptr);
}

MainWindow* MainWindow::instance() { return g_instance; }

void MainWindow::showBottomTab(const QString& name) {
  listShown_ = name == "List";
  const std::string tab = name.isEmpty() ? "None" : name.toStdString();
  Store::get().update(
      [&](ProductionState& p) {
        p.ui.bottomTab = tab;
        p.ui.audioMixerVisible = tab == "Audio";
      },
      false);
}

QWidget* MainWindow::openBigPreview(const std::string&) {
  showToast(comingInNextBuild("bigPreview"), 2500);
  return nullptr;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!confirmQuit()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

}  // namespace brv
