// The multi-box layouts: a fixed catalogue of 21 arrangements of an input's
// layers (side by side, grids, picture in picture, feature layouts) built
// for a gap and a margin, found by a forgiving name, and the rule that turns
// one box into a layer position that fills (crops) or fits (letterboxes)
// the box. The options live in the settings blob "layouts".
//
// Plain computation; the options touch the store (GUI thread).
#pragma once

#include <string>
#include <vector>

#include "state/picture.h"

namespace brv {
struct InputState;
}

namespace brv::workspace {

// One box, in fractions of the output: left, top, width, height. The output
// counts as 16:9 wherever a vertical distance comes from a horizontal one.
struct Box {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
};

struct LayoutDef {
  std::string name;        // unique in the catalogue ("Grid 2x2")
  std::string category;    // "Single", "Split", "Grid", "Picture in Picture", "Feature"
  std::vector<Box> boxes;  // box i is meant for layer i
};

struct LayoutOptions {
  double gap = 0.012;    // between boxes, fraction of the width; used within 0..0.1
  double margin = 0.03;  // to the frame edge, fraction of the width; used within 0..0.2
  double border = 0;     // border thickness of every arranged layer, pixels
  double radius = 0;     // corner radius of every arranged layer, pixels
  std::string borderColour = "#FFFFFF";
  bool fill = true;  // crop each picture to fill its box; false: fit it whole
};

// The 16:9 factor of the catalogue.
inline constexpr double kAspect = 16.0 / 9.0;

// The 21 layouts in catalogue order, for the options' gap and margin.
std::vector<LayoutDef> layoutCatalog(const LayoutOptions& options);
// The first layout whose name matches after folding (ASCII lower case,
// spaces removed); null when none does.
const LayoutDef* findLayout(const std::vector<LayoutDef>& catalogue, const std::string& name);
// ASCII letters lower-cased and every space removed.
std::string foldName(const std::string& text);
// The layer position that puts a picture into the box.
Position boxPosition(const Box& box, bool fill);

// The stored options, or the defaults (missing keys and values of the wrong
// type keep their defaults).
LayoutOptions savedOptions();
void saveOptions(const LayoutOptions& options);
LayoutOptions optionsFromJson(const nlohmann::json& blob);
nlohmann::json optionsToJson(const LayoutOptions& options);

// The input keys the input's layers show (disabled layers too, itself not).
std::vector<std::string> layerInputs(const InputState& input);

}  // namespace brv::workspace
