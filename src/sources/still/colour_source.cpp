/*
 * Works out a mode and a colour from the input's type and settings and publishes one still picture
 * for them. The two texts joined form a key, and a call whose key equals the last one returns
 * before drawing.
 */
#include "sources/still/colour_source.h"

#include <QColor>

#include "state/input_state.h"

namespace brv {

void ColourSource::apply(const InputState& input) {
  std::string mode;
  if (input.type == "ColourBars")
    mode = "ColourBars";
  else if (input.type == "Blank")
    mode = "Transparent";
  else
    mode = input.source.colourMode.value_or("Colour");
  const std::string colour = input.source.colour.value_or("");
  std::string key = mode + colour;
  if (key == appliedKey) return;
  appliedKey = std::move(key);

  if (mode == "ColourBars") {
    publishImage(drawColourBars(1920, 1080));
    return;
  }
  QImage image(64, 36, QImage::Format_RGBA8888_Premultiplied);
  // An unset colour gives black; a mode that is neither "Colour" nor "ColourBars" gives a
  // transparent picture.
  if (mode == "Colour")
    image.fill(
        QColor::fromString(QString::fromStdString(input.source.colour ? colour : "#000000")));
  else
    image.fill(Qt::transparent);
  publishImage(image);
}

}  // namespace brv
