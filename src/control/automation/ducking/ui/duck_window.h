// The Audio Ducking window's content: the on/off toggle and status, the
// rules list with a live strip per rule, and the editor of the selected
// rule (name, trigger and target check lists, threshold, depth and times,
// live trigger level and gain reduction). It edits the engine's rules in
// place and has the engine save after each change; every 50 ms it shows
// the engine's live state, touching only what changed.
#pragma once

#include <QObject>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace brv {
class Window;
}

namespace brv::automation {

class LevelBar;
class Led;
struct DuckRule;

// One row of the rules list.
class RuleStrip : public QWidget {
 public:
  explicit RuleStrip(QWidget* parent = nullptr);

  Led* led = nullptr;
  QLabel* nameLabel = nullptr;
  QLabel* summaryLabel = nullptr;
  QLabel* reductionText = nullptr;
  LevelBar* triggerBar = nullptr;
  LevelBar* reductionBar = nullptr;
};

class DuckWindow : public QObject {
 public:
  explicit DuckWindow(Window* host);

  void rebuild(const std::string& id);
  void loadEditor();
  void refreshLive();
  void modifySelected(const std::function<void(DuckRule&)>& change);

  QLabel* status = nullptr;
  QListWidget* ruleList = nullptr;
  QListWidget* triggerList = nullptr;
  QListWidget* targetList = nullptr;
  QGroupBox* editorBox = nullptr;
  QLineEdit* nameEdit = nullptr;
  QCheckBox* enabledBox = nullptr;
  QDoubleSpinBox* thresholdSpin = nullptr;
  QDoubleSpinBox* depthSpin = nullptr;
  QDoubleSpinBox* attackSpin = nullptr;
  QDoubleSpinBox* holdSpin = nullptr;
  QDoubleSpinBox* releaseSpin = nullptr;
  LevelBar* triggerBar = nullptr;
  LevelBar* reductionBar = nullptr;
  QLabel* triggerText = nullptr;
  QLabel* reductionText = nullptr;
  std::vector<RuleStrip*> strips;
  std::string selectedId;
  std::string inputsSeen;
  int generationSeen = -1;
  bool loading = false;

 private:
  QWidget* buildEditor();
  void addRule();
  void duplicateRule();
  void removeRule();
};

// Fills a checkable input list: the production's inputs, then a checked
// "(missing input)" row for each key that names no input.
void fillInputChecklist(QListWidget* list, const std::vector<std::string>& keys);

}  // namespace brv::automation
