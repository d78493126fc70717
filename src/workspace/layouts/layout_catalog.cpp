/*
 * Computes the named layouts as boxes in fractions of the frame, measured from its top left
 * corner, and turns a box into the pan, zoom and crop of a Position. The options are read from and
 * written to the settings as JSON, and layoutCatalog builds its whole list anew from them on each
 * call. findLayout searches such a list by name, and boxPosition converts one box of it.
 */
#include "workspace/layouts/layout_catalog.h"

#include <algorithm>

#include "app/module_ext.h"
#include "state/input_state.h"

namespace brv::workspace {
namespace {

// grid(c, r): cells row by row from the top, each row left to right.
std::vector<Box> grid(int columns, int rows, double m, double mv, double g, double gv) {
  const double W = 1 - 2 * m, H = 1 - 2 * mv;
  // The gaps lie only between cells. Two columns with m = 0 and g = 0.02 are (1 - 0.02) / 2 = 0.49
  // wide, the second starting at 0.51.
  const double cw = (W - (columns - 1) * g) / columns;
  const double ch = (H - (rows - 1) * gv) / rows;
  std::vector<Box> cells;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j)
      cells.push_back({m + j * (cw + g), mv + i * (ch + gv), cw, ch});
  return cells;
}

}  // namespace

std::vector<LayoutDef> layoutCatalog(const LayoutOptions& options) {
  // The limits keep the columns from vanishing: five of them at both limits still get (0.6 - 0.4)
  // / 5 = 0.04 of the width each.
  const double g = std::clamp(options.gap, 0.0, 0.1);
  const double m = std::clamp(options.margin, 0.0, 0.2);
  const double k = kAspect;
  // Margin and gap are given as fractions of the width; k turns them into fractions of the height.
  const double mv = m * k, gv = g * k;
  const double W = 1 - 2 * m, H = 1 - 2 * mv;
  const double Wg = W - g, half = Wg * 0.5;
  const auto cells = [&](int c, int r) { return grid(c, r, m, mv, g, gv); };

  std::vector<LayoutDef> list;
  list.push_back({"Full", "Single", {{0, 0, 1, 1}}});
  {
    // Equal fractions for width and height keep the frame's own shape. Without margin and gap both
    // boxes are 0.5 by 0.5 at y = 0.25.
    const double s = std::min(H, half), y = (1 - s) / 2;
    list.push_back({"Side by Side", "Split", {{m, y, half, s}, {m + half + g, y, half, s}}});
  }
  list.push_back({"Split 2", "Split", cells(2, 1)});
  list.push_back({"Split 3", "Split", cells(3, 1)});
  list.push_back({"Split 4", "Split", cells(4, 1)});
  list.push_back({"Split 2 Vertical", "Split", cells(1, 2)});
  list.push_back({"Grid 2x2", "Grid", cells(2, 2)});
  list.push_back({"Grid 3x2", "Grid", cells(3, 2)});
  list.push_back({"Grid 3x3", "Grid", cells(3, 3)});
  list.push_back({"Grid 5x2", "Grid", cells(5, 2)});
  // The picture-in-picture boxes sit 0.035 of the width from the sides and
  // 0.035 k of the height from the top or bottom, whatever the options.
  const double edge = 0.035, edgeV = 0.035 * k;
  const Box full{0, 0, 1, 1};
  const std::string pip = "Picture in Picture";
  list.push_back(
      {"PiP Bottom Right", pip, {full, {1 - edge - 0.28, 1 - edgeV - 0.28, 0.28, 0.28}}});
  list.push_back({"PiP Bottom Left", pip, {full, {edge, 1 - edgeV - 0.28, 0.28, 0.28}}});
  list.push_back({"PiP Top Right", pip, {full, {1 - edge - 0.28, edgeV, 0.28, 0.28}}});
  list.push_back({"PiP Top Left", pip, {full, {edge, edgeV, 0.28, 0.28}}});
  list.push_back({"Double PiP",
                  pip,
                  {full,
                   {edge, 1 - edgeV - 0.24, 0.24, 0.24},
                   {1 - edge - 0.24, 1 - edgeV - 0.24, 0.24, 0.24}}});
  {
    const double Z = 0.66 * Wg, hm = std::min(H, Z), y = (1 - hm) / 2, sh = (hm - gv) / 2;
    list.push_back(
        {"1 + 2",
         "Feature",
         {{m, y, Z, hm}, {m + Z + g, y, Wg - Z, sh}, {m + Z + g, y + sh + gv, Wg - Z, sh}}});
  }
  {
    // The three small boxes share the width and the main one takes the height left. Without margin
    // and gap s is 1/3 and the main box 2/3 each way, starting at x = 1/6.
    const double s = (W - 2 * g) / 3, hm = H - gv - s, wm = std::min(hm, W);
    LayoutDef def{"1 + 3 Bottom", "Feature", {{(1 - wm) / 2, mv, wm, hm}}};
    for (int j = 0; j < 3; ++j) def.boxes.push_back({m + j * (g + s), 1 - mv - s, s, s});
    list.push_back(def);
  }
  {
    const double s = (H - 3 * gv) / 4;
    LayoutDef def{"1 + 4 Right", "Feature", {{m, mv, Wg - s, H}}};
    for (int j = 0; j < 4; ++j) def.boxes.push_back({1 - m - s, mv + j * (gv + s), s, s});
    list.push_back(def);
  }
  {
    // The large box spans cells 0, 1, 3 and 4 of the 3x3 grid with the gaps between them; the
    // other five cells stay single.
    const std::vector<Box> c = cells(3, 3);
    list.push_back({"1 + 5",
                    "Feature",
                    {{c[0].x, c[0].y, c[1].x + c[1].w - c[0].x, c[3].y + c[3].h - c[0].y},
                     c[2],
                     c[5],
                     c[6],
                     c[7],
                     c[8]}});
  }
  {
    const double wm = 0.72 * W, hm = std::min(H, wm), y = (1 - hm) / 2, s = Wg - wm;
    list.push_back({"Presentation",
                    "Feature",
                    {{m, y, wm, hm}, {1 - m - s, y, s, s}, {1 - m - s, y + s + gv, s, s}}});
  }
  {
    // The boxes are moved 0.05 up and 0.05 down from the middle. Without margin and gap s is 0.47,
    // with the tops at 0.215 and 0.315.
    const double s = 0.94 * half, yc = (1 - s) / 2;
    list.push_back({"Interview",
                    "Feature",
                    {{m + 0.01, yc - 0.05, s, s}, {1 - m - 0.01 - s, yc + 0.05, s, s}}});
  }
  return list;
}

