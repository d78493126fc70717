// The painters of the built-in title templates: four factories whose
// arguments pick colours, layout and text effect, six single-purpose
// painters, and the named colour themes they draw with. Lengths are laid
// out for a canvas 1920 pixels wide and scaled by width / 1920.
#pragma once

#include <QColor>
#include <functional>
#include <string>
#include <utility>

#include "titles/draw_ctx.h"

namespace brv::titles {

using Painter = std::function<void(DrawCtx&)>;

// Lower-third styles; several share one drawn look.
enum class Lt : int { Classic = 0, Element, Action, Groovy, Horizontal, WipeOut, Sliders, Quack, Omb };

// Ease in and out, quadratic.
double ease(double p);
// (primary, secondary) of a theme; an unknown name (case-sensitive) gives
// the "Blue" pair.
std::pair<QColor, QColor> themeColours(const std::string& theme);

Painter lowerThird(const std::string& theme, Lt style, const std::string& headlineField,
                   const std::string& descriptionField);
Painter ticker(const std::string& theme, bool withTitle);
Painter textTpl(HA ha, bool middle, const std::string& effect);
Painter timerTpl(const std::string& colour, const std::string& style);
Painter scoreBar();
Painter lineup();
Painter socialCard();
Painter multiviewFrame();
Painter stingerBands(const std::string& theme);
// Draws the inner painter into a centred 9:16 column of the full height.
Painter verticalColumn(Painter inner);

}  // namespace brv::titles
