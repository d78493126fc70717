// The web engine's proxy, taken from the settings blob "browser".
#pragma once

#include <string>

#include "state/json_map.h"

namespace brv {

// The flags for a proxy {type, host, port} under ext.browser.proxy, or ""
// when there is none or it is not usable: the type must be http, https,
// socks4 or socks5, the host a name or address without white space or
// control characters, and the port 1 to 65535.
std::string webProxyFlags(const json& settingsExt);
// Appends the flags to QTWEBENGINE_CHROMIUM_FLAGS (a blank between the old
// value and the new text).
void applyWebProxy(const json& settingsExt);

}  // namespace brv