// Drops spaces and lowers only A to Z, so "Grid 2x2" and "grid2X2" match; other bytes, such as
// those of UTF-8 letters, stay as they are.
std::string foldName(const std::string& text) {
  std::string folded;
  folded.reserve(text.size());
  for (const char c : text) {
    if (c == ' ') continue;
    folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return folded;
}

// The result points into the list passed in, so the caller must keep that list alive and unchanged
// while using it.
const LayoutDef* findLayout(const std::vector<LayoutDef>& catalogue, const std::string& name) {
  const std::string wanted = foldName(name);
  if (wanted.empty()) return nullptr;
  for (const LayoutDef& def : catalogue)
    if (foldName(def.name) == wanted) return &def;
  return nullptr;
}

Position boxPosition(const Box& box, bool fill) {
  Position p;
  p.zoomX = p.zoomY = 1;
  p.rotate = p.rotateX = p.rotateY = 0;
  // Box centres run from 0 to 1 downwards, pans from -1 to 1 upwards. The "PiP Bottom Right" box
  // has its centre at x = 0.825, which gives panX 0.65.
  p.panX = 2 * (box.x + box.w / 2) - 1;
  p.panY = 1 - 2 * (box.y + box.h / 2);
  if (fill) {
    // The longer side sets the zoom and the other axis is cropped evenly. A box 0.5 wide and 1
    // high gets zoom 1 and keeps 0.25 to 0.75 across. The floor of 0.001 prevents a division by
    // zero.
    p.zoom = std::max(std::max(box.w, box.h), 0.001);
    p.cropX1 = (1 - std::min(box.w / p.zoom, 1.0)) / 2;
    p.cropY1 = (1 - std::min(box.h / p.zoom, 1.0)) / 2;
    p.cropX2 = 1 - p.cropX1;
    p.cropY2 = 1 - p.cropY1;
  } else {
    // The shorter side sets the zoom, so the whole picture fits inside the box uncropped.
    p.zoom = std::max(std::min(box.w, box.h), 0.001);
    p.cropX1 = p.cropY1 = 0;
    p.cropX2 = p.cropY2 = 1;
  }
  return p;
}

// A key that is absent or of the wrong type leaves that option at its default. Numbers are taken
// as they stand; layoutCatalog clamps the gap and margin it uses.
LayoutOptions optionsFromJson(const nlohmann::json& blob) {
  LayoutOptions o;
  if (!blob.is_object()) return o;
  const auto number = [&blob](const char* key, double& out) {
    if (const auto it = blob.find(key); it != blob.end() && it->is_number())
      out = it->get<double>();
  };
  number("gap", o.gap);
  number("margin", o.margin);
  number("border", o.border);
  number("radius", o.radius);
  if (const auto it = blob.find("borderColour"); it != blob.end() && it->is_string())
    o.borderColour = it->get<std::string>();
  if (const auto it = blob.find("fill"); it != blob.end() && it->is_boolean())
    o.fill = it->get<bool>();
  return o;
}

nlohmann::json optionsToJson(const LayoutOptions& o) {
  return {{"gap", o.gap},
          {"margin", o.margin},
          {"border", o.border},
          {"radius", o.radius},
          {"borderColour", o.borderColour},
          {"fill", o.fill}};
}

LayoutOptions savedOptions() { return optionsFromJson(settingsExt("layouts")); }

void saveOptions(const LayoutOptions& options) {
  setSettingsExt("layouts", optionsToJson(options));
}

std::vector<std::string> layerInputs(const InputState& input) {
  std::vector<std::string> keys;
  // Layers without an input, or showing the input itself, are passed over. The order is kept, and
  // an input used by two layers is listed twice.
  for (const LayerState& layer : input.layers)
    if (layer.input && *layer.input != input.key) keys.push_back(*layer.input);
  return keys;
}

}  // namespace brv::workspace
