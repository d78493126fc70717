// Writes a production together with the media files its inputs use as a
// preset bundle (".brvpz").
#pragma once

#include <QString>
#include <QStringList>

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
//
// With `remoteFolders` (a remote caller's save) the bundle's folder is
// opened once and judged inside them as it stands open, and the archive,
// its temporary files and the clearing of stale ones all happen within
// that open folder: a folder swapped for a link after the call's checks
// has nothing written or removed where the link leads, and a link put at
// the bundle's name is replaced, never written through.
void writeBundle(const QString& path, const ProductionState& production,
                 const QStringList& remoteFolders = {});

// The bytes of the media files writeBundle would put in a bundle of
// `production`.
qint64 bundleMediaBytes(const ProductionState& production);

}  // namespace brv::bundle
