// A MIDI back end without hardware: one input ("Loopback In") fed by
// `inject`, one output ("Loopback Out") that keeps what was sent. Test
// scripts reach it through the hooks "midi.in" and "midi.out".
//
// Thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "control/shortcuts/midi_backend.h"

namespace brv {

class LoopbackMidi : public MidiBackend {
 public:
  QStringList inputNames() override;
  QStringList outputNames() override;
  QStringList openOutputs(std::string* error) override;
  QStringList openInputs(const Receiver& receiver, std::string* error) override;
  void closeInputs() override;
  void closeOutputs() override;
  void send(const std::uint8_t* bytes, std::size_t size) override;

  // Delivers a message as if the input had received it; false while the
  // input is closed.
  bool inject(const std::vector<std::uint8_t>& bytes);
  // The messages sent since the last call, as hex, joined by "|".
  std::string takeSent();
  // How many messages were sent since the last takeSent.
  std::size_t sentCount() const;

 private:
  mutable std::mutex mutex_;
  Receiver receiver_;
  bool outputOpen_ = false;
  std::vector<std::string> sent_;
};

}  // namespace brv
