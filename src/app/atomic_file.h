// Whole-file writes that never leave a half-written file behind: the bytes go
// to a temporary file beside the target, which takes the target's place only
// when everything was written. A failed write leaves the previous file as it
// was.
#pragma once

#include <QByteArray>
#include <QString>

namespace brv {

enum class AtomicWriteResult {
  Written,
  OpenFailed,    // the temporary file could not be created
  CommitFailed,  // writing or the final rename failed; the old file is intact
};

struct AtomicWriteOptions {
  // Readable and writable by the owner only (mode 0600), from the first
  // byte on.
  bool ownerOnly = false;
};

// Writes `bytes` to `path`. `reason`, when given, receives the system's
// explanation of a failure.
AtomicWriteResult writeFileAtomically(const QString& path, const QByteArray& bytes,
                                      const AtomicWriteOptions& options = {},
                                      QString* reason = nullptr);

}  // namespace brv
