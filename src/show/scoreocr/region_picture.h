// A region's rectangle in a picture and its grey picture by colour channel.
// Pure functions, any thread.
#pragma once

#include <string>

#include <QImage>
#include <QRect>

#include "show/scoreocr/gray.h"
#include "show/scoreocr/region.h"

namespace brv::ocr {

// The pixel rectangle of the region's fractions in a W x H picture: never
// empty and never outside it (a region off the picture shrinks to a
// one-pixel column or row at its border). Null for a picture without pixels.
QRect regionRect(const OcrRegion& region, int W, int H);
// Grey levels of a picture: "Red", "Green", "Blue", "Luma", or the brightest
// of the three for "Brightest" and any other text.
Gray channelGray(const QImage& picture, const std::string& channel);
// channelGray of the region's crop; empty for a null picture.
Gray regionGray(const QImage& picture, const OcrRegion& region);

}  // namespace brv::ocr
