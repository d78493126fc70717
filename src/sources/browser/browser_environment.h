// The web engine's process environment, set before the first page exists:
// software rendering, the sandbox switched off only where it cannot start
// (running as root), and no remote debugging port unless BRV_BROWSER_DEBUG
// asks for one.
#pragma once

#include <string>

namespace brv::browser {

// The Chromium flags without any "--remote-debugging-..." flag (and the
// value that follows such a flag as a separate word).
std::string withoutRemoteDebugging(const std::string& flags);

// Prepares QTWEBENGINE_CHROMIUM_FLAGS, QTWEBENGINE_REMOTE_DEBUGGING and
// QTWEBENGINE_DISABLE_SANDBOX; logs what it changed, once per process.
void prepareWebEngineEnvironment();

}  // namespace brv::browser
