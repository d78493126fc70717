// The operator's main window.
#pragma once

#include <QMainWindow>

#include "ui/kit/shell.h"

namespace brv {

class MainWindow : public QMainWindow, public UiShell {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;
  static MainWindow* instance();

  bool listShown() const override { return listShown_; }
  void showBottomTab(const QString& name) override;
  QWidget* openBigPreview(const std::string& key) override;

 protected:
  // Quitting asks first (running outputs, unsaved changes, the exit
  // confirmation); a "No" keeps the window and the program running.
  void closeEvent(QCloseEvent* event) override;

 private:
  bool listShown_ = false;
};

}  // namespace brv
