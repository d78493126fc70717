// A scoreboard's live state as one JSON document for web pages and remote
// clients: identity, sport, teams with their display texts, period texts,
// both clocks as they run now and the sport's features. GUI thread.
#pragma once

#include <string>

#include "show/scoreboard/score_params.h"
#include "state/json_map.h"

namespace brv::scoreboard {

// The document of the input with this key; {} when there is none.
json scoreboardStateJson(const std::string& key);
json teamJson(const ScoreParams& params, const Team& team, bool home);

}  // namespace brv::scoreboard
