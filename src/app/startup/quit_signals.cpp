#include "app/startup/quit_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "app/console_relay.h"

namespace brv {

namespace {

// One pair wakes the GUI thread's loop, the other the watch thread.
int g_pipe[2] = {-1, -1};
int g_watch[2] = {-1, -1};
std::atomic<int> g_signal{0};
std::atomic<bool> g_shutdownStarted{false};

// GUI thread only.
std::map<int, std::function<void()>>& quitRequestListeners() {
  static std::map<int, std::function<void()>> listeners;
  return listeners;
}

void onSignal(int number) {
  g_signal.store(number);
  const char c = 1;
  [[maybe_unused]] auto n = ::write(g_pipe[0], &c, 1);
  n = ::write(g_watch[0], &c, 1);
}

// Ends the process as the signal's default action does.
[[noreturn]] void stopNow(int number, const char* why) {
  std::fprintf(stderr, "Brivane: %s: stopping at once\n", why);
  qWarning("%s: stopping at once", why);
  flushConsoleRelay(std::chrono::milliseconds(200));
  ::signal(number, SIG_DFL);
  ::raise(number);
  ::_exit(128 + number);
}

// Waits for a byte on the watch pair for at most `ms` (forever when
// negative); true when one came.
bool waitForSignal(int ms) {
  pollfd p{g_watch[1], POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return false;
  char c;
  return ::read(g_watch[1], &c, 1) == 1;
}

// The deadlines of a stop, on a thread of their own: the GUI thread may be
// the one that does not answer.
void watch() {
  while (!waitForSignal(-1)) {
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point asked = Clock::now();
  Clock::time_point shutdownFrom{};
  for (;;) {
    if (waitForSignal(100)) stopNow(g_signal.load(), "A second stop signal came");
    const Clock::time_point now = Clock::now();
    if (!g_shutdownStarted.load()) {
      if (now - asked >= std::chrono::milliseconds(kQuitAnswerMs))
        stopNow(g_signal.load(),
                "The GUI thread did not answer the stop signal within 5 s (the Last Preset "
                "keeps what was written last)");
      continue;
    }
    if (shutdownFrom == Clock::time_point{}) shutdownFrom = now;
    if (now - shutdownFrom >= std::chrono::milliseconds(kShutdownMs))
      stopNow(g_signal.load(), "The shutdown did not end within 60 s of the stop signal");
  }
}

}  // namespace

void installQuitSignals() {
  if (g_pipe[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_watch) != 0) return;
  auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char c;
    [[maybe_unused]] auto n = ::read(g_pipe[1], &c, 1);
    qInfo("Quit requested by a signal");
    const auto listeners = quitRequestListeners();
    for (const auto& [id, listener] : listeners) listener();
    // A signal ends the program through its shutdown without the
    // operator's questions: exit leaves the event loops without closing
    // the windows (whose close asks first).
    QCoreApplication::exit(0);
  });
  std::thread(watch).detach();
  struct sigaction sa{};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
}

int addQuitRequestListener(std::function<void()> listener) {
  static int next = 0;
  quitRequestListeners()[++next] = std::move(listener);
  return next;
}

void removeQuitRequestListener(int id) { quitRequestListeners().erase(id); }

void quitShutdownStarted() { g_shutdownStarted.store(true); }

}  // namespace brv
