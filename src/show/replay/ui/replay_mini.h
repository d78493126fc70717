// The compact replay controller under the Replay input's card in the input
// list: slow-motion slider beside the input's meter, the speed read-out,
// record, events from the last 5 or 10 seconds, Play Last Event and the
// settings.
#pragma once

#include <QWidget>
#include <array>

class QLabel;
class QPushButton;
class QSlider;

namespace brv {

class Meter;

class ReplayMini : public QWidget {
  Q_OBJECT

 public:
  explicit ReplayMini(QWidget* parent);

  void refresh();
  // Left and right level of Replay input A; silence without one.
  std::array<float, 2> levels() const;

  QSlider* speedSlider = nullptr;
  Meter* meter = nullptr;
  QLabel* speedLabel = nullptr;
  QPushButton* recordButton = nullptr;
};

}  // namespace brv
