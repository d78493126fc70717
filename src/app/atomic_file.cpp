#include "app/atomic_file.h"

#include <QFileDevice>
#include <QSaveFile>

namespace brv {

AtomicWriteResult writeFileAtomically(const QString& path, const QByteArray& bytes,
                                      const AtomicWriteOptions& options, QString* reason) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (reason) *reason = file.errorString();
    return AtomicWriteResult::OpenFailed;
  }
  // Narrow the permissions before any byte is written, so a secret is never
  // readable by others, not even for a moment.
  if (options.ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    if (reason) *reason = file.errorString();
    file.cancelWriting();
    return AtomicWriteResult::OpenFailed;
  }
  // QSaveFile buffers writes and does not notice when the final flush
  // fails, so a full disk would replace the target with a truncated file:
  // flush here and give up on any error.
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    if (reason) *reason = file.errorString();
    file.cancelWriting();
    return AtomicWriteResult::CommitFailed;
  }
  if (!file.commit()) {
    if (reason) *reason = file.errorString();
    return AtomicWriteResult::CommitFailed;
  }
  return AtomicWriteResult::Written;
}

}  // namespace brv
