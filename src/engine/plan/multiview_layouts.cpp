/*
 * Builds the table of multiview layouts once, on first use, and answers whether a layout starts
 * with the big preview and output cells. Two helpers make the common shapes, a pair of half-size
 * cells over an optional grid and a plain square grid; the rest are written out. A layout's
 * position in the table is its preset number, and the order of its cells is the order in which
 * tiles fill them, so neither can be rearranged alone.
 */
#include "engine/plan/multiview_layouts.h"

namespace brv {

namespace {

// c x r cells of width 1/c and height height/r, row by row from `top`.
void grid(std::vector<LayoutCell>& cells, int c, int r, double top, double height) {
  for (int row = 0; row < r; ++row)
    for (int col = 0; col < c; ++col)
      cells.push_back({col / double(c), top + row * height / r, 1.0 / c, height / r});
}

MultiviewLayout bigTwo(const char* name, double top, int c, int r, double gridTop,
                       double gridHeight) {
  MultiviewLayout l{name, {{0, top, 0.5, 0.5}, {0.5, top, 0.5, 0.5}}};
  // Zero columns leave the two big cells alone.
  if (c > 0) grid(l.cells, c, r, gridTop, gridHeight);
  return l;
}

MultiviewLayout plainGrid(const char* name, int n) {
  MultiviewLayout l{name, {}};
  grid(l.cells, n, n, 0, 1);
  return l;
}

}  // namespace

namespace vocab {

const std::vector<MultiviewLayout>& multiviewLayouts() {
  static const std::vector<MultiviewLayout> layouts = [] {
    std::vector<MultiviewLayout> l;
    l.push_back(bigTwo("Preview / Output + 8 Inputs", 0, 4, 2, 0.5, 0.5));
    MultiviewLayout four{"Preview / Output + 4 Inputs", {{0, 0, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}}};
    // The four quarter-size cells sit midway down the lower half: 0.5 + (0.5 - 0.25) / 2 = 0.625.
    for (int i = 0; i < 4; ++i) four.cells.push_back({i * 0.25, 0.625, 0.25, 0.25});
    l.push_back(four);
    // The big pair spans 1/12 to 7/12 and the grid goes on to 11/12, leaving equal bands of 1/12
    // above and below.
    l.push_back(bigTwo("Preview / Output + 12 Inputs", 1.0 / 12, 6, 2, 7.0 / 12, 1.0 / 3));
    l.push_back(bigTwo("Preview / Output + 16 Inputs", 0.125, 8, 2, 0.625, 0.25));
    l.push_back(plainGrid("2 x 2", 2));
    l.push_back(plainGrid("3 x 3", 3));
    l.push_back(plainGrid("4 x 4", 4));
    // This must stay at index 7: the multiview plan tests for that number to put the Output tile
    // first, into the 0.75 cell.
    MultiviewLayout large{"Output Large + 6 Inputs",
                          {{0, 0, 0.75, 0.75},
                           {0.75, 0, 0.25, 0.25},
                           {0.75, 0.25, 0.25, 0.25},
                           {0.75, 0.5, 0.25, 0.25}}};
    grid(large.cells, 4, 1, 0.75, 0.25);
    l.push_back(large);
    l.push_back(bigTwo("Preview / Output", 0.25, 0, 0, 0, 0));
    l.push_back(bigTwo("Preview / Output + 10 Inputs", 0.05, 5, 2, 0.55, 0.4));
    l.push_back(bigTwo("Preview / Output + 24 Inputs", 0.0625, 8, 3, 0.5625, 0.375));
    l.push_back(plainGrid("5 x 5", 5));
    return l;
  }();
  return layouts;
}

}  // namespace vocab

bool multiviewHasPO(int layout) {
  if (layout < 0 || layout >= static_cast<int>(kMultiviewLayouts.size())) return false;
  const std::string& name = kMultiviewLayouts[static_cast<std::size_t>(layout)].name;
  return name.rfind("Preview / Output", 0) == 0 || name.rfind("Output Large", 0) == 0;
}

}  // namespace brv
