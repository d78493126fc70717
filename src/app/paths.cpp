/*
 * Works out the folders anew on each call; the data folder override is the one value kept between
 * calls. The settings and preference paths go through dataDir, so asking for one also creates the
 * folder.
 */
#include "app/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace brv {

namespace {

QString& overrideDir() {
  static QString dir;
  return dir;
}

}  // namespace

void Paths::setDataDirOverride(const QString& dir) { overrideDir() = dir; }

bool Paths::dataDirOverridden() { return !overrideDir().isEmpty(); }

QString Paths::dataDirPath() {
  // An override of "/data//" comes back as "/data"; a lone "/" stays, since the loop stops at one
  // character.
  QString dir = overrideDir();
  if (dir.isEmpty())
    dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Brivane";
  while (dir.size() > 1 && dir.endsWith('/')) dir.chop(1);
  return dir;
}

QString Paths::dataDir() {
  const QString dir = dataDirPath();
  QDir().mkpath(dir);
  return dir;
}

QString Paths::documents() {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString Paths::settingsFile() { return dataDir() + "/settings.json"; }

QString Paths::prefsFile(const QString& name) {
  const QString file = dataDir() + "/" + name + ".conf";
  // The default data folder takes over what earlier builds kept in the
  // user's configuration folder.
  if (!dataDirOverridden() && !QFileInfo::exists(file)) {
    // The old file stays in place; once the copy exists, later calls skip this. A failed copy
    // still returns the new path.
    const QString old =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Brivane/" + name + ".conf";
    if (QFileInfo::exists(old)) QFile::copy(old, file);
  }
  return file;
}

QString Paths::resources() {
  // The first two candidates count only if they hold a "web" folder; the built-in path is returned
  // unchecked.
  const QString appDir = QCoreApplication::applicationDirPath();
  const QString bundle = QDir::cleanPath(appDir + "/../Resources");
  if (QFileInfo(bundle + "/web").isDir()) return bundle;
  if (QFileInfo(appDir + "/resources/web").isDir()) return appDir + "/resources";
  return QStringLiteral(BRV_RESOURCE_DIR);
}

}  // namespace brv
