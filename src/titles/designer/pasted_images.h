// Image files pasted into the Title Designer (from a file manager's copy):
// one image layer per local file with an image suffix, named after the
// file and fitted into the factory's 400 x 400 square.
#pragma once

#include <QList>
#include <QUrl>
#include <vector>

#include "state/json_map.h"

namespace brv::titledesign {

// Largest image file read to fit its layer; larger ones keep the factory size.
constexpr qint64 kMaxPastedImageBytes = 64LL * 1024 * 1024;

// Whether a file suffix (any case) names an image paste accepts.
bool isPastableImage(const QString& fileName);
// The image layers of the URLs, in order; remote URLs and other files are
// skipped. A file is read only when it is a regular file of at most 64 MiB
// (so a device or a FIFO never blocks); one that cannot be read or decoded
// still gives its layer, at the factory size.
std::vector<json> imageLayersFromUrls(const QList<QUrl>& urls, const json& doc);

}  // namespace brv::titledesign
