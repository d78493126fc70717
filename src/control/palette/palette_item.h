// One entry of the command palette and what choosing it does. The action
// record is a JSON object whose "t" names the kind ("fn", "input", "dlg",
// "cmd", "tool", "settings", "preset"); the recent list stores these
// records in the settings, so their keys are a storage format.
#pragma once

#include <QColor>
#include <QString>
#include <nlohmann/json.hpp>
#include <vector>

namespace brv {

struct PaletteItem {
  QString group;       // "Inputs", "Functions", "Windows", "Presets" or "Recent"
  QString label;       // the text the search matches
  QString detail;      // second line; may be empty
  QString hint;        // badge text; empty = no badge
  QString icon;        // "@name" for a vector icon, else a short glyph
  QString completion;  // what Tab puts into the search field
  QColor colour{0x40, 0x4B, 0x56};
  nlohmann::json action = nlohmann::json::object();
  double score = 0;
  std::vector<int> positions;  // matched characters of `label`
};

// The colour of a preset's item.
inline const QColor kPresetColour(0x5A, 0x3E, 0x8A);

}  // namespace brv
