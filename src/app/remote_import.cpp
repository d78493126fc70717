#include "app/remote_import.h"

#include <algorithm>

namespace brv {

namespace {

template <class Item>
void markNew(std::vector<Item>& imported, const std::vector<Item>& current) {
  for (Item& item : imported)
    if (std::find(current.begin(), current.end(), item) == current.end()) item.remoteImport = true;
}

}  // namespace

QStringList keepFromRemoteImport(AppSettings& imported, const AppSettings& current) {
  QStringList notes;
  const bool folders = imported.recording.folder != current.recording.folder ||
                       imported.ziredAvazoz.folder != current.ziredAvazoz.folder ||
                       imported.vst.folders != current.vst.folders ||
                       imported.ffmpegPath != current.ffmpegPath;
  imported.recording.folder = current.recording.folder;
  imported.ziredAvazoz.folder = current.ziredAvazoz.folder;
  imported.vst.folders = current.vst.folders;
  imported.ffmpegPath = current.ffmpegPath;
  if (folders)
    notes << QStringLiteral(
        "The recording and output folders were kept: the import came from a remote caller");
  if (!(imported.web == current.web)) {
    // Ports, passwords, LAN-only and the allow lists stay.
    imported.web = current.web;
    notes << QStringLiteral(
        "The web and TCP control settings were kept: the import came from a remote caller");
  }
  markNew(imported.shortcuts, current.shortcuts);
  markNew(imported.scripts, current.scripts);
  return notes;
}

void markRemoteDataSources(ProductionState& production) {
  for (DataSource& source : production.dataSources) {
    if (!source.options.is_object()) source.options = json::object();
    source.options[kRemoteDataSourceOption] = true;
  }
}

}  // namespace brv
