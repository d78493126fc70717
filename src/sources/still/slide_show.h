// The slide show's timing and transition effect, read from a Photos input's
// parameters, and the pictures it draws: a picture fitted into the output
// size and one frame of a transition between two pictures.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <string>
#include <vector>

namespace brv {

struct InputState;

struct SlideShow {
  double slideSeconds = 0;  // 0: no automatic advance
  std::string slideEffect = "Fade";
  double slideEffectMs = 1000;  // 0..10000

  // The input's settings under the keys "slideSeconds", "slideEffect" and
  // "slideEffectMs" of its parameters. Inputs of other types default to
  // "Cut". A value of the wrong JSON type keeps the default.
  static SlideShow of(const InputState& state);
  // The effect names in the order the settings window offers them.
  static const std::vector<std::string>& effects();
};

// The image files of the folder (any case of the usual still-image
// extensions), sorted by name with case-sensitive comparison, as full paths.
QList<QString> listImages(const QString& folder);

// A w by h premultiplied RGBA picture of the background with the image
// scaled smoothly to fit, centred.
QImage fitSlide(const QImage& image, int w, int h, const QColor& background);

// One frame, at progress t in 0..1, of the transition `effect` from one
// picture to the other, of the size of `to`.
QImage composeSlides(const QImage& from, const QImage& to, const std::string& effect, double t);

}  // namespace brv
