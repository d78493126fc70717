/*
 * Builds a narrow column of replay controls whose clicks go to the replay engine or to a named
 * replay function. The state comes back the other way: the engine's changed signal calls
 * refresh(), which sets the slider, the speed text and the record button. The meter is apart from
 * this and pulls levels() when a timer repaints it. Widgets are created once in the constructor,
 * and refresh() relies on them being there.
 */
#include "show/replay/ui/replay_mini.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/store.h"
#include "engine/engine.h"
#include "show/replay/replay_engine.h"
#include "show/replay/ui/replay_dialogs.h"
#include "show/replay/ui/replay_ui_kit.h"
#include "ui/kit/icons.h"
#include "ui/kit/meters.h"

namespace brv {

using namespace replayui;

ReplayMini::ReplayMini(QWidget* parent) : QWidget(parent) {
  setFixedWidth(80);
  setObjectName("replayMini");
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet("#replayMini{background:#1E2328;border:1px solid #2D343C;} QLabel{color:#fff;}");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(3);
  auto* top = new QHBoxLayout;
  top->setSpacing(2);
  speedSlider = new QSlider(Qt::Vertical);
  speedSlider->setRange(0, 100);
  speedSlider->setTickPosition(QSlider::TicksBothSides);
  speedSlider->setTickInterval(10);
  speedSlider->setFixedHeight(84);
  speedSlider->setToolTip("Slow motion speed");
  top->addWidget(speedSlider);
  meter = new Meter([this] { return levels(); }, this);
  meter->setFixedWidth(10);
  top->addWidget(meter);
  layout->addLayout(top);
  speedLabel = new QLabel("100%");
  speedLabel->setAlignment(Qt::AlignCenter);
  speedLabel->setStyleSheet(
      "background:#000;color:#fff;border:1px solid #3D4753;font-size:10px;");
  layout->addWidget(speedLabel);
  auto* grid = new QGridLayout;
  grid->setSpacing(2);
  // No icon yet: refresh() sets it, as it depends on whether a recording runs.
  recordButton = makeButton({}, 32, 32, "Start / stop recording");
  grid->addWidget(recordButton, 0, 0, 1, 2, Qt::AlignHCenter);
  auto* five = makeButton("-5", 34, 22, "Event from the previous 5 seconds");
  auto* ten = makeButton("-10", 34, 22, "Event from the previous 10 seconds");
  auto* again = makeButton(QString::fromUtf8("↻"), 34, 24, "Play Last Event");
  auto* gear = makeButton({}, 34, 24, "Configure Instant Replay");
  gear->setIcon(icon("gear", Qt::white, 16));
  grid->addWidget(five, 1, 0);
  grid->addWidget(ten, 1, 1);
  grid->addWidget(again, 2, 0);
  grid->addWidget(gear, 2, 1);
  layout->addLayout(grid);
  layout->addStretch(1);

  // Whole percents to a factor: 50 becomes 0.5. Both dragging and keyboard steps arrive here,
  // while refresh() blocks the signal for its own changes.
  connect(speedSlider, &QSlider::valueChanged, this, [](int v) {
    if (ReplayEngine* r = engine()) r->setSpeed(v / 100.0);
  });
  connect(recordButton, &QPushButton::clicked, this,
          [] { runReplayFunction("ReplayStartStopRecording"); });
  connect(five, &QPushButton::clicked, this, [] { runReplayFunction("ReplayMarkInOut", "5"); });
  connect(ten, &QPushButton::clicked, this, [] { runReplayFunction("ReplayMarkInOut", "10"); });
  connect(again, &QPushButton::clicked, this, [] {
    if (ReplayEngine* r = engine()) r->playLastEvent(true);
  });
  connect(gear, &QPushButton::clicked, this, [this] { openReplaySettings(this); });
  if (ReplayEngine* r = engine()) connect(r, &ReplayEngine::changed, this, &ReplayMini::refresh);
  auto* timer = new QTimer(this);
  // Levels change without a changed signal, so the meter is repainted 20 times a second.
  connect(timer, &QTimer::timeout, meter, qOverload<>(&QWidget::update));
  timer->start(50);
  refresh();
}

void ReplayMini::refresh() {
  ReplayEngine* replay = engine();
  if (!replay || !replay->cfg()) return;
  const double speed = replay->cfg()->speed;
  // While the user holds the handle, an engine update must not pull it away.
  if (!speedSlider->isSliderDown()) {
    // The slider ends at 100 but the speed may be higher. At speed 2.0 the slider is set to 100;
    // unblocked, that would come back through valueChanged and lower the speed to 1.0. The label
    // still reads 200%.
    const QSignalBlocker block(speedSlider);
    speedSlider->setValue(static_cast<int>(roundHalf(std::min(speed, 1.0) * 100)));
  }
  speedLabel->setText(QString("%1%").arg(roundHalf(speed * 100)));
  const bool rec = replay->recording();
  recordButton->setIcon(icon("record", QColor(rec ? "#F6D1D1" : "#D8DADD"), 18));
  setButtonState(recordButton, false, rec);
}

std::array<float, 2> ReplayMini::levels() const {
  ReplayEngine* replay = engine();
  // The meter calls this on its own timer, so a missing engine, a missing input A or an input
  // without a measured level has to come out as silence.
  const InputState* input = replay ? replay->inputA() : nullptr;
  if (!input) return {0, 0};
  const auto& inputs = replay->engine().mix().meterLevels().inputs;
  const auto it = inputs.find(input->key);
  return it == inputs.end() ? std::array<float, 2>{0, 0} : it->second;
}

}  // namespace brv
