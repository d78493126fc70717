// The operator's main window.
#pragma once

#include <QMainWindow>

namespace brv {

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;
  static MainWindow* instance();
};

}  // namespace brv
