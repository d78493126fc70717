/*
 * Hands injected bytes to the stored receiver on the caller's thread and records sent messages as
 * hex, with one mutex guarding the receiver, the open flag and the list.
 */
#include "control/shortcuts/loopback_midi.h"

#include "control/shortcuts/midi_messages.h"

namespace brv {

QStringList LoopbackMidi::inputNames() { return {QStringLiteral("Loopback In")}; }
QStringList LoopbackMidi::outputNames() { return {QStringLiteral("Loopback Out")}; }

QStringList LoopbackMidi::openOutputs(std::string*) {
  std::lock_guard lock(mutex_);
  outputOpen_ = true;
  return outputNames();
}

QStringList LoopbackMidi::openInputs(const Receiver& receiver, std::string*) {
  std::lock_guard lock(mutex_);
  receiver_ = receiver;
  return inputNames();
}

void LoopbackMidi::closeInputs() {
  std::lock_guard lock(mutex_);
  receiver_ = nullptr;
}

void LoopbackMidi::closeOutputs() {
  std::lock_guard lock(mutex_);
  outputOpen_ = false;
}

void LoopbackMidi::send(const std::uint8_t* bytes, std::size_t size) {
  std::lock_guard lock(mutex_);
  // Messages sent while the output is closed are dropped; those already kept survive closeOutputs.
  if (outputOpen_) sent_.push_back(midiHex(bytes, size));
}

bool LoopbackMidi::inject(const std::vector<std::uint8_t>& bytes) {
  Receiver receiver;
  {
    std::lock_guard lock(mutex_);
    // The receiver is copied here and called after the lock is released, since one that calls
    // `send` on this object would otherwise deadlock on the non-recursive mutex.
    receiver = receiver_;
  }
  if (!receiver) return false;
  receiver(bytes.data(), bytes.size());
  return true;
}

std::string LoopbackMidi::takeSent() {
  std::lock_guard lock(mutex_);
  // Two messages give, say, "90 3C 7F|80 3C 00"; none gives an empty string.
  std::string joined;
  for (const std::string& message : sent_) {
    if (!joined.empty()) joined += '|';
    joined += message;
  }
  sent_.clear();
  return joined;
}

std::size_t LoopbackMidi::sentCount() const {
  std::lock_guard lock(mutex_);
  return sent_.size();
}

}  // namespace brv
