// The twelve multiview layouts: a name and the cells, each a rectangle in
// fractions of the whole picture, y down from the top.
#pragma once

#include <string>
#include <vector>

#include "state/vocab/table.h"

namespace brv {

struct LayoutCell {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
};

struct MultiviewLayout {
  std::string name;
  std::vector<LayoutCell> cells;
};

namespace vocab {
const std::vector<MultiviewLayout>& multiviewLayouts();
}

inline constexpr Table<MultiviewLayout> kMultiviewLayouts{&vocab::multiviewLayouts};

// Whether the layout has the big preview and output cells first (its name
// begins with "Preview / Output" or "Output Large"); false outside the table.
bool multiviewHasPO(int layout);

}  // namespace brv
