/*
 * Offers processing sizes and script files to the pages of a Custom input. Both functions that
 * yield a new path, browseScript and makeEditableCopy, approve it before returning it, and both
 * return an empty text when there is none. No state is kept here beyond the fixed list of size
 * names.
 */
#include "sources/custom/ui/script_files.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "sources/custom/approval.h"
#include "sources/custom/python_env.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"

namespace brv::custom {

const QStringList& sizeNames() {
  static const QStringList names{QStringLiteral("Full"), QStringLiteral("Half"),
                                 QStringLiteral("Third"), QStringLiteral("Quarter")};
  return names;
}

QString sizeLabel(const QString& size) {
  if (size == QLatin1String("Full")) return QStringLiteral("Full (production size)");
  if (size == QLatin1String("Half")) return QStringLiteral("Half (fast; recommended)");
  if (size == QLatin1String("Third")) return QStringLiteral("Third");
  return QStringLiteral("Quarter (fastest)");
}

void fillSizes(QComboBox& list) {
  for (const QString& size : sizeNames()) list.addItem(sizeLabel(size), size);
  // Index 1 is "Half" only through the order in sizeNames, so a change there moves this default.
  list.setCurrentIndex(1);
}

QString browseScript(QWidget* parent) {
  const QString path = chooseOpenFile(parent, QStringLiteral("Python Script"), userScriptsDir(),
                                      QStringLiteral("Python Scripts (*.py)"));
  if (!path.isEmpty()) approve(path);
  return path;
}

QString makeEditableCopy(const QString& source) {
  const QString base = QFileInfo(source).completeBaseName();
  const QString folder = userScriptsDir();
  QString target = folder + QLatin1Char('/') + base + QStringLiteral(".py");
  // exists() follows links and reports a dangling one as missing, so links are tested on their own
  // and their names skipped.
  for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
    target = folder + QLatin1Char('/') + QStringLiteral("%1 %2.py").arg(base).arg(n);
  // QFile::copy never overwrites an existing file.
  if (!QFile::copy(source, target)) {
    showError(QStringLiteral("Cannot write ") + target, QStringLiteral("Brivane"));
    return {};
  }
  // The copy can take over read-only permissions from its source, which would stop the user from
  // saving edits.
  QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
  approve(target);
  return target;
}

void openScript(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

}  // namespace brv::custom
