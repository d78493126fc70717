#include "app/console_relay.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "app/log.h"

namespace brv {

// A line longer than this without its end is passed on as it stands.
constexpr std::size_t kLongestLine = 64 * 1024;
// What the writer hands the reader at once, at most.
constexpr std::size_t kWriteBatch = 64 * 1024;

class ConsoleRelay {
 public:
  ConsoleRelay(const char* name, int out, int in, bool socket, std::int64_t bound)
      : name_(name), out_(out), in_(in), socket_(socket), bound_(bound) {
    std::thread([this] { readPipe(); }).detach();
    std::thread([this] { writeStream(); }).detach();
  }

  ConsoleRelayCounts counts() {
    std::lock_guard lock(lock_);
    return {relayed_, droppedTotal_};
  }

  void flush(std::chrono::steady_clock::time_point until) {
    // What the pipe still holds first, then what the queue does.
    for (;;) {
      int waiting = 0;
      if (::ioctl(in_, FIONREAD, &waiting) != 0 || waiting == 0) break;
      if (std::chrono::steady_clock::now() >= until) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::unique_lock lock(lock_);
    drained_.wait_until(lock, until, [this] { return gone_ || (lines_.empty() && !writing_); });
  }

 private:
  const char* const name_;  // of the stream, as the notes say it
  const int out_;           // the stream as it was given: its reader's end
  const int in_;            // the pipe's end the writers' bytes come out of
  const bool socket_;
  const std::int64_t bound_;

  std::mutex lock_;
  std::condition_variable queued_, drained_;
  std::deque<std::string> lines_;
  std::int64_t bytes_ = 0;
  std::int64_t dropped_ = 0;  // since the reader last took lines
  std::int64_t droppedTotal_ = 0;
  std::int64_t relayed_ = 0;
  bool writing_ = false;
  bool gone_ = false;  // the reader went away: nothing reaches it any more

  const char* name() const { return name_; }

  // With the lock held.
  void queue(std::string line) {
    const auto size = static_cast<std::int64_t>(line.size());
    if (gone_ || bytes_ + size > bound_) {
      if (!gone_ && dropped_ == 0)
        logToFileOnly(QtWarningMsg,
                      QStringLiteral("Console: the reader of %1 takes no lines: new lines are "
                                     "dropped until it does")
                          .arg(QLatin1String(name())));
      ++dropped_;
      ++droppedTotal_;
      return;
    }
    bytes_ += size;
    lines_.push_back(std::move(line));
    queued_.notify_one();
  }

  void readPipe() {
    std::string partial;
    char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(in_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::lock_guard lock(lock_);
      for (ssize_t i = 0; i < n;) {
        const char* end = static_cast<const char*>(std::memchr(buffer + i, '\n', n - i));
        const ssize_t upTo = end ? end - buffer + 1 : n;
        partial.append(buffer + i, static_cast<std::size_t>(upTo - i));
        i = upTo;
        if (end || partial.size() >= kLongestLine) queue(std::exchange(partial, std::string()));
      }
    }
    std::lock_guard lock(lock_);
    if (!partial.empty()) queue(std::move(partial));
  }

  // Writes all of `text` to the reader; false once the reader is gone.
  bool writeAll(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = socket_ ? ::send(out_, text.data() + done, text.size() - done, MSG_NOSIGNAL)
                                : ::write(out_, text.data() + done, text.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // The reader's end was made non-blocking by whoever gave it.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      return false;
    }
    return true;
  }

  void writeStream() {
    // A reader gone answers a write with EPIPE here rather than a signal
    // that would end the program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    for (;;) {
      std::string batch;
      std::size_t lines = 0;
      {
        std::unique_lock lock(lock_);
        queued_.wait(lock, [this] { return !lines_.empty(); });
        while (!lines_.empty() &&
               (batch.empty() || batch.size() + lines_.front().size() <= kWriteBatch)) {
          bytes_ -= static_cast<std::int64_t>(lines_.front().size());
          batch += lines_.front();
          lines_.pop_front();
          ++lines;
        }
        writing_ = true;
      }
      bool ok = writeAll(batch);
      std::int64_t dropped = 0;
      {
        std::lock_guard lock(lock_);
        if (ok) relayed_ += static_cast<std::int64_t>(lines);
        dropped = std::exchange(dropped_, 0);
      }
      // The reader takes lines again: it hears what it missed.
      if (ok && dropped > 0) {
        const QString note =
            QStringLiteral("Brivane: %1 lines of %2 were dropped while its reader took none")
                .arg(dropped)
                .arg(QLatin1String(name()));
        ok = writeAll(note.toStdString() + "\n");
        logToFileOnly(QtWarningMsg, "Console: " + note.mid(9));
      }
      std::lock_guard lock(lock_);
      writing_ = false;
      if (!ok) {
        if (!gone_)
          logToFileOnly(QtWarningMsg, QStringLiteral("Console: the reader of %1 is gone: what "
                                                     "the program writes there is dropped")
                                          .arg(QLatin1String(name())));
        gone_ = true;
        droppedTotal_ += static_cast<std::int64_t>(lines_.size() + lines);
        lines_.clear();
        bytes_ = 0;
        drained_.notify_all();
        return;
      }
      if (lines_.empty()) drained_.notify_all();
    }
  }
};

namespace {

ConsoleRelay* relayStream(int stream, std::int64_t bound, const char* name) {
  struct stat st {};
  if (::fstat(stream, &st) != 0) return nullptr;
  const bool socket = S_ISSOCK(st.st_mode);
  // A terminal holds its writer as a pipe does once its reader stops (a
  // terminal paused with Ctrl-S, a stalled remote session).
  const bool terminal = S_ISCHR(st.st_mode) && ::isatty(stream) == 1;
  if (!socket && !terminal && !S_ISFIFO(st.st_mode)) return nullptr;
  const int out = ::fcntl(stream, F_DUPFD_CLOEXEC, 3);
  if (out < 0) return nullptr;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    ::close(out);
    return nullptr;
  }
  // Room for a burst while the relay's thread is not scheduled.
  ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
  // The writers' descriptor now leads into the pipe; children started
  // with it inherit it as before.
  if (::dup2(ends[1], stream) < 0) {
    ::close(out);
    ::close(ends[0]);
    ::close(ends[1]);
    return nullptr;
  }
  ::close(ends[1]);
  return new ConsoleRelay(name, out, ends[0], socket, bound);
}

}  // namespace

