// Tests against the stand-in DeckLink driver: the binder pointed at it, its
// cards replaced and rescanned, and JSON helpers for its cards.
#pragma once

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "build_dirs.h"
#include "decklink/decklink_standin.h"
#include "sdi/decklink/device_list.h"

namespace brv::test {

// Replaces the stand-in's cards and waits for a scan that sees them.
inline void useCards(const nlohmann::json& doc) {
  setenv("BRV_DECKLINK_DRIVER", (std::string(BRV_BINARY_DIR) + "/" BRV_DECKLINK_STANDIN_NAME).c_str(), 1);
  dlsi_configure(doc.dump().c_str());
  dl::devices(true);
}

inline nlohmann::json card(const std::string& name, nlohmann::json extra = nlohmann::json::object()) {
  nlohmann::json c = {{"name", name}};
  c.update(extra);
  return c;
}

inline nlohmann::json cards(std::initializer_list<nlohmann::json> list, const std::string& version = "12.4") {
  return {{"version", version}, {"devices", nlohmann::json(list)}};
}

inline nlohmann::json standinState(int index) { return nlohmann::json::parse(dlsi_state(index)); }

}  // namespace brv::test
