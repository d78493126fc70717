// From the text of the palette's search field to the rows it shows: the
// recent entries and the windows when it is empty; otherwise the items
// whose label matches its words, up to three ready calls of functions
// named by the first word, weak matches dropped, groups ordered by their
// best match and capped. GUI thread only (it reads the store and the
// registries).
#pragma once

#include <QString>
#include <vector>

#include "control/palette/palette_item.h"

namespace brv {

struct PaletteView {
  std::vector<PaletteItem> results;  // in display order
  QString message;                   // empty: no message row
};

// The longest search text that is matched; the rest is ignored.
inline constexpr int kPaletteMaxQuery = 160;

// `fieldText` is the search field's text as typed (untrimmed).
PaletteView searchPalette(const std::vector<PaletteItem>& items, const QString& fieldText);

}  // namespace brv
