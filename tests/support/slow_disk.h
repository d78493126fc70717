// A disk whose writes the test holds: every write of a file of the way
// back's store (a part, a manifest, the index, a probe's file) waits on
// the thread that makes it until the test lets the writes go, as on a disk
// whose writes take long, however long the test needs. The writes are let
// go when the value goes, or after `patience` by themselves, so that a
// test that waits on a held write ends and says so instead of hanging.
#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/wayback/wayback_store_files.h"

namespace brv::test {

class SlowDisk {
 public:
  explicit SlowDisk(std::chrono::milliseconds patience = std::chrono::seconds(20)) {
    setStoreFileFault([this](StoreFileStep step, const QString& path) {
      if (step != StoreFileStep::Write || !path.contains("/wayback/")) return 0;
      std::unique_lock lock(lock_);
      ++waiting_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !held_; });
      --waiting_;
      return 0;
    });
    watch_ = std::thread([this, patience] {
      std::unique_lock lock(lock_);
      if (!changed_.wait_for(lock, patience, [this] { return !held_ || ending_; })) {
        overran_ = true;
        held_ = false;
        changed_.notify_all();
      }
    });
  }
  ~SlowDisk() {
    {
      std::lock_guard lock(lock_);
      held_ = false;
      ending_ = true;
    }
    changed_.notify_all();
    watch_.join();
    setStoreFileFault({});
  }
  SlowDisk(const SlowDisk&) = delete;
  SlowDisk& operator=(const SlowDisk&) = delete;

  // The writes go from now on.
  void letGo() {
    std::lock_guard lock(lock_);
    held_ = false;
    changed_.notify_all();
  }
  // Writes are held now: the test has not let them go and the patience
  // has not run out.
  bool held() const {
    std::lock_guard lock(lock_);
    return held_;
  }
  // How many writes wait now.
  int waiting() const {
    std::lock_guard lock(lock_);
    return waiting_;
  }
  // The patience ran out before the test let the writes go.
  bool overran() const {
    std::lock_guard lock(lock_);
    return overran_;
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool held_ = true;
  bool ending_ = false;
  bool overran_ = false;
  int waiting_ = 0;
  std::thread watch_;
};

}  // namespace brv::test
