// Whether an encoder session keeps up: how long its pictures wait between
// reaching the session and being encoded. A session is behind once a picture
// waits longer than half a second or the full queue turns one away, and
// keeps up again after two seconds in which every picture was encoded within
// a quarter of a second. Times are passed in, so tests run on virtual time.
#pragma once

#include <cstdint>

namespace brv::enc {

class LagWatch {
 public:
  static constexpr std::int64_t kBehindUs = 500'000;
  static constexpr std::int64_t kCaughtUpUs = 250'000;
  static constexpr std::int64_t kHoldUs = 2'000'000;

  // One round of the session at `nowUs`: the longest wait of a picture it
  // encoded (or the time the round took without one), and the number of
  // pictures the queue turned away so far.
  void update(std::int64_t nowUs, std::int64_t lagUs, std::int64_t refused);

  bool behind() const { return behind_; }
  // The wait of the last round.
  std::int64_t lagUs() const { return lagUs_; }
  // Rounds that turned the session behind since it started.
  int episodes() const { return episodes_; }

 private:
  bool behind_ = false;
  std::int64_t lagUs_ = 0;
  std::int64_t refused_ = 0;
  std::int64_t goodSinceUs_ = -1;
  int episodes_ = 0;
};

}  // namespace brv::enc
