/*
 * Passes settings files from submit() to one writer thread through a single waiting slot guarded
 * by mutex_. Handovers are numbered, and flush() waits until the finished number reaches the
 * newest one it saw.
 */
#include "app/settings_writer.h"

#include <exception>
#include <utility>

#include "app/background_free.h"

namespace brv {

// thread_ is declared last, so everything run() uses is initialised before the thread starts.
SettingsWriter::SettingsWriter() : thread_([this] { run(); }) {}

SettingsWriter::~SettingsWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void SettingsWriter::submit(SettingsFileWrite write) {
  std::optional<SettingsFileWrite> replaced;
  {
    std::lock_guard lock(mutex_);
    replaced = std::exchange(waiting_, std::move(write));
    ++submitted_;
  }
  wake_.notify_all();
  // A large document frees in many small steps: not on the caller's thread.
  if (replaced) freeValueInBackground(std::move(replaced->doc));
}

bool SettingsWriter::flush() {
  std::unique_lock lock(mutex_);
  const std::uint64_t wanted = submitted_;
  done_.wait(lock, [&] { return finished_ >= wanted; });
  return lastOk_;
}

void SettingsWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || waiting_; });
    if (!waiting_) return;  // stopping with nothing left to write
    SettingsFileWrite write = std::move(*waiting_);
    waiting_.reset();
    // Read under the lock that took the file, so it is that file's number. If 4 and 5 arrive while
    // 3 is written, 5 replaces 4 and finished_ goes from 3 to 5, which also releases a flush
    // waiting for 4.
    const std::uint64_t number = submitted_;
    lock.unlock();
    bool ok = false;
    try {
      ok = writePreparedSettingsFile(write);
    } catch (const std::exception& e) {
      qWarning("Unable to write %s: %s", qPrintable(write.path), e.what());
    }
    write = {};
    lock.lock();
    finished_ = number;
    lastOk_ = ok;
    done_.notify_all();
  }
}

}  // namespace brv
