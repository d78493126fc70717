// The input card's PTZ panel: a pad of eight move buttons around Home, and
// Zoom in and out beside it. A press starts a movement, the release stops
// it; every button runs a named function of the PTZ module for the input.
#include <QGridLayout>
#include <QVBoxLayout>

#include "app/store.h"
#include "ui/cards/card_logic.h"
#include "ui/cards/card_support.h"
#include "ui/cards/input_card.h"
#include "ui/kit/button.h"

namespace brv {

namespace {

// The speed of a press, read when it happens.
std::string pressSpeed(const std::string& key) {
  const InputState* in = std::as_const(Store::get()).input(key);
  return shortNumber(in && in->ptz ? in->ptz->speed : 0.5);
}

}  // namespace

void InputCard::buildPtzPanel() {
  ptzPanel = new QWidget(this);
  auto* grid = new QGridLayout(ptzPanel);
  grid->setContentsMargins(0, 2, 0, 2);
  grid->setSpacing(2);
  grid->setColumnMinimumWidth(3, 6);
  const std::string key = key_;
  const auto add = [&](const QString& glyph, int row, int col, const std::string& function,
                       const std::string& stop, const QString& tip) {
    auto* b = new Btn(glyph, tip, ptzPanel);
    b->setObjectName(QString::fromStdString(function));
    b->setFixedHeight(24);
    grid->addWidget(b, row, col);
    if (stop.empty()) {
      connect(b, &QPushButton::clicked, this,
              [this, key, function] { runForInput(engine_, function, key); });
      return;
    }
    connect(b, &QPushButton::pressed, this,
            [this, key, function] { runForInput(engine_, function, key, pressSpeed(key)); });
    connect(b, &QPushButton::released, this,
            [this, key, stop] { runForInput(engine_, stop, key); });
  };
  const QString glyphs[9] = {"\u2196", "\u2191", "\u2197", "\u2190", "\u2022",
                             "\u2192", "\u2199", "\u2193", "\u2198"};
  const char* moves[9] = {"PTZMoveUpLeft",   "PTZMoveUp",   "PTZMoveUpRight",
                          "PTZMoveLeft",     "PTZHome",     "PTZMoveRight",
                          "PTZMoveDownLeft", "PTZMoveDown", "PTZMoveDownRight"};
  for (int i = 0; i < 9; ++i) {
    const bool home = i == 4;
    add(glyphs[i], i / 3, i % 3, moves[i], home ? std::string() : "PTZMoveStop",
        home ? "Home" : QString());
  }
  add("+", 0, 4, "PTZZoomIn", "PTZZoomStop", "Zoom in");
  add("\u2212", 2, 4, "PTZZoomOut", "PTZZoomStop", "Zoom out");
  column_->addWidget(ptzPanel);
  ptzPanel->hide();
}

void InputCard::togglePtzPanel() {
  if (!column_) return;
  if (!ptzPanel) buildPtzPanel();
  const bool show = !ptzPanel->isVisibleTo(this);
  ptzPanel->setVisible(show);
  if (ptzButton) ptzButton->setOn(show);
  if (QWidget* parent = parentWidget()) {
    adjustSize();
    parent->updateGeometry();
    if (parent->layout()) parent->layout()->invalidate();
  }
}

}  // namespace brv
