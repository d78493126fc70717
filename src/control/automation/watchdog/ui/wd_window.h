// The Signal Monitor window's content: the on/off toggle, the summary, the
// banner option and the alarm sound; one row per check with its settings
// and its live reading and state; the event log. It edits the engine's
// configuration in place and has the engine save after every change, and
// shows the live state every 100 ms, touching only what changed.
#pragma once

#include <QObject>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace brv {
class Window;
}

namespace brv::automation {

class Led;

struct WdRow {
  Led* led = nullptr;
  QCheckBox* enabledBox = nullptr;
  QDoubleSpinBox* thresholdSpin = nullptr;
  QDoubleSpinBox* durationSpin = nullptr;
  QComboBox* actionCombo = nullptr;
  QComboBox* functionCombo = nullptr;
  QComboBox* inputCombo = nullptr;
  QLineEdit* valueEdit = nullptr;
  QCheckBox* soundBox = nullptr;
  QLabel* nowLabel = nullptr;
  QLabel* stateLabel = nullptr;
};

class WdWindow : public QObject {
 public:
  explicit WdWindow(Window* host);

  Window* host = nullptr;
  QLabel* summaryLabel = nullptr;
  QLabel* soundLabel = nullptr;
  QCheckBox* bannerBox = nullptr;
  QPlainTextEdit* logView = nullptr;
  std::vector<WdRow> rows;
  int configSeen = -1;
  int logSeen = -1;
  std::string inputsSeen;
  bool loading = false;

  void reload();
  void refresh();
  void updateActionFields();
  // Writes the log to a file; false with an error box when it failed.
  bool exportLog(const QString& path);

 private:
  void buildRow(int index, QGridLayout* grid);
};

}  // namespace brv::automation
