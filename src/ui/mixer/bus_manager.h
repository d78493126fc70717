// The "Audio Bus Manager": one window with a row of routing buttons per
// input with sound, one button per enabled bus, so the routing of every
// input to the Master and buses A to G is seen and changed in one grid. A
// filter narrows the rows to one input type or one input category. One
// window at a time.
#pragma once

#include <QPointer>
#include <QStringList>
#include <string>
#include <vector>

#include "ui/kit/window.h"

class QComboBox;
class QLabel;

namespace brv {

class Btn;
class Engine;

class BusManagerWindow : public Window {
  Q_OBJECT
 public:
  BusManagerWindow(Engine& engine, QWidget* parent);

  // The open window, or null.
  static BusManagerWindow* current();
  // Rebuilds the grid when what it shows changed, else only sets the
  // routing buttons' states.
  void update();

  QComboBox* filterBox() const { return filter_; }
  QLabel* countLabel() const { return count_; }
  // The routing button of an input and a bus letter, or null.
  Btn* cell(const std::string& key, char letter) const;
  int rebuilds() const { return rebuilds_; }

 private:
  struct Cell {
    std::string key;
    char letter;
    QPointer<Btn> button;
  };
  bool passes(const struct InputState& in) const;

  Engine& engine_;
  QComboBox* filter_;
  QLabel* count_;
  QWidget* content_;
  QStringList categoryLabels_;  // categories 1 to 6, as taken at opening
  std::vector<Cell> cells_;
  std::string signature_;
  int rebuilds_ = 0;
};

void openAudioBusManager(Engine& engine);

}  // namespace brv
