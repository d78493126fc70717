/*
 * Runs the transport bar of the output or the preview: buttons, seek bar, time text and two menus.
 * The bar keeps no input of its own; the store's active or preview key is looked up at each click,
 * seek and refresh, so controls follow a change of input without rewiring. Commands go to the
 * engine's playback or, from the mark menu, to its named functions. A 100 ms timer calls refresh,
 * which pulls the state back from the store and the frame loop's status, so display and commands
 * meet only through the engine and the store.
 */
#include "ui/transport/transport_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include "app/store.h"
#include "engine/engine.h"
#include "engine/frame/run_time_status.h"
#include "state/function_call.h"
#include "state/vocab/input_types.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/modal.h"
#include "ui/transport/position_bar.h"
#include "ui/transport/transport_text.h"

namespace brv {

namespace {

const QColor kIconColour("#D8DADD");

Btn* transportButton(const QString& icon, const QString& tip, QWidget* parent) {
  auto* b = new Btn(QString(), tip, parent);
  b->setIcon(brv::icon(icon, kIconColour, 15));
  b->setIconSize(QSize(15, 15));
  b->setFixedSize(32, 22);
  b->setStyleSheet("padding:0px;min-height:0px;");
  return b;
}

// Play position, duration and state of an input as the frame loop last
// measured them; the stored values before its first measurement.
RunTimeStatus::Playback playbackOf(const Engine& engine, const InputState& in) {
  // The status stays in a local variable while the iterator into its map is in use.
  const auto status = engine.frameLoop().runTimeStatus();
  const auto it = status->playback.find(in.key);
  if (it != status->playback.end()) return it->second;
  return {in.position, in.duration, in.state};
}

}  // namespace

TransportBar::TransportBar(Engine& engine, bool output, QWidget* parent)
    : QWidget(parent), isOutput(output), engine_(engine) {
  setFixedHeight(26);
  setStyleSheet("background:#14181D;");
  setAttribute(Qt::WA_StyledBackground);
  setObjectName(isOutput ? "outputTransport" : "previewTransport");
  auto* box = new QHBoxLayout(this);
  box->setContentsMargins(0, 2, 4, 2);
  box->setSpacing(3);
  restartButton = transportButton("restore", "Restart", this);
  playButton = transportButton("play", "Play / Pause", this);
  loopButton = transportButton("loop", "Loop", this);
  previousButton = transportButton("prev", "Previous item", this);
  nextButton = transportButton("next", "Next item", this);
  positionBar = new PositionBar(this);
  timeLabel = new QLabel(this);
  timeLabel->setStyleSheet("color:#D1D1D1;font-size:10px;background:transparent;");
  timeLabel->setMinimumWidth(118);
  timeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  timeLabel->setToolTip("Position / Duration / Remaining");
  positionBar->setObjectName(isOutput ? "outputPositionBar" : "previewPositionBar");
  timeLabel->setObjectName(isOutput ? "outputTime" : "previewTime");
  box->addWidget(restartButton);
  box->addWidget(playButton);
  box->addWidget(loopButton);
  box->addWidget(positionBar, 1);
  box->addWidget(previousButton);
  box->addWidget(nextButton);
  box->addWidget(timeLabel);

  // The handlers keep this reference, so the engine has to outlive the bar.
  Playback& playback = engine_.playback();
  connect(restartButton, &QPushButton::clicked, this,
          [this, &playback] { onInput([&](const InputState& in) { playback.restart(in.key); }); });
  connect(playButton, &QPushButton::clicked, this, [this, &playback] {
    onInput([&](const InputState& in) { playback.playPause(in.key); });
  });
  connect(loopButton, &QPushButton::clicked, this, [this, &playback] {
    // The new value is the opposite of the loop state stored at the moment of the click, not of
    // what the button shows.
    onInput([&](const InputState& in) { playback.setLoop(in.key, !in.loop); });
  });
  connect(previousButton, &QPushButton::clicked, this, [this, &playback] {
    onInput([&](const InputState& in) { playback.previousItem(in.key); });
  });
  connect(nextButton, &QPushButton::clicked, this, [this, &playback] {
    onInput([&](const InputState& in) { playback.nextItem(in.key); });
  });
  positionBar->onSeek = [this, &playback](double ms) {
    onInput([&](const InputState& in) { playback.seek(in.key, ms); });
  };
  positionBar->onMarkMenu = [this](QPoint at) { showMarkMenu(at); };
  // Qt emits customContextMenuRequested under this policy only.
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, &TransportBar::showContextMenu);

  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &TransportBar::refresh);
  timer->start(100);
  // Fills the bar at once; otherwise it would show its unset state until the first timer tick.
  refresh();
}

// Null when no key is set, when the store has no input for it, or when the input's type is not
// playable; callers have to allow for all three.
const InputState* TransportBar::controlled() const {
  const ProductionState& p = Store::get().production;
  const auto& key = isOutput ? p.active : p.preview;
  const InputState* in = key ? Store::get().input(*key) : nullptr;
  return in && inputTypeHas(in->type, SourceCap::Playable) ? in : nullptr;
}

