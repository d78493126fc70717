/*
 * Plans and runs the installation of Python packages for Custom inputs. modulesPresent() supplies
 * the answer that setupSteps() takes as modulesOk, and the steps it returns go to runSetup(),
 * which runs them one after another and stops at the first failure. The "--" argument ties the
 * last two together: setupSteps() puts the package names after it, and runSetup() checks what
 * follows it.
 */
#include "sources/custom/python_setup.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "app/child_process.h"

namespace brv::custom {

// "numpy, scipy" merged with "scipy pandas" gives "numpy scipy pandas". Only the passed names are
// checked for duplicates; the field's own are kept as typed.
QString mergePackages(const QString& field, const QString& passed) {
  static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
  QStringList names = field.split(separators, Qt::SkipEmptyParts);
  for (const QString& name : passed.split(separators, Qt::SkipEmptyParts))
    if (!names.contains(name)) names.append(name);
  return names.join(QLatin1Char(' '));
}

// "foo[bar]>=1.2" passes; "-r" fails on its first character, and "foo>=1,<2" on the comma, since
// one version condition is the limit.
bool validPackageName(const QString& name) {
  static const QRegularExpression pattern(
      QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*(\\[[A-Za-z0-9,._-]+\\])?([<>=!~]=?[A-Za-z0-9.*+!]+)?$"));
  return pattern.match(name).hasMatch();
}

// The installer's steps end with the application, however it ends, but keep
// the memory they need: a package may build its wheel.
static ChildLimits setupLimits() {
  ChildLimits limits;
  limits.memoryBytes = 0;
  return limits;
}

bool modulesPresent(const QString& python) {
  if (python.isEmpty()) return false;
  QProcess check;
  const auto guard = confineChild(check, setupLimits());
  check.start(python, {QStringLiteral("-c"), QStringLiteral("import numpy, PIL")});
  // A program that cannot be started also ends up here as false, because waitForFinished() fails
  // for it.
  return check.waitForFinished(60000) && check.exitStatus() == QProcess::NormalExit &&
         check.exitCode() == 0;
}

std::vector<SetupStep> setupSteps(const QString& systemPython, const QString& envDir,
                                  bool modulesOk, const QStringList& extras) {
  QStringList names;
  // With modulesOk false and the extras numpy and scipy, the list becomes numpy, Pillow, scipy.
  if (!modulesOk) names << QStringLiteral("numpy") << QStringLiteral("Pillow");
  for (const QString& extra : extras)
    if (!names.contains(extra)) names << extra;
  if (names.isEmpty()) return {};
  std::vector<SetupStep> steps;
  const QString own = envDir + QStringLiteral("/bin/python3");
  if (!QFileInfo::exists(own))
    steps.push_back({systemPython, {QStringLiteral("-m"), QStringLiteral("venv"),
                                    QStringLiteral("--system-site-packages"), envDir}});
  QStringList pip = {QStringLiteral("-m"), QStringLiteral("pip"), QStringLiteral("install"),
                     QStringLiteral("--retries"), QStringLiteral("0"), QStringLiteral("--timeout"),
                     QStringLiteral("10"), QStringLiteral("--")};
  // This interpreter may exist only once the venv step has run, so the order of the steps matters.
  steps.push_back({own, pip + names});
  return steps;
}

bool runSetup(const std::vector<SetupStep>& steps, const std::function<void(const QString&)>& output,
              int stepTimeoutMs) {
  for (const SetupStep& step : steps) {
    const qsizetype dashes = step.arguments.indexOf(QStringLiteral("--"));
    // A step without a separate "--" argument, such as the venv one, starts at the end of its list
    // and has nothing checked.
    for (qsizetype i = dashes >= 0 ? dashes + 1 : step.arguments.size(); i < step.arguments.size(); ++i)
      if (!validPackageName(step.arguments[i])) {
        if (output) output(QStringLiteral("Not a package name: ") + step.arguments[i]);
        return false;
      }
    if (output) output(QStringLiteral("$ ") + step.program + QLatin1Char(' ') + step.arguments.join(QLatin1Char(' ')));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    const auto guard = confineChild(process, setupLimits());
    process.start(step.program, step.arguments);
    if (!process.waitForStarted(10000)) {
      if (output) output(process.errorString());
      return false;
    }
    QByteArray pending;
    // Passes on whole lines and keeps an unfinished one for the next call, so a UTF-8 character
    // split between two reads is decoded in one piece. With `all` the unfinished rest goes out
    // too.
    const auto flush = [&](bool all) {
      pending += process.readAll();
      qsizetype feed;
      while ((feed = pending.indexOf('\n')) >= 0) {
        if (output) output(QString::fromUtf8(pending.left(feed)));
        pending.remove(0, feed + 1);
      }
      if (all && !pending.isEmpty() && output) output(QString::fromUtf8(pending));
    };
    QElapsedTimer timer;
    timer.start();
    while (!process.waitForFinished(100)) {
      flush(false);
      // waitForFinished() also returns false for a process that has already ended; without this
      // test the loop would go on until the time limit.
      if (process.state() == QProcess::NotRunning) break;
      // The limit is counted anew for each step.
      if (timer.elapsed() > stepTimeoutMs) {
        process.kill();
        process.waitForFinished(2000);
        if (output) output(QStringLiteral("Stopped: it took too long"));
        return false;
      }
    }
    flush(true);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
      if (output) output(QStringLiteral("Failed with exit code %1").arg(process.exitCode()));
      return false;
    }
  }
  return true;
}

}  // namespace brv::custom
