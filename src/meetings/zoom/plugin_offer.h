// The Zoom plug-in as the Brivane web service offers it, the version
// comparison, and its installation: a ZIP that passes the updater's package
// checks (size, SHA-256, Ed25519 signature over its sha256sum line, the
// compiled-in keys, the test key only for a loopback server) is unpacked
// into a staging folder and swapped in, the old folder kept aside until the
// new one answers. GUI thread only, except where said.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "meetings/zoom/zoom.h"

namespace brv::zoom {

struct PluginOffer {
  std::string version;
  std::string url;
  std::string sha256;
  std::string name;  // a bare file name (the updater's rule), else empty
  std::string error;
  std::int64_t size = 0;
  nlohmann::json entry;   // the platform object, as the package checks read it
  bool loopback = false;  // the offer came from a loopback server
};

PluginOffer pluginOffer();
// Forgets the last offer, as if the server had never been asked.
void resetPluginOfferForTests();
bool pluginUpdateAvailable();
void fetchPluginOffer(std::function<void(PluginOffer)> done);
// "linux-x64" or "linux-arm64".
std::string pluginPlatform();
std::vector<int> parseVersion(const std::string& text);
bool versionNewer(const std::string& installed, const std::string& offered);
// The offer read from the service's answer (status, answer object, transport error).
PluginOffer readOffer(int status, const nlohmann::json& answer, const QString& transport);
// "Zoom Plugin 1.2 · Zoom Meeting SDK 6.0", or that it is not installed.
QString pluginLine(const PluginCaps& caps);

// The package checks on a ZIP file against the offer's entry; empty when it
// passes, else the reason for people.
QString checkZip(const QString& zipPath, const PluginOffer& offer);
// Unpacks `zipPath` into `staging` (emptied first) on the calling thread;
// refuses absolute entries, ".." and links that lead out of the staging
// folder. Empty on success, else the reason.
QString unpackZip(const QString& zipPath, const QString& staging);
// Checks, unpacks on a worker thread and swaps on the GUI thread; `done`
// (queued on `context`) gets an empty text on success.
void install(const QString& zipPath, const PluginOffer& offer, QObject* context,
             std::function<void(QString)> done);

QString pluginFolder();

}  // namespace brv::zoom
