/*
 * Writes session texts into the folder named by the environment, which is read again on each call.
 */
#include "meetings/mtslink/dump.h"

#include <QDebug>
#include <QDir>

#include "app/atomic_file.h"

namespace brv::mtslink {

bool dumpEnabled() { return !qEnvironmentVariableIsEmpty("BRV_MTSLINK_DUMP"); }

void dumpFile(const char* name, const std::string& text) {
  const QString dir = qEnvironmentVariable("BRV_MTSLINK_DUMP");
  // Without a folder the call does nothing, so callers need not ask dumpEnabled first.
  if (dir.isEmpty()) return;
  AtomicWriteOptions options;
  options.ownerOnly = true;
  writeFileAtomically(QDir(dir).filePath(QString::fromLatin1(name)), QByteArray::fromStdString(text), options);
}

}  // namespace brv::mtslink
