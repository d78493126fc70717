// The Teams windows and menus: the Teams Setup dialog, the Teams Manager,
// the input card menu entries, the Add Input page and the input settings
// tab. GUI thread only.
#pragma once

#include <string>

namespace brv::teams {

void registerUi();
void openSetup(const std::string& key = {});
void openManager();

}  // namespace brv::teams
