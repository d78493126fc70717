// The bar under a monitor for the input on it: restart, play/pause and loop,
// the seek bar with its marks, previous and next item for list inputs, and
// the time read-out. It polls the production ten times a second and acts
// through the engine; a button acts on the input on the monitor at the
// moment of the click.
#pragma once

#include <QWidget>
#include <string>

class QLabel;

namespace brv {

class Btn;
class Engine;
class PositionBar;
struct InputState;

class TransportBar : public QWidget {
 public:
  TransportBar(Engine& engine, bool isOutput, QWidget* parent);

  void refresh();
  void showMarkMenu(QPoint globalPos);
  void showContextMenu(QPoint pos);
  // Runs a named function on the input on the monitor; failures are logged.
  void runOnInput(const std::string& name);

  const bool isOutput;
  bool playing = false;
  std::string inputKey;  // the input shown at the last refresh
  Btn* restartButton;
  Btn* playButton;
  Btn* loopButton;
  Btn* previousButton;
  Btn* nextButton;
  PositionBar* positionBar;
  QLabel* timeLabel;

 private:
  Engine& engine_;
  // The playable input on the monitor now, or null.
  const InputState* controlled() const;
  // Runs `action` with the key of the playable input on the monitor now.
  template <class F>
  void onInput(F action);
};

}  // namespace brv
