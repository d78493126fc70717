/*
 * Decides whether the running install can be swapped for a new one and produces the bash script
 * and arguments that do it. The script runs outside the program, because it has to wait for the
 * program to quit before moving its folder. scriptArguments and the script's first lines form one
 * contract on argument order, and restartArguments supplies the tail that the script passes on to
 * the restarted program.
 */
#include "updater/update/install_plan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace brv::updater {

QString installDir() {
  // canonicalFilePath resolves symbolic links and is empty for a path that does not exist, which
  // cannotReplaceReason reports as not updatable.
  return QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
}

QString cannotReplaceReason(const QString& dir) {
  if (dir.isEmpty() || !QFileInfo(dir + "/" + kInstallMarker).isFile())
    return QStringLiteral("it is not an install that Brivane can update");
  // The parent matters because the script creates its staging folder there and renames the install
  // within it.
  const QFileInfo parent(QFileInfo(dir).absolutePath());
  if (!parent.isDir() || !parent.isWritable())
    return QStringLiteral("its folder is not writable");
  return {};
}

QString installScript(int waitRounds) {
  // Only the loop line goes through arg(), so the default 600 gives 600 × 0.2 s = 120 s. The
  // marker is looked for exactly one folder deep in the package, and the package is deleted only
  // after a successful swap.
  const QStringList lines = {
      "#!/bin/bash",
      "# Brivane updater: waits for Brivane to quit, replaces the install folder with the one "
      "in the package and starts it again",
      R"sh(PID="$1"; PKG="$2"; APP="$3"; shift 3)sh",
      R"sh(exec >>"$(dirname "$PKG")/update.log" 2>&1 </dev/null)sh",
      R"sh(echo "== $(date) $APP <- $PKG")sh",
      "GONE=0",
      QString(R"sh(for i in $(seq 1 %1); do kill -0 "$PID" 2>/dev/null || { GONE=1; break; }; )sh"
              "sleep 0.2; done")
          .arg(waitRounds),
      "if [ $GONE = 0 ]; then",
      R"sh(  echo "Brivane (process $PID) did not quit: nothing was changed")sh",
      "  echo \"installed=0\"",
      "  exit 1",
      "fi",
      R"sh(STAGE="$(dirname "$APP")/.brivane-update-$$"; OLD="$APP.old-$$"; OK=0)sh",
      R"sh(rm -rf "$STAGE")sh",
      R"sh(if mkdir "$STAGE" && tar -xzf "$PKG" -C "$STAGE" --no-same-owner; then)sh",
      R"sh(  SRC="$(find "$STAGE" -mindepth 2 -maxdepth 2 -name brivane-install.json -printf '%h\n' | head -1)")sh",
      R"sh(  if [ -n "$SRC" ] && [ -x "$SRC/brivane" ] && mv "$APP" "$OLD"; then)sh",
      R"sh(    if mv "$SRC" "$APP"; then OK=1; rm -rf "$OLD"; else mv "$OLD" "$APP"; fi)sh",
      "  fi",
      "fi",
      R"sh(rm -rf "$STAGE")sh",
      R"sh(echo "installed=$OK")sh",
      "if [ $OK = 1 ]; then R=ok; else R=failed:1; fi",
      R"sh(setsid "$APP/brivane" "$@" "--update-result=$R" >/dev/null 2>&1 &)sh",
      R"sh(if [ $OK = 1 ]; then rm -f "$PKG"; fi)sh",
  };
  return lines.join('\n') + '\n';
}

QStringList restartArguments(std::uint64_t editRevision, const QString& dataDirOverride) {
  QStringList args;
  if (editRevision != 0) args << "--open-last";
  // Made absolute so that a relative folder still means the same place if the restarted program
  // has another working directory.
  if (!dataDirOverride.isEmpty())
    args << "--user-data=" + QFileInfo(dataDirOverride).absoluteFilePath();
  return args;
}

QStringList scriptArguments(const QString& scriptPath, std::int64_t pid,
                            const QString& packagePath, const QString& installPath,
                            const QStringList& restart) {
  // bash takes scriptPath as $0, so pid, package and install become $1 to $3; after `shift 3` the
  // script's "$@" is exactly `restart`.
  return QStringList{scriptPath, QString::number(pid), packagePath, installPath} + restart;
}

}  // namespace brv::updater
