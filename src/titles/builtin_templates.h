// The built-in title templates, always available and always first in the
// template registry: lower thirds in colour variants, tickers, score boards,
// full-frame texts, timers, a social card, vertical lower thirds, stingers
// and two legacy templates.
#pragma once

#include <string>
#include <vector>

#include "titles/title_templates.h"

namespace brv::titles {

// Built anew on each call, in the registry's order.
std::vector<TplPtr> builtins();
// Lower-case letters, digits and "_"; every run of other characters one "-".
std::string slug(const std::string& name);

}  // namespace brv::titles
