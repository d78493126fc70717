// The pictures the slide show draws: a picture fitted into the output
// size and one frame of a transition between two pictures.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <string>
#include <vector>

#include "state/slide_show_settings.h"

namespace brv {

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
