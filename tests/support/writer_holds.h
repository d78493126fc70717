// Holds a test queues on the presets' background writer: while one stands,
// the writer starts on nothing given to it after the hold. They are let go
// oldest first, and all of them when the value goes.
#pragma once

#include <deque>
#include <future>

#include "app/presets.h"

namespace brv::test {

class WriterHolds {
 public:
  WriterHolds() = default;
  ~WriterHolds() { letAllGo(); }
  WriterHolds(const WriterHolds&) = delete;
  WriterHolds& operator=(const WriterHolds&) = delete;

  void hold() {
    std::shared_future<void> go = holds_.emplace_back().get_future().share();
    Presets::get().writer().submit(
        [go] {
          go.wait();
          return true;
        },
        [](bool) {});
  }
  void letGo() {
    if (holds_.empty()) return;
    holds_.front().set_value();
    holds_.pop_front();
  }
  void letAllGo() {
    while (!holds_.empty()) letGo();
  }
  bool empty() const { return holds_.empty(); }

 private:
  std::deque<std::promise<void>> holds_;
};

}  // namespace brv::test
