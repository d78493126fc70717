// The Scheduler window: the schedule in a table, an editor of the selected
// event, the header with the ON/OFF switch, the NEXT banner and a clock,
// and the fired-events list. It keeps no event data of its own: every change
// goes through Scheduler::edit and comes back through dataChanged. One
// window at most. GUI thread only.
#pragma once

#include <QDateTime>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/kit/window.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QTableWidget;
class QTableWidgetItem;
class QTimeEdit;

namespace brv {
class Btn;
}

namespace brv::show {

struct SchedEvent;

// "HH:MM:SS" below a day, else "<d>d HH:MM:SS"; negative counts as zero.
QString countdownText(std::int64_t ms);
// "—" when invalid, the time today, "Tomorrow <time>", else like
// "Fri 20 Dec 14:30:00"; `now` gives today.
QString whenText(const QDateTime& when, const QDateTime& now);

class SchedulerWindow : public Window {
  Q_OBJECT

 public:
  SchedulerWindow();

  std::string selectedId;
  std::string inputsSig;
  bool loading = false;

  int selectedIndex() const;
  void refreshTable();
  void refreshEditor();
  void refreshHeader();
  void refreshHistory();
  // For an event without a function, which never runs: says so beside
  // the Enabled box and gives true, for a change that would turn it on.
  bool refuseOnWithoutFunction(const std::string& id);
  void editSelected(const std::function<void(SchedEvent&)>& change);
  void addEvent(const SchedEvent* source);
  void removeSelected();
  void runSelected();
  // "+1 min": the time (and a Once event's date) one minute from now.
  void plusOneMinute();

  // ---- widgets -----------------------------------------------------------
  Btn* onOff = nullptr;
  QLabel* banner = nullptr;
  QLabel* clock = nullptr;
  Btn* addBtn = nullptr;
  Btn* duplicateBtn = nullptr;
  Btn* removeBtn = nullptr;
  Btn* runBtn = nullptr;
  QTableWidget* table = nullptr;
  QLabel* title = nullptr;
  QCheckBox* enabledBox = nullptr;
  QTimeEdit* timeEdit = nullptr;
  Btn* plusMinute = nullptr;
  QComboBox* repeatBox = nullptr;
  QDateEdit* dateEdit = nullptr;
  QWidget* daysRow = nullptr;
  Btn* dayButtons[7] = {};
  QComboBox* functionBox = nullptr;
  QComboBox* inputBox = nullptr;
  QLineEdit* valueEdit = nullptr;
  QLineEdit* noteEdit = nullptr;
  QLabel* runInfo = nullptr;
  Btn* editorRun = nullptr;
  // Shown for an event a remote caller made: the operator takes it over.
  Btn* makeLocal = nullptr;
  QLabel* hint = nullptr;
  QFormLayout* form = nullptr;
  QListWidget* history = nullptr;
  Btn* clearLog = nullptr;

 private:
  QWidget* buildEditor();
  void connectControls();
  QTableWidgetItem* setCell(int row, int column, const QString& text);
  QTimer timer_;
};

// Raises the open Scheduler window, or builds and shows one.
void openScheduler();
SchedulerWindow* schedulerWindow();

}  // namespace brv::show
