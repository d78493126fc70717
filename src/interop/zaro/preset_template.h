// The zAro preset document an export starts from when the production did
// not come from a zAro preset: every top-level element of a preset with
// zAro's defaults, without Input elements.
#pragma once

#include <QString>

namespace brv::zaro {

// Pieces of UTF-8 text, ended by a null pointer.
extern const char* const PRESET_TEMPLATE[];
// The pieces joined and decoded.
QString joinTemplate(const char* const* pieces);

}  // namespace brv::zaro
