// Texts and documents of one device: a short busy state, one line for
// device lists, the live status and everything the driver tells about it.
// Each asks the driver live, on the caller's thread, and leaves the driver
// alone while it does not respond.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>

#include "sdi/decklink/device.h"

namespace brv::dl {

QString stateText(const Device& d);
QString listText(const Device& d, const QString& users);
nlohmann::json deviceStatus(const Device& d);
nlohmann::json deviceDetails(const Device& d);

// Item value texts shared with other views.
QString modeNameOf(const Device& d, std::int64_t code);
QString formatFlagsText(std::int64_t bits);
QString colorspaceText(std::int64_t code);
QString dynamicRangeText(std::int64_t bits);
QString linkText(std::int64_t code);
QString fieldDominanceText(std::int64_t code);

}  // namespace brv::dl
