// Two small dialogs on the production's view of its inputs: the input-name
// filter of the input list, and the names of the six coloured categories.
#pragma once

namespace brv {

void openInputSearch();
// `focusCategory` 1 to 6 selects that row's name; other values focus the
// first row.
void openCategoryNames(int focusCategory);

}  // namespace brv
