// A test program killed with SIGKILL takes along whatever it started: its
// QProcess children, their children and those already orphaned.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <array>
#include <cstdlib>

#include "program_group.h"

namespace brv {
namespace {

bool standInAlive(pid_t pid) {
  // A zombie counts as gone.
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return close > 0 && text.size() > close + 2 && text[close + 2] != 'Z';
}

bool standInGone(pid_t pid) {
  QDeadlineTimer deadline(30000);
  while (standInAlive(pid)) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(20);
  }
  return true;
}

// The stand-in test program's children: a shell, the child it waits for
// and one whose parent already ended (orphaned, still in the group).
constexpr std::size_t kStarted = 3;
using StartedPids = std::array<pid_t, kStarted>;

// Runs in the forked stand-in: arms as a test program's main does, starts
// the children, reports their ids and is killed.
[[noreturn]] void runStandIn(int report) {
  ::unsetenv("BRV_TEST_PROCESS_GROUP");
  test::endChildrenWithProgram();
  QProcess shell;
  shell.start("/bin/sh", {"-c", "sleep 300 & echo $!; (sleep 301 & echo $!); wait"});
  StartedPids pids{};
  if (!shell.waitForStarted(10000)) ::_exit(3);
  pids[0] = static_cast<pid_t>(shell.processId());
  for (std::size_t i = 1; i < kStarted; ++i) {
    while (!shell.canReadLine())
      if (!shell.waitForReadyRead(10000)) ::_exit(3);
    pids[i] = static_cast<pid_t>(shell.readLine().trimmed().toLongLong());
  }
  [[maybe_unused]] const ssize_t n = ::write(report, pids.data(), sizeof pids);
  ::raise(SIGKILL);
  ::_exit(3);
}

StartedPids readStarted(int fd) {
  StartedPids pids{};
  const ssize_t n = ::read(fd, pids.data(), sizeof pids);
  ::close(fd);
  if (n != static_cast<ssize_t>(sizeof pids)) return {};
  return pids;
}

TEST(TestProgramChildren, EndWhenTheProgramIsKilled) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t standIn = ::fork();
  ASSERT_GE(standIn, 0);
  if (standIn == 0) {
    ::close(report[0]);
    runStandIn(report[1]);
  }
  ::close(report[1]);
  const StartedPids pids = readStarted(report[0]);
  ::waitpid(standIn, nullptr, 0);
  for (const pid_t pid : pids) {
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(standInGone(pid)) << pid;
  }
}

// Run by hand from a shell, the program leads the shell's job: the other
// commands of its pipeline are the shell's, and stay.
TEST(TestProgramChildren, TheRestOfAShellsJobStays) {
  int report[2];
  int go[2];
  ASSERT_EQ(::pipe(report), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t standIn = ::fork();
  ASSERT_GE(standIn, 0);
  if (standIn == 0) {
    ::close(report[0]);
    ::close(go[1]);
    ::setpgid(0, 0);
    char byte;
    if (::read(go[0], &byte, 1) != 1) ::_exit(3);
    runStandIn(report[1]);
  }
  ::close(report[1]);
  ::close(go[0]);
  ::setpgid(standIn, standIn);
  const pid_t pipelineMate = ::fork();
  ASSERT_GE(pipelineMate, 0);
  if (pipelineMate == 0) {
    ::setpgid(0, standIn);
    ::execlp("sleep", "sleep", "300", static_cast<char*>(nullptr));
    ::_exit(3);
  }
  ::setpgid(pipelineMate, standIn);
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ::close(go[1]);
  const StartedPids pids = readStarted(report[0]);
  ::waitpid(standIn, nullptr, 0);
  for (const pid_t pid : pids) {
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(standInGone(pid)) << pid;
  }
  EXPECT_TRUE(standInAlive(pipelineMate));
  EXPECT_EQ(::getpgid(pipelineMate), standIn);
  ::kill(pipelineMate, SIGKILL);
  ::waitpid(pipelineMate, nullptr, 0);
}

}  // namespace
}  // namespace brv
