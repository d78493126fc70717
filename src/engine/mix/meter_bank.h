// Meters by name, made on first use: the audio engine's store of the strip,
// bus and headphones meters that the mixer thread writes and the frame loop
// reads. Any thread; one lock guards the map, never the levels.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace brv {

struct StripMeters;

class MeterBank {
 public:
  MeterBank();
  ~MeterBank();
  // The meters of this name, created on first use.
  std::shared_ptr<StripMeters> get(const std::string& name);
  // Forgets the meters of this name; holders keep theirs.
  void drop(const std::string& name);

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<StripMeters>> meters_;
};

}  // namespace brv
