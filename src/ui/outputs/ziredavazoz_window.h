// The ZiredAvazoz window: the settings of the multi-source recording, its
// sources with their live state, Start/Stop and the timeline export. It
// writes the settings through the store and starts and stops only through
// named functions.
#pragma once

#include <QString>
#include <QTimer>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "state/settings_recording.h"
#include "ui/kit/window.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;

namespace brv {

class Btn;

class ZiredAvazozWindow : public Window {
  Q_OBJECT
 public:
  explicit ZiredAvazozWindow(QWidget* parent = nullptr);
  ~ZiredAvazozWindow() override;

  void set(const std::function<void(ZiredAvazozSettings&)>& change);
  void rebuildFields();
  void rebuildRows();
  void refreshStatus();

  QTableWidget* table() const { return table_; }
  QCheckBox* showUnsupported() const { return showUnsupported_; }
  Btn* startButton() const { return start_; }
  Btn* exportButton() const { return export_; }
  QLabel* elapsed() const { return elapsed_; }
  QLabel* estimate() const { return estimate_; }
  QWidget* settingsArea() const { return settingsArea_; }
  QWidget* fields() const { return fields_; }

 private:
  void record(const std::string& value);

  QWidget* settingsArea_ = nullptr;
  QWidget* fields_ = nullptr;
  QComboBox* audio_ = nullptr;
  QComboBox* newFile_ = nullptr;
  QCheckBox* ndiMov_ = nullptr;
  QCheckBox* buses_ = nullptr;
  QCheckBox* timeline_ = nullptr;
  QCheckBox* showUnsupported_ = nullptr;
  Btn* start_ = nullptr;
  Btn* wav_ = nullptr;
  Btn* export_ = nullptr;
  QLabel* elapsed_ = nullptr;
  QLabel* estimate_ = nullptr;
  QTableWidget* table_ = nullptr;
  std::vector<std::pair<std::string, Btn*>> formatButtons_;
  QTimer timer_;
  QString signature_;
};

void openZiredAvazoz();
QWidget* ziredAvazozWindow();

}  // namespace brv
