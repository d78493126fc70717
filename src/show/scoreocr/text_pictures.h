// The other pictures the text recognition is shown when the prepared one
// gives nothing, and the conversion into its pixel buffer. Pure functions.
#pragma once

#include <QImage>

#include "show/scoreocr/text_engine.h"

namespace brv::ocr {

// "A" followed by `copies` copies of the picture's ink columns: a lone
// figure reads better after a letter. Null without ink, or for several
// copies of more than one figure.
QImage letterStrip(const QImage& picture, int copies);
// The figures (runs of ink columns) set apart by gaps of factor x the ink
// height; null without ink or unless there are 2 to 40 figures.
QImage respace(const QImage& picture, double gapFactor);
Bgra toBgra(const QImage& picture);

}  // namespace brv::ocr
