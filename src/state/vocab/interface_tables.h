#pragma once

// Interface vocabulary: themes, languages, input categories, shortcut button
// looks and the pages of the Add Input dialog.

#include <string>

#include "state/vocab/table.h"

namespace brv {

namespace vocab {
const std::vector<std::string>& themes();
const std::vector<std::string>& languages();
const std::vector<std::string>& categoryColours();
const std::vector<std::string>& categoryNames();
const std::vector<std::string>& shortcutDisplay();
const std::vector<std::string>& inputSelectTypes();
}  // namespace vocab

// The 5 theme names; the UI kit picks its palette by this name.
inline constexpr Table<std::string> kThemes{&vocab::themes};
// The 2 interface languages, "English" and "Русский".
inline constexpr Table<std::string> kLanguages{&vocab::languages};
// The colour of each input category, indexed by category number 0 to 6.
inline constexpr Table<std::string> kCategoryColours{&vocab::categoryColours};
// The built-in name of each category number 0 to 6.
inline constexpr Table<std::string> kCategoryNames{&vocab::categoryNames};
// The 4 ways a shortcut button is drawn.
inline constexpr Table<std::string> kShortcutDisplay{&vocab::shortcutDisplay};
// The 21 pages of the Add Input dialog (page names, not input type names).
inline constexpr Table<std::string> kInputSelectTypes{&vocab::inputSelectTypes};

}  // namespace brv
