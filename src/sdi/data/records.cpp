/*
 * Holds the table of outputs with its mutex, and an on-air snapshot that is replaced whole, so a
 * reader keeps a consistent older one for as long as it holds the pointer.
 */
#include "sdi/data/records.h"

namespace brv::sdidata {

void OutState::queueCamera(std::vector<uint8_t> command) {
  if (cameraQueue.size() >= kMaxCameraCommands) cameraQueue.pop_front();
  cameraQueue.push_back(std::move(command));
}

void OutState::queueSend(sdi::Anc packet) {
  // With 1024 packets waiting, the oldest makes room for the new one.
  if (sendQueue.size() >= kMaxSendQueue) sendQueue.pop_front();
  sendQueue.push_back(std::move(packet));
}

std::mutex& outputsMutex() {
  static std::mutex m;
  return m;
}

std::map<int, OutState>& outputs() {
  static std::map<int, OutState> table;
  return table;
}

namespace {

std::mutex& onAirMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<const OnAir>& snapshot() {
  static std::shared_ptr<const OnAir> s = std::make_shared<const OnAir>();
  return s;
}

}  // namespace

OnAir onAir() { return *sharedOnAir(); }

std::shared_ptr<const OnAir> sharedOnAir() {
  std::lock_guard lock(onAirMutex());
  return snapshot();
}

void setOnAir(OnAir value) {
  auto next = std::make_shared<const OnAir>(std::move(value));
  std::lock_guard lock(onAirMutex());
  // The old snapshot ends up in `next`, which is declared before the lock and so is released after
  // unlocking.
  snapshot().swap(next);
}

}  // namespace brv::sdidata
