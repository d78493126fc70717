#include "ui/main_window.h"

#include <QLabel>

namespace brv {

namespace {
MainWindow* g_instance = nullptr;
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  g_instance = this;
  setWindowTitle("Brivane");
  auto* placeholder = new QLabel("Brivane", this);
  placeholder->setAlignment(Qt::AlignCenter);
  setCentralWidget(placeholder);
  resize(1280, 720);
}

MainWindow::~MainWindow() {
  if (g_instance == this) g_instance = nullptr;
}

MainWindow* MainWindow::instance() { return g_instance; }

}  // namespace brv
