/*
 * Callers that ask for the same name share one meters object, so writer and reader meet without
 * knowing each other.
 */
#include "engine/mix/meter_bank.h"

#include "engine/mix/audio_types.h"

namespace brv {

MeterBank::MeterBank() = default;
MeterBank::~MeterBank() = default;

std::shared_ptr<StripMeters> MeterBank::get(const std::string& name) {
  std::lock_guard lock(mutex_);
  std::shared_ptr<StripMeters>& slot = meters_[name];
  if (!slot) slot = std::make_shared<StripMeters>();
  return slot;
}

void MeterBank::drop(const std::string& name) {
  std::lock_guard lock(mutex_);
  // A later get makes a new object, separate from any still held.
  meters_.erase(name);
}

}  // namespace brv
