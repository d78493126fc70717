#include "app/thread_role.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brv {

namespace {

std::uint32_t units(double ms, std::uint32_t numer, std::uint32_t denom) {
  double u = ms * 1000000.0 * denom / numer;
  u = std::min(u, 4000000000.0);
  return u <= 0 ? 0u : static_cast<std::uint32_t>(u);
}

constexpr int kNoChosenNice = 1000;
// The nice value the process priority setting gave every thread, while one
// was given.
std::atomic<int> chosenNice{kNoChosenNice};

// The process's own nice value: the setting's, else as the process started
// (threads start with it).
int processNice() {
  if (const int chosen = chosenNice.load(); chosen != kNoChosenNice) return chosen;
  static const int nice = [] {
    errno = 0;
    const int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    return errno == 0 ? value : 0;
  }();
  return nice;
}

// The setting put the whole program below other programs' work: no role
// raises a thread ahead of it.
bool processLowered() { return processNice() > 0; }

// Raises a thread ahead of ordinary work with the lowest nice value the
// process may take (threads have their own nice value on Linux); a lowered
// process's thread keeps the process's value.
void raiseTo(id_t tid, int wanted) {
  if (processLowered()) {
    ::setpriority(PRIO_PROCESS, tid, processNice());
    return;
  }
  for (int nice = wanted; nice <= 0; nice += 5)
    if (::setpriority(PRIO_PROCESS, tid, nice) == 0) return;
}

void raiseInteractive(id_t tid) { raiseTo(tid, -10); }

// `privileged` where raising is allowed, else `steps` behind the process's
// own nice value. A lowered process's decoding stays behind its other
// threads too: its privileged value would put it ahead of them.
void lowerTo(id_t tid, int privileged, int steps) {
  if (!processLowered() && ::setpriority(PRIO_PROCESS, tid, privileged) == 0) return;
  ::setpriority(PRIO_PROCESS, tid, std::min(processNice() + steps, 19));
}

// Just behind the Encoding threads where raising is allowed, else a few
// steps behind the process.
void lowerBehindPictures(id_t tid) { lowerTo(tid, -2, 3); }

// Five steps behind that: about a third of its share of the processors.
void lowerBehindDecoding(id_t tid) { lowerTo(tid, 3, 8); }

id_t currentThread() { return static_cast<id_t>(::syscall(SYS_gettid)); }

std::atomic<bool> guiTaken{false};

// The calling thread beside the Encoding threads where raising is allowed,
// unless it already runs ahead of them. The threads it starts later (the
// interface's, the libraries') would take its nice value with them; reset
// on fork, they start at the ordinary priority, as they did before.
void raiseGui() {
  guiTaken = true;
  if (processLowered()) {
    ::setpriority(PRIO_PROCESS, currentThread(), processNice());
    return;
  }
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, currentThread());
  if (errno != 0) return;
  sched_param param{};
  if (now <= -5) {
    // Ahead already: the threads it starts take its value with them again.
    const int policy = ::sched_getscheduler(0);
    if (policy >= 0 && (policy & SCHED_RESET_ON_FORK)) ::sched_setscheduler(0, SCHED_OTHER, &param);
    return;
  }
  if (::setpriority(PRIO_PROCESS, currentThread(), -5) == 0)
    ::sched_setscheduler(0, SCHED_OTHER | SCHED_RESET_ON_FORK, &param);
}

// The role each living thread took, so that a change of the process's
// priority gives it back its place (Idle back to Normal leaves a render
// thread ahead of ordinary work again, not at the ordinary priority). A
// thread is known by its id and its start time, so that an id the system
// gave again to a new thread does not take the role of the one that ended.
struct TakenRole {
  ThreadRole role = ThreadRole::Interactive;
  double periodMs = 0;
  unsigned long long started = 0;
};

std::mutex& takenRolesLock() {
  static std::mutex lock;
  return lock;
}

std::map<id_t, TakenRole>& takenRoles() {
  static std::map<id_t, TakenRole> roles;
  return roles;
}

// The thread's start time in clock ticks (its stat line's 22nd field), 0
// when it is gone.
unsigned long long threadStarted(id_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const size_t name = line.rfind(')');
  if (name == std::string::npos) return 0;
  // The fields after the name begin with the third (the state).
  size_t at = name + 2;
  for (int field = 3; field < 22 && at != std::string::npos; ++field) at = line.find(' ', at) + 1;
  if (at == 0 || at >= line.size()) return 0;
  return std::strtoull(line.c_str() + at, nullptr, 10);
}

void rememberRole(id_t tid, ThreadRole role, double periodMs) {
  const unsigned long long started = threadStarted(tid);
  if (started == 0) return;
  const std::lock_guard<std::mutex> hold(takenRolesLock());
  std::map<id_t, TakenRole>& roles = takenRoles();
  roles[tid] = {role, periodMs, started};
  // The threads that ended are forgotten now and then (a show's decodes
  // come and go), so that the list holds about the threads that live.
  static std::size_t forgetAt = 256;
  if (roles.size() < forgetAt) return;
  std::erase_if(
      roles, [](const auto& entry) { return threadStarted(entry.first) != entry.second.started; });
  forgetAt = std::max<std::size_t>(256, 2 * roles.size());
}

