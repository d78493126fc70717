// The "Colour", "ColourBars" and "Blank" inputs: a solid colour, the HD
// colour-bar test pattern, or a fully transparent picture. Published when
// made and again when the settings change; solid colours are 64 by 36
// pictures that the compositor scales.
#pragma once

#include <QImage>
#include <string>

#include "engine/sources/source.h"

namespace brv {

class ColourSource : public Source {
 public:
  using Source::Source;
  void apply(const InputState& input) override;

 private:
  std::string appliedKey;  // mode and colour text of the last picture
};

// A w by h picture of the colour-bar test pattern.
QImage drawColourBars(int w, int h);

}  // namespace brv
