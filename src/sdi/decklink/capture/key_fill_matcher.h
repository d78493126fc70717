// Pairs key planes with the fill frames captured at the same moment: by the
// devices' reference clocks when they can be read, else by arrival time.
// Every operation but clear and setPeriod runs with `lock` held.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "sdi/decklink/dlapi/dlapi.h"

namespace brv::dl {

struct FillFrame {
  std::shared_ptr<dlapi::IDeckLinkVideoInputFrame> frame;
  const std::uint8_t* data = nullptr;
  std::int32_t width = 0, height = 0, rowBytes = 0;
  std::uint32_t pixelFormat = 0;
  std::int64_t time = 0;     // µs
  std::int64_t arrival = 0;  // µs, steady clock
};

struct KeyPlane {
  std::shared_ptr<std::uint8_t> data;  // width x height alpha bytes
  std::int64_t time = 0;
  std::int64_t arrival = 0;
};

class KeyFillMatcher {
 public:
  using Deliver = std::function<void(const FillFrame&, const KeyPlane*)>;
  explicit KeyFillMatcher(Deliver deliver) : deliver_(std::move(deliver)) {}

  bool keyAlive(std::int64_t now) const {
    return keyOk && lastKeyArrival != 0 && now - lastKeyArrival < 3 * period + 20000;
  }
  void match(std::int64_t now);
  void releaseOldestFill(std::int64_t now);
  void flushFills();
  void clear();
  void setPeriod(std::int64_t us);

  std::mutex lock;
  std::deque<FillFrame> fills;
  std::deque<KeyPlane> keys;
  std::int64_t period = 40000;
  std::int64_t lastKeyArrival = 0;
  bool keyOk = true;
  std::int64_t pairs = 0, fillDropped = 0, keyDropped = 0, withoutKey = 0;
  double skewMean = 0, skewMax = 0;

 private:
  Deliver deliver_;
};

}  // namespace brv::dl