// Does nothing without a playable input, which is why the button handlers need no checks. The
// action runs before this returns, so the reference it gets is not kept.
template <class F>
void TransportBar::onInput(F action) {
  if (const InputState* in = controlled()) action(*in);
}

void TransportBar::runOnInput(const std::string& name) {
  onInput([&](const InputState& in) {
    engine_.functions().tryExecute(makeCall(name, in.key, std::string()));
  });
}

// Does its own lookup instead of calling controlled(), because shownFor is told separately whether
// an input exists and whether it is playable, and controlled() folds both into null.
void TransportBar::refresh() {
  const ProductionState& p = Store::get().production;
  const auto& key = isOutput ? p.active : p.preview;
  const InputState* in = key ? Store::get().input(*key) : nullptr;
  const transport::Shown s = transport::shownFor(
      in != nullptr, in && inputTypeHas(in->type, SourceCap::Playable),
      in && inputTypeHas(in->type, SourceCap::Items), isOutput,
      Store::get().settings.options.videoControlsUnderOutput);
  positionBar->setVisible(s.shown);
  timeLabel->setVisible(s.shown);
  for (Btn* b : {restartButton, playButton, loopButton}) b->setVisible(s.controls);
  for (Btn* b : {previousButton, nextButton}) b->setVisible(s.listLike && s.controls);
  // The cursor is touched just when the mode changes, not on each of the ten refreshes a second.
  if (positionBar->readOnly != !s.controls) {
    positionBar->readOnly = !s.controls;
    positionBar->setCursor(s.controls ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  // Everything below dereferences the input, so shownFor must not report shown when there is none.
  if (!s.shown) {
    inputKey.clear();
    return;
  }
  inputKey = in->key;
  const RunTimeStatus::Playback play = playbackOf(engine_, *in);
  const double position = play.position, duration = play.duration;
  // An input without a frame rate of its own uses the engine's. 25 frames a second gives a wheel
  // step of 40 ms; the floor of 1 avoids a division by zero and caps the step at 1000 ms.
  const double fps = in->fps > 0 ? in->fps : engine_.fps();
  positionBar->frameMs = 1000.0 / std::max(fps, 1.0);
  const bool running = play.state == "Running";
  // The playing member remembers which icon is set, so a new one is made just when the state turns
  // to or from "Running".
  if (running != playing) {
    playing = running;
    playButton->setIcon(brv::icon(playing ? "pause" : "play", kIconColour, 15));
  }
  loopButton->setOn(in->loop);
  positionBar->position = position;
  positionBar->duration = duration;
  positionBar->markIn = in->markIn;
  positionBar->markOut = in->markOut;
  positionBar->update();
  // The prefix needs the list itself as well as a list-like type, since the type may have items
  // while the input holds no list yet.
  const QString prefix = s.listLike && in->list
                             ? transport::listPrefix(in->selectedIndex, int(in->list->items.size()))
                             : QString();
  const QString text = transport::timeText(position, duration, in->markOut, prefix);
  // Setting the text only when it differs spares the label needless updates.
  if (timeLabel->text() != text) timeLabel->setText(text);
}

void TransportBar::showMarkMenu(QPoint globalPos) {
  const InputState* in = controlled();
  if (!in) return;
  // The actions use this copy of the key, so a pick does not depend on the input pointer, which
  // may no longer hold once the menu has been open.
  const std::string key = in->key;
  QMenu menu;
  // Item texts and enabled states come from the position at opening and are not refreshed while
  // the menu is open. An item with an empty text stands for a separator.
  for (const transport::MarkItem& item :
       transport::markItems(playbackOf(engine_, *in).position, in->markIn, in->markOut)) {
    if (item.text.isEmpty()) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(item.text);
    action->setEnabled(item.enabled);
    // Copied because the item list is gone after the loop, while the action fires later, inside
    // runMenu.
    const std::string function = item.function;
    connect(action, &QAction::triggered, &menu, [&functions = engine_.functions(), key, function] {
      functions.tryExecute(makeCall(function, key, std::string()));
    });
  }
  runMenu(menu, globalPos);
}

void TransportBar::showContextMenu(QPoint pos) {
  // The option concerns the controls under the output, so the preview's bar has no context menu.
  if (!isOutput) return;
  QMenu menu;
  QAction* action = menu.addAction("Show video controls under Output (Restart, Play / Pause, Loop, seek)");
  action->setCheckable(true);
  action->setChecked(Store::get().settings.options.videoControlsUnderOutput);
  // Connected after setChecked, so opening the menu writes nothing. A change is stored here and
  // takes effect on the bar at the next refresh.
  connect(action, &QAction::toggled, &menu, [](bool on) {
    Store::get().updateSettings([on](AppSettings& s) { s.options.videoControlsUnderOutput = on; });
  });
  runMenu(menu, mapToGlobal(pos));
}

}  // namespace brv
