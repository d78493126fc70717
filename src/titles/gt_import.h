// Import of GT titles: a ".gtzip" package (document.xml, resources.xml and
// the images it names) or a bare ".gtxml" document, turned into a custom
// title document. The package's images are extracted once into a cache
// folder under the data folder's "gt" folder.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "state/json_map.h"

namespace brv::titles {

// The document, or nothing with `error` set to "Not a GT title (no ZIP)",
// "Cannot read the file", "No document.xml in the title" or "Not a GT title
// document". `error` is untouched on success.
// A remote caller's file (`remoteFolders` set) is opened once, judged within
// those folders as it stands open, and read from that descriptor.
std::optional<json> gtTitleDefinition(
    const QString& path, std::string* error = nullptr,
    const std::optional<QStringList>& remoteFolders = std::nullopt);
// The cache folder of a package: data folder + "/gt/" + 16 hex digits of the
// path's SHA-1 + the file's modification time in ms.
QString gtCacheFolder(const QString& path);

}  // namespace brv::titles
