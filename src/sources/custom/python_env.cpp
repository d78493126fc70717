/*
 * Resolves the paths that Custom inputs need: interpreter, host script, examples and the user's
 * own folder. The lookups ask the file system on each call, so an interpreter installed later is
 * found without a restart. The only state is a copy of the Python setting, shared between threads
 * under a mutex.
 */
#include "sources/custom/python_env.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>

#include "app/paths.h"

namespace brv::custom {

namespace {

std::mutex& settingMutex() {
  static std::mutex m;
  return m;
}

// Touch this only with settingMutex() held.
QString& settingCopy() {
  static QString python;
  return python;
}

bool executableFile(const QString& path) {
  const QFileInfo info(path);
  return !path.isEmpty() && info.isFile() && info.isExecutable();
}

}  // namespace

QString envDir() { return Paths::dataDir() + QStringLiteral("/python-env"); }

QString envPython() {
  const QString path = envDir() + QStringLiteral("/bin/python3");
  return QFileInfo::exists(path) ? path : QString();
}

QString systemPython() {
  for (const char* candidate : {"/usr/bin/python3", "/usr/local/bin/python3"})
    if (executableFile(QString::fromLatin1(candidate))) return QString::fromLatin1(candidate);
  return {};
}

void rememberPythonSetting(const QString& python) {
  std::lock_guard lock(settingMutex());
  settingCopy() = python.trimmed();
}

QString pythonPath() {
  QString chosen;
  {
    std::lock_guard lock(settingMutex());
    // Copied under the lock and examined after it, so a slow disk does not hold up
    // rememberPythonSetting().
    chosen = settingCopy();
  }
  if (executableFile(chosen)) return chosen;
  const QString own = envPython();
  if (!own.isEmpty()) return own;
  return systemPython();
}

QString hostScript() { return Paths::resources() + QStringLiteral("/custom/brv_host.py"); }

QString examplesDir() { return Paths::resources() + QStringLiteral("/custom/examples"); }

QStringList exampleScripts() {
  const QDir dir(examplesDir());
  QStringList paths;
  for (const QString& name : dir.entryList({QStringLiteral("*.py")}, QDir::Files, QDir::Name))
    paths.append(dir.filePath(name));
  return paths;
}

// "example:a.py" becomes a.py in the examples folder, while "example:../a.py" gives an empty
// string because of its slash.
QString scriptFile(const QString& reference) {
  static const QString prefix = QStringLiteral("example:");
  if (!reference.startsWith(prefix)) return reference;
  const QString name = reference.mid(prefix.size());
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
      name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
      name.contains(QChar(0)))
    return {};
  return examplesDir() + QLatin1Char('/') + name;
}

QString userScriptsDir() {
  const QString dir = Paths::documents() + QStringLiteral("/Brivane/Custom Scripts");
  // The result is not checked: the path is returned even when the folder could not be created.
  QDir().mkpath(dir);
  return dir;
}

}  // namespace brv::custom