ConsoleRelay* relayConsoleStream(int stream, std::int64_t bound) {
  return relayStream(stream, bound, stream == STDERR_FILENO ? "standard error" : "standard output");
}

ConsoleRelayCounts consoleRelayCounts(const ConsoleRelay& relay) {
  return const_cast<ConsoleRelay&>(relay).counts();
}

void flushConsoleRelay(ConsoleRelay& relay, std::chrono::milliseconds within) {
  relay.flush(std::chrono::steady_clock::now() + within);
}

namespace {

ConsoleRelay* g_relays[2] = {nullptr, nullptr};

// Whether the standard output and error are one pipe, socket or terminal
// (2>&1, or a shell's terminal given as both).
bool oneStream() {
  struct stat out {
  }, err{};
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 &&
         out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

}  // namespace

void startConsoleRelay() {
  static const bool started = [] {
    std::fflush(nullptr);
    // One reader of both is relayed as one, so that their lines keep the
    // order they were written in.
    if (oneStream()) {
      g_relays[0] = relayStream(STDOUT_FILENO, kConsoleRelayBytes, "standard output and error");
      if (g_relays[0]) ::dup2(STDOUT_FILENO, STDERR_FILENO);
      return true;
    }
    g_relays[0] = relayConsoleStream(STDOUT_FILENO);
    g_relays[1] = relayConsoleStream(STDERR_FILENO);
    return true;
  }();
  (void)started;
}

void flushConsoleRelay(std::chrono::milliseconds within) {
  std::fflush(nullptr);
  const auto until = std::chrono::steady_clock::now() + within;
  for (ConsoleRelay* relay : g_relays)
    if (relay) relay->flush(until);
}

ConsoleRelayCounts consoleRelayCounts() {
  ConsoleRelayCounts sum;
  for (ConsoleRelay* relay : g_relays)
    if (relay) {
      const ConsoleRelayCounts c = relay->counts();
      sum.relayedLines += c.relayedLines;
      sum.droppedLines += c.droppedLines;
    }
  return sum;
}

}  // namespace brv