void realtimeFor(id_t tid, double periodMs) {
  if (periodMs <= 0 || processLowered()) return;
  // Linux has no time-constraint policy: a low FIFO priority puts the
  // thread ahead of all ordinary work every period. Refused without the
  // right to real-time scheduling, which is ignored.
  sched_param param{};
  param.sched_priority = std::max(1, sched_get_priority_min(SCHED_FIFO) + 9);
  ::sched_setscheduler(static_cast<pid_t>(tid), SCHED_FIFO, &param);
}

// The role's place for thread `tid` at the process's present priority.
void placeThread(id_t tid, ThreadRole role, double periodMs) {
  switch (role) {
    case ThreadRole::Gui:
      break;
    case ThreadRole::Encoding:
      raiseTo(tid, -5);
      break;
    case ThreadRole::Decoding:
      lowerBehindPictures(tid);
      break;
    case ThreadRole::MultiviewDecoding:
      lowerBehindDecoding(tid);
      break;
    case ThreadRole::Interactive:
    case ThreadRole::Realtime:
      raiseInteractive(tid);
      if (role == ThreadRole::Realtime) realtimeFor(tid, periodMs);
      break;
  }
}

// Every living thread that took a role takes its place again; the ones
// that ended are forgotten.
void placeThreadsAgain() {
  std::map<id_t, TakenRole> roles;
  {
    const std::lock_guard<std::mutex> hold(takenRolesLock());
    roles = takenRoles();
  }
  std::vector<id_t> ended;
  for (const auto& [tid, taken] : roles) {
    if (threadStarted(tid) != taken.started) {
      ended.push_back(tid);
      continue;
    }
    placeThread(tid, taken.role, taken.periodMs);
  }
  const std::lock_guard<std::mutex> hold(takenRolesLock());
  for (const id_t tid : ended) {
    const auto it = takenRoles().find(tid);
    if (it != takenRoles().end() && it->second.started == roles[tid].started)
      takenRoles().erase(it);
  }
}

}  // namespace

RealtimeConstraint realtimeConstraint(double periodMs, std::uint32_t numer, std::uint32_t denom) {
  if (numer == 0) numer = 1;
  return {units(periodMs, numer, denom), units(periodMs / 3, numer, denom),
          units(periodMs * 2 / 3, numer, denom)};
}

void setThreadRole(ThreadRole role, double periodMs) {
  if (role == ThreadRole::Gui) {
    raiseGui();
    return;
  }
  const id_t self = currentThread();
  placeThread(self, role, periodMs);
  rememberRole(self, role, periodMs);
}

bool guiRoleTaken() { return guiTaken.load(); }

namespace {

// The ids of the process's threads, as /proc lists them now.
std::vector<id_t> processThreads() {
  std::vector<id_t> out;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    const std::string tid = task.path().filename().string();
    if (!tid.empty() &&
        std::all_of(tid.begin(), tid.end(), [](char c) { return c >= '0' && c <= '9'; }))
      out.push_back(static_cast<id_t>(std::stol(tid)));
  }
  return out;
}

}  // namespace

bool setProcessNice(int nice) {
  chosenNice = nice;
  bool all = true;
  // Threads started meanwhile take the value from the thread that starts
  // them; one more pass catches a thread a thread of the first pass was
  // starting.
  for (int pass = 0; pass < 2; ++pass)
    for (const id_t tid : processThreads())
      if (::getpriority(PRIO_PROCESS, tid) != nice && ::setpriority(PRIO_PROCESS, tid, nice) != 0 &&
          errno != ESRCH)
        all = false;
  // The threads that took a role take their place again at the new
  // priority: raised ahead of ordinary work once the process is no longer
  // put behind it, behind the others where it is.
  placeThreadsAgain();
  return all;
}

void raiseThreadsNamed(const char* prefix) {
  // While the process is put behind other programs' work the threads stay at
  // its priority (raiseInteractive says so), and take their role once it no
  // longer is.
  const std::string wanted = prefix;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (!std::getline(comm, name) || name.rfind(wanted, 0) != 0) continue;
    const std::string tid = task.path().filename().string();
    if (!tid.empty() &&
        std::all_of(tid.begin(), tid.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      const auto id = static_cast<id_t>(std::stol(tid));
      raiseInteractive(id);
      rememberRole(id, ThreadRole::Interactive, 0);
    }
  }
}

void sleepUntil(std::chrono::steady_clock::time_point deadline) {
  if (deadline <= std::chrono::steady_clock::now()) return;
  std::this_thread::sleep_until(deadline);
}

}  // namespace brv
