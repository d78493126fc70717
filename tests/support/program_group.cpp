#include "program_group.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace brv::test {

namespace {

constexpr const char* kWatchedGroup = "BRV_TEST_PROCESS_GROUP";

struct ProcessEntry {
  pid_t parent = 0;
  pid_t group = 0;
  bool zombie = false;
};

// Every process of the machine, from the fields of /proc/<pid>/stat after
// the command name (which may itself hold blanks and parentheses).
std::map<pid_t, ProcessEntry> processTable() {
  std::map<pid_t, ProcessEntry> table;
  DIR* proc = ::opendir("/proc");
  if (!proc) return table;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* file = std::fopen(path, "re");
    if (!file) continue;
    char text[1024];
    const size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[n] = '\0';
    const char* close = std::strrchr(text, ')');
    if (!close) continue;
    char state = 0;
    int parent = 0;
    int group = 0;
    if (std::sscanf(close + 1, " %c %d %d", &state, &parent, &group) != 3) continue;
    table[static_cast<pid_t>(pid)] = {parent, group, state == 'Z'};
  }
  ::closedir(proc);
  return table;
}

// Whether `pid`, a member of the group, is the program's: in a group the
// program made itself, every member is; in a shell's job the program only
// leads, a member whose chain of parents reaches a child of the program's
// own parent (another command of the pipeline) is not.
bool startedByProgram(pid_t pid, const std::map<pid_t, ProcessEntry>& table, pid_t starter,
                      bool ownGroup) {
  if (ownGroup) return true;
  pid_t current = pid;
  for (int depth = 0; depth < 4096; ++depth) {
    const auto found = table.find(current);
    if (found == table.end()) return true;
    if (found->second.parent == starter) return false;
    const auto parent = table.find(found->second.parent);
    if (parent == table.end() || parent->second.group != found->second.group) return true;
    current = found->second.parent;
  }
  return true;
}

// The watcher, forked before the program runs anything else: it waits for
// the program's end, then kills what the program left in its group, again
// and again while some of them still fork, for up to about ten seconds.
[[noreturn]] void watch(int readFd, pid_t group, pid_t starter, bool ownGroup) {
  // Stop signals meant for the program (a terminal's Ctrl-C reaches the
  // whole foreground group) must not end the watcher before it has worked.
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
    std::signal(number, SIG_IGN);
  // The watcher holds none of the program's files: ctest waits for the end
  // of the program's output pipe.
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
  ::dup2(readFd, 3);
  ::syscall(SYS_close_range, 4u, ~0u, 0);
  char byte;
  while (::read(3, &byte, 1) != 0) {
  }
  const pid_t self = ::getpid();
  for (int round = 0; round < 500; ++round) {
    bool killed = false;
    const std::map<pid_t, ProcessEntry> table = processTable();
    for (const auto& [pid, entry] : table) {
      if (pid == self || entry.group != group || entry.zombie) continue;
      if (!startedByProgram(pid, table, starter, ownGroup)) continue;
      ::kill(pid, SIGKILL);
      killed = true;
    }
    if (!killed) break;
    ::usleep(20'000);
  }
  ::_exit(0);
}

}  // namespace

void endChildrenWithProgram() {
  const char* watched = std::getenv(kWatchedGroup);
  if (watched && std::atoi(watched) == ::getpgrp()) return;
  const pid_t starter = ::getppid();
  const bool ownGroup = ::getpgrp() != ::getpid();
  if (ownGroup && ::setpgid(0, 0) != 0) return;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  const pid_t group = ::getpgrp();
  // The watcher is no child of the program (a child in between forks it
  // and ends): a test that counts or waits for the program's children sees
  // only those it started.
  const pid_t between = ::fork();
  if (between == 0) {
    const pid_t watcher = ::fork();
    if (watcher == 0) {
      ::close(fds[1]);
      watch(fds[0], group, starter, ownGroup);
    }
    ::_exit(watcher < 0 ? 1 : 0);
  }
  ::close(fds[0]);
  int status = 0;
  if (between < 0 || ::waitpid(between, &status, 0) != between || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    ::close(fds[1]);
    return;
  }
  // The write end stays open, close-on-exec, for the program's whole life.
  ::setenv(kWatchedGroup, std::to_string(group).c_str(), 1);
  // A group of its own no longer gets what its starter's group gets (a
  // terminal's Ctrl-C): the program ends when its starter does.
  if (ownGroup) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != starter) ::raise(SIGTERM);
  }
}

}  // namespace brv::test
