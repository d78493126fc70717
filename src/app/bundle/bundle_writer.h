// Writes a production together with the media files its inputs use as a
// preset bundle (".brvpz").
#pragma once

#include <QString>

namespace brv {
struct ProductionState;
}

namespace brv::bundle {

// Temporary files of an earlier save of the same bundle that are older than
// this are removed before the next save.
inline constexpr int kStaleTemporarySeconds = 600;

// Writes `production` (cleaned as for any preset, without "unsaved") and the
// existing, readable media files it refers to. Paths that are URLs, that name
// nothing, a folder or a file that cannot be read stay as they are.
//
// The archive is written to a temporary file beside `path` that replaces it
// only when everything was written; on failure the previous file stays and
// std::runtime_error("Unable to create bundle") is thrown. Temporary files
// that an interrupted earlier save of `path` left beside it (the zip
// writer's own names, ZipWriter::isPartialName) are removed.
void writeBundle(const QString& path, const ProductionState& production);

// The bytes of the media files writeBundle would put in a bundle of
// `production`.
qint64 bundleMediaBytes(const ProductionState& production);

}  // namespace brv::bundle
