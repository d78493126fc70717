/*
 * Starts real /bin/sh children through QProcess under confineChild and checks what the kernel then
 * shows of them: their limits, their process group, and whether the group ends with its guard or
 * with the application. The kill tests share one path: the shell prints its background child's id,
 * readPid takes it from the output, and goneWithin polls /proc until that process has ended.
 */
#include "app/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <cerrno>

namespace brv {
namespace {

bool alive(pid_t pid) {
  // A zombie that init has yet to reap counts as gone.
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = stat.readAll();
  // The command name stands in parentheses and may itself hold spaces or a ')', so the state
  // letter is sought after the last one. In "42 (sleep) S 1" close is 9 and text[11] is 'S'.
  const qsizetype close = text.lastIndexOf(')');
  return close > 0 && text.size() > close + 2 && text[close + 2] != 'Z';
}

// Polls, as waitpid works for a process's own children only and the watched one is a grandchild.
bool goneWithin(pid_t pid, int ms) {
  QDeadlineTimer deadline(ms);
  while (alive(pid)) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(20);
  }
  return true;
}

// A shell that leaves a grandchild behind and prints its id.
const QStringList kGrandchild = {"-c", "sleep 300 & echo $!; wait"};

// Gives 0 when nothing came in 10 s. Callers must assert an id above 0 first: /proc/0 does not
// exist, so goneWithin(0) would pass at once.
pid_t readPid(QProcess& p) {
  if (!p.waitForReadyRead(10000)) return 0;
  return static_cast<pid_t>(p.readLine().trimmed().toLongLong());
}

TEST(ChildProcess, LimitsApplyInTheChild) {
  QProcess p;
  ChildLimits limits;
  limits.memoryBytes = std::uint64_t{3} << 30;
  limits.cpuSeconds = 7;
  const auto guard = confineChild(p, limits);
  p.start("/bin/sh", {"-c", "ulimit -v; ulimit -t; cut -d' ' -f5 /proc/$$/stat; echo $$; ls /proc/self/fd | wc -l"});
  ASSERT_TRUE(p.waitForFinished(10000));
  const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 5);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  EXPECT_EQ(lines[0].trimmed(), "unlimited") << "the sanitizer's shadow needs the address space";
#else
  // The shell's ulimit -v counts in KiB: 3 GiB comes out as 3145728.
  EXPECT_EQ(lines[0].trimmed(), QString::number((std::uint64_t{3} << 30) / 1024));
#endif
  EXPECT_EQ(lines[1].trimmed(), "7");
  // Field 5 of the stat line is the process group; it equals the shell's own id only when the
  // shell leads its group.
  EXPECT_EQ(lines[2].trimmed(), lines[3].trimmed()) << "a process group of its own";
  // stdin, stdout, stderr and the one ls opens for the listing.
  EXPECT_LE(lines[4].trimmed().toInt(), 4);
}

TEST(ChildProcess, ReleasingTheGuardEndsTheGroup) {
  QProcess p;
  auto guard = confineChild(p);
  p.start("/bin/sh", kGrandchild);
  const pid_t grandchild = readPid(p);
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(alive(grandchild));
  guard->release();
  EXPECT_TRUE(goneWithin(grandchild, 10000));
  EXPECT_TRUE(p.waitForFinished(10000));
}

// The application killed with SIGKILL takes its converters' groups along,
// grandchildren included.
TEST(ChildProcess, TheGroupDiesWithTheApplication) {
  int pids[2];
  ASSERT_EQ(::pipe(pids), 0);
  const pid_t app = ::fork();
  ASSERT_GE(app, 0);
  // The forked copy must never return into the test runner. SIGKILL runs no destructors, so
  // neither the guard nor the QProcess gets to clean up here.
  if (app == 0) {
    ::close(pids[0]);
    QProcess p;
    const auto guard = confineChild(p);
    p.start("/bin/sh", kGrandchild);
    const pid_t grandchild = readPid(p);
    [[maybe_unused]] const ssize_t n = ::write(pids[1], &grandchild, sizeof grandchild);
    ::raise(SIGKILL);
  }
  ::close(pids[1]);
  pid_t grandchild = 0;
  ASSERT_EQ(::read(pids[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
  ::close(pids[0]);
  ::waitpid(app, nullptr, 0);
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(goneWithin(grandchild, 10000));
}

}  // namespace
}  // namespace brv
