// The JSON description of one ancillary packet: an object with "format",
// "text" and the family's fields, or null for kinds not described here
// and packets too short for their family. Pure; never throws for content.
#pragma once

#include <nlohmann/json.hpp>

#include "sdi/codec/anc.h"

namespace brv::sdi {

nlohmann::json decode(const Anc& packet);

}  // namespace brv::sdi
