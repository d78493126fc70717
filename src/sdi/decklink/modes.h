// Display modes: reading one from the driver, the broadcast name of its rate
// and the two ways a stored choice finds a mode again.
#pragma once

#include <optional>

#include "sdi/decklink/device.h"

namespace brv::dl {

Mode readMode(dlapi::IDeckLinkDisplayMode* mode);
// Every mode an iterator yields, in its order.
std::vector<Mode> readModes(dlapi::IDeckLinkDisplayModeIterator* iterator);
// "PAL 50i", "NTSC 29.97p", "120p", ...
QString rateName(const Mode& m);
// By the driver's name, or by "WxH rate-name".
const Mode* findMode(const std::vector<Mode>& modes, const QString& text);
// By size and rate (field rate for interlaced modes); progressive first
// unless an interlaced mode is asked for.
const Mode* matchMode(const std::vector<Mode>& modes, int width, int height, double rate, bool interlaced);

}  // namespace brv::dl
