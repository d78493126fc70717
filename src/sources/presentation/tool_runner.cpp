/*
 * Runs one external program at a time per calling thread and blocks until it ends, overruns or is
 * cancelled. The run records its pid in a mutex-guarded set, which lets cancelTools, called from
 * another thread, kill the group while the run is still waiting. The atomic flag both refuses new
 * runs and ends the wait loops, and it stays set until resetToolsCancel.
 */
#include "sources/presentation/tool_runner.h"

#include "app/child_process.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>
#include <csignal>
#include <mutex>
#include <set>
#include <unistd.h>

namespace brv::presentation {

namespace {

std::mutex& groupsMutex() {
  static std::mutex m;
  return m;
}
std::set<qint64>& runningGroups() {
  static std::set<qint64> groups;
  return groups;
}
std::atomic<bool> cancelled{false};

std::mutex& sofficeMutex() {
  static std::mutex m;
  return m;
}
bool sofficeResolved = false;
QString sofficeProgram;

void killGroup(qint64 pid) {
  // A negative pid signals the whole group. Zero must be skipped, because kill(0) would hit the
  // application's own group.
  if (pid > 0) ::kill(static_cast<pid_t>(-pid), SIGKILL);
}

}  // namespace

ToolResult runTool(const QString& program, const QStringList& arguments, int timeoutMs,
                   int startMs) {
  if (cancelled) return ToolResult::Cancelled;
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardInputFile(QProcess::nullDevice());
  // Its own process group: a converter's helpers go with it, within a
  // memory limit, and with the application if it ends first.
  ChildLimits limits;
  limits.memoryBytes = std::uint64_t{4} << 30;
  // Whole seconds, at least one: 90500 ms gives 90, 500 ms gives 1.
  limits.cpuSeconds = std::max(1, timeoutMs / 1000);
  const std::unique_ptr<ChildGuard> guard = confineChild(process, limits);
  process.start(program, arguments);
  if (!process.waitForStarted(startMs)) return ToolResult::FailedToStart;
  const qint64 pid = process.processId();
  {
    std::lock_guard<std::mutex> lock(groupsMutex());
    runningGroups().insert(pid);
  }
  ToolResult result = ToolResult::TimedOut;
  QDeadlineTimer deadline(timeoutMs);
  // Waiting in slices of at most 200 ms lets a cancel be noticed soon, including one that came
  // before the pid was recorded.
  while (!deadline.hasExpired()) {
    if (cancelled) {
      result = ToolResult::Cancelled;
      break;
    }
    if (process.waitForFinished(static_cast<int>(std::min<qint64>(200, deadline.remainingTime() + 1)))) {
      result = ToolResult::Finished;
      break;
    }
    // waitForFinished also returns false for a process that has already ended, so the state
    // decides. Finished says nothing about the exit code.
    if (process.state() == QProcess::NotRunning) {
      result = ToolResult::Finished;
      break;
    }
  }
  {
    std::lock_guard<std::mutex> lock(groupsMutex());
    runningGroups().erase(pid);
  }
  // What the tool left running in its group goes too.
  killGroup(pid);
  // After the kill, gives QProcess up to 5 seconds to collect the child before it is destroyed.
  if (result != ToolResult::Finished) process.waitForFinished(5000);
  return result;
}

void cancelTools() {
  cancelled = true;
  std::lock_guard<std::mutex> lock(groupsMutex());
  for (qint64 pid : runningGroups()) killGroup(pid);
}

bool toolsCancelled() { return cancelled; }
void resetToolsCancel() { cancelled = false; }

QString sofficePath() {
  std::lock_guard<std::mutex> lock(sofficeMutex());
  if (!sofficeResolved) {
    // Set even when nothing is found, so an empty result is remembered too.
    sofficeResolved = true;
    if (qEnvironmentVariableIsSet("BRV_SOFFICE"))
      sofficeProgram = qEnvironmentVariable("BRV_SOFFICE");
    else
      sofficeProgram = QStandardPaths::findExecutable("soffice");
  }
  return sofficeProgram;
}

void forgetSofficePath() {
  std::lock_guard<std::mutex> lock(sofficeMutex());
  sofficeResolved = false;
  sofficeProgram.clear();
}

}  // namespace brv::presentation
