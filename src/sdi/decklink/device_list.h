// The process-wide list of DeckLink devices. One scan thread enumerates the
// driver; callers never enumerate themselves, wait at most 5 s for a scan
// and, once a scan has hung that long, report the driver as not responding
// instead of waiting again. Every function may be called from any thread.
#pragma once

#include <QStringList>
#include <optional>

#include "sdi/decklink/device.h"

namespace brv::dl {

// The text of a driver string, which is freed; empty for null.
QString takeString(dlapi::DLString s);

bool driverAvailable();
// Starts a first scan in the background without waiting.
void prescan();
// Why the devices cannot be used; empty when nothing is wrong.
QString driverProblem();
// False while a scan has hung (or runs for 5 s already); asks for no scan.
bool driverResponding();
QString driverVersion();
// A copy of the list; `rescan` waits (at most 5 s) for a fresh enumeration.
std::vector<Device> devices(bool rescan = false);
// By id, then by name (a "name:" key's name), then by the name without a
// trailing number.
std::optional<Device> findDevice(const QString& key);

QStringList connectionNames(std::int64_t bits);
std::int64_t connectionOf(const QString& name);
// Four characters of the low 32 bits, most significant first; bytes outside
// 32..126 stand as "?".
QString fourcc(std::int64_t code);

// Gives each device of a fresh list its card and label texts.
void nameCards(std::vector<Device>& list);

// How long callers wait for a scan, and after which a running scan counts as
// hung (milliseconds).
inline constexpr int kScanTimeoutMs = 5000;

}  // namespace brv::dl
