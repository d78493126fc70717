#pragma once

// The regional choice behind defaultFrameRate, for a given territory.

#include <QLocale>
#include <string>

namespace brv {

// "NTSC 29.97p" for the territories that broadcast at NTSC rates, else
// "PAL 50p" (also for QLocale::AnyTerritory, a locale with no region).
std::string defaultFrameRateFor(QLocale::Territory territory);

}  // namespace brv
