#include "app/live_lan_dir.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/paths.h"

namespace brv {

QString liveLanFolder() {
  // The user's runtime folder, not the shared temporary folder: another
  // user can neither plant nor read stream files there.
  const bool runtime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") && !qEnvironmentVariable("XDG_RUNTIME_DIR").isEmpty();
  const QString base = runtime ? qEnvironmentVariable("XDG_RUNTIME_DIR") : Paths::dataDir();
  const QString dir = base + QStringLiteral("/brivane-livelan");
  QDir().mkpath(dir);
  constexpr auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  for (const QString& d : {base, dir}) {
    const QFileInfo info(d);
    // A folder that someone else made (or a link to one) is never used.
    if (info.isSymLink() || !info.isDir() || info.ownerId() != ::getuid()) return {};
  }
  QFile::setPermissions(dir, ownerOnly);
  return dir;
}

}  // namespace brv
