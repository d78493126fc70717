// The web engine's process environment, set before the first page exists:
// the connector as the pages' proxy, software rendering, the sandbox switched off only where it
// cannot start (running as root), and no remote debugging port unless BRV_BROWSER_DEBUG asks for
// one.
#pragma once

#include <string>

namespace brv::browser {

// The Chromium flags without any "--remote-debugging-..." flag (and the
// value that follows such a flag as a separate word).
std::string withoutRemoteDebugging(const std::string& flags);

// Whether the pages connect through the application's connector
// (app/remote_connector.h): unless the operator set a proxy of their own
// for the pages, every connection of every page goes through it, loopback
// included, and a remote caller's page names itself so by its proxy login.
bool pagesUseConnector();

// Prepares QTWEBENGINE_CHROMIUM_FLAGS, QTWEBENGINE_REMOTE_DEBUGGING and
// QTWEBENGINE_DISABLE_SANDBOX; logs what it changed, once per process.
void prepareWebEngineEnvironment();

}  // namespace brv::browser
