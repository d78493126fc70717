// Colour and font-weight texts of title documents and fields.
#pragma once

#include <QColor>
#include <string>

namespace brv::titles {

// "#RRGGBBAA" (alpha last), rgb()/rgba(), "transparent", and Qt's hex forms
// and SVG names; anything else gives `fallback`.
QColor parseColour(const std::string& text, const QColor& fallback);
// "bold", "normal", "light" and their kin, or a number of 1 or more.
int parseWeight(const std::string& text, int fallback);

}  // namespace brv::titles
