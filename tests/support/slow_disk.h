// A disk whose writes the test holds: every write of a file of the way
// back's store (a part, a manifest, the index, a probe's file) and every
// removal of one waits on the thread that makes it until the test lets the
// writes go, as on a disk whose writes take long, however long the test
// needs; or its removals alone (Held::Removals). The writes are let
// go when the value goes, or after `patience` by themselves, so that a
// test that waits on a held write ends and says so instead of hanging.
// The writes made on the GUI thread are counted.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "app/wayback/wayback_store_files.h"

namespace brv::test {

class SlowDisk {
 public:
  enum class Held { WritesAndRemovals, Removals };
  explicit SlowDisk(Held what = Held::WritesAndRemovals,
                    std::chrono::milliseconds patience = std::chrono::seconds(20)) {
    // Shared with the writes it holds: a write let go may still be on its
    // way out of the wait once this value has gone.
    setStoreFileFault([state = state_, what](StoreFileStep step, const QString& path) {
      const bool held = step == StoreFileStep::Remove ||
                        (step == StoreFileStep::Write && what == Held::WritesAndRemovals);
      if (!held || !path.contains("/wayback/")) return 0;
      const bool gui = QCoreApplication::instance() &&
                       QThread::currentThread() == QCoreApplication::instance()->thread();
      std::unique_lock lock(state->lock);
      if (gui) ++state->guiThreadWrites;
      ++state->waiting;
      state->changed.notify_all();
      state->changed.wait(lock, [&] { return !state->held; });
      --state->waiting;
      return 0;
    });
    watch_ = std::thread([state = state_, patience] {
      std::unique_lock lock(state->lock);
      if (!state->changed.wait_for(lock, patience, [&] { return !state->held || state->ending; })) {
        state->overran = true;
        state->held = false;
        state->changed.notify_all();
      }
    });
  }
  ~SlowDisk() {
    setStoreFileFault({});
    {
      std::lock_guard lock(state_->lock);
      state_->held = false;
      state_->ending = true;
    }
    state_->changed.notify_all();
    watch_.join();
  }
  SlowDisk(const SlowDisk&) = delete;
  SlowDisk& operator=(const SlowDisk&) = delete;

  // The writes go from now on.
  void letGo() {
    std::lock_guard lock(state_->lock);
    state_->held = false;
    state_->changed.notify_all();
  }
  // Writes are held now: the test has not let them go and the patience
  // has not run out.
  bool held() const {
    std::lock_guard lock(state_->lock);
    return state_->held;
  }
  // How many writes wait now.
  int waiting() const {
    std::lock_guard lock(state_->lock);
    return state_->waiting;
  }
  // How many of the writes were made on the GUI thread, held or not.
  int guiThreadWrites() const {
    std::lock_guard lock(state_->lock);
    return state_->guiThreadWrites;
  }
  // The patience ran out before the test let the writes go.
  bool overran() const {
    std::lock_guard lock(state_->lock);
    return state_->overran;
  }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable changed;
    bool held = true;
    bool ending = false;
    bool overran = false;
    int waiting = 0;
    int guiThreadWrites = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::thread watch_;
};

}  // namespace brv::test
