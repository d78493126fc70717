/*
 * Builds two sliders and two preset buttons that all end in one apply step. It writes the black
 * and white pair to the caller's copy, then to the store, and then calls onChange. The controls do
 * not move the sliders to the stored pair themselves; the returned refresh does that, so a caller
 * normally runs it from onChange.
 */
#include "ui/settings/levels_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/store.h"
#include "ui/kit/slider_box.h"
#include "ui/kit/small_widgets.h"
#include "ui/marks/new_features.h"
#include "ui/settings/settings_window.h"

namespace brv {

LevelsEditor levelsUi(std::function<std::array<int*, 2>()> getter,
                      std::function<std::array<int*, 2>(AppSettings&)> accessor,
                      std::function<void()> onChange, const char* key, int labelWidth,
                      const QString& what, int sliderWidth) {
  auto* widget = new QWidget;
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* black = new SliderBox("Black Level", 0, 255, 1, 0, std::nullopt, QColor(), labelWidth,
                              sliderWidth, widget);
  black->setObjectName("blackLevel");
  black->setToolTip("Black of " + what +
                    " becomes this level (0 = as rendered); the picture is packed in between, "
                    "nothing is cut");
  auto* white = new SliderBox("White Level", 0, 255, 1, 0, std::nullopt, QColor(), labelWidth,
                              sliderWidth, widget);
  white->setObjectName("whiteLevel");
  white->setToolTip("White of " + what +
                    " becomes this level (255 = as rendered); the picture is packed in between, "
                    "nothing is cut");
  layout->addWidget(black);
  layout->addWidget(white);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  buttons->addSpacing(labelWidth + 6);
  auto* full = new QPushButton("0-255");
  full->setToolTip("As rendered: black 0, white 255");
  auto* video = new QPushButton("16-235");
  video->setToolTip(
      "Video levels: black 16, white 235 (a TV, projector or LED processor that expects them)");
  buttons->addWidget(full);
  buttons->addWidget(video);
  buttons->addStretch();
  layout->addLayout(buttons);
  // A null key leaves the label without a mark.
  if (key) markNew(black->label(), key);

  // Both pairs are looked up anew on each change, because the lists behind the pointers may have
  // been resized. A null pointer in either pair skips that write only.
  auto apply = [getter, accessor, onChange](int b, int w) {
    const auto copy = getter();
    if (copy[0] && copy[1]) {
      *copy[0] = b;
      *copy[1] = w;
    }
    Store::get().updateSettings([accessor, b, w](AppSettings& settings) {
      const auto pair = accessor(settings);
      if (!pair[0] || !pair[1]) return;
      *pair[0] = b;
      *pair[1] = w;
    });
    levelsPreviewed = true;
    if (onChange) onChange();
  };
  auto round = [](double x) { return static_cast<int>(std::lround(x)); };
  // Black stays at least one below white: with white at 235, dragging black to 240 stores 234.
  // Without a pair, white counts as 255.
  black->onChange = [getter, apply, round](double x) {
    const auto pair = getter();
    const int w = pair[1] ? *pair[1] : 255;
    apply(std::min(round(x), w - 1), w);
  };
  // The mirror case: with black at 16, dragging white down to 10 stores 17.
  white->onChange = [getter, apply, round](double x) {
    const auto pair = getter();
    const int b = pair[0] ? *pair[0] : 0;
    apply(b, std::max(round(x), b + 1));
  };
  // The presets set both ends in one step, so neither is limited by the old value of the other.
  QObject::connect(full, &QPushButton::clicked, widget, [apply] { apply(0, 255); });
  QObject::connect(video, &QPushButton::clicked, widget, [apply] { apply(16, 235); });

  LevelsEditor editor;
  editor.widget = widget;
  editor.refresh = [getter, black, white] {
    const auto pair = getter();
    if (!pair[0] || !pair[1]) return;
    black->setValue(*pair[0]);
    white->setValue(*pair[1]);
  };
  return editor;
}

}  // namespace brv
