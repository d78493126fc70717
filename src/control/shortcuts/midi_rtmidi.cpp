// RtMidi on ALSA or JACK: one client per open port, as RtMidi wants it.
#include <RtMidi.h>

#include <QtGlobal>
#include <vector>

#include "control/shortcuts/midi_backend.h"

namespace brv {

namespace {

// How many messages RtMidi buffers per input while no callback is set.
constexpr unsigned kInputQueue = 100;
const char* const kInputClient = "RtMidi Input Client";
const char* const kOutputClient = "RtMidi Output Client";

RtMidi::Api rtApi(MidiApi api) {
  return api == MidiApi::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
}

// With an error callback set, RtMidi calls it instead of throwing, so this one makes errors
// silent.
void swallowError(RtMidiError::Type, const std::string&, void*) {}

// `failed` must point to a bool that outlives the client the callback is set on.
void recordError(RtMidiError::Type, const std::string&, void* failed) {
  *static_cast<bool*>(failed) = true;
}

// The port names a fresh client lists, own ports left out, with their
// indices; an error ends the listing.
template <class Client>
std::vector<std::pair<unsigned, std::string>> listPorts(RtMidi::Api api, const char* client) {
  std::vector<std::pair<unsigned, std::string>> ports;
  try {
    // The constructor runs before the callback is set, so its errors still throw and end in the
    // catch, leaving the list empty.
    Client counter(api, client);
    counter.setErrorCallback(&swallowError, nullptr);
    const unsigned count = counter.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
      std::string name = counter.getPortName(i);
      // The index kept is the one in RtMidi's full list, which openPort expects: with an own port
      // at 1 among three, the result holds 0 and 2.
      if (!name.empty() && !isOwnMidiPort(name)) ports.emplace_back(i, std::move(name));
    }
  } catch (const RtMidiError&) {
  }
  return ports;
}

QStringList namesOf(const std::vector<std::pair<unsigned, std::string>>& ports) {
  QStringList names;
  for (const auto& port : ports) names << QString::fromStdString(port.second);
  return names;
}

// Owns a client for each open port and passes what the inputs receive to one shared receiver.
// RtMidi holds a raw pointer to this object while inputs are open, so the inputs must close before
// it goes away.
class RtMidiBackend : public MidiBackend {
 public:
  explicit RtMidiBackend(MidiApi api) : api_(rtApi(api)) {}
  ~RtMidiBackend() override {
    closeInputs();
    closeOutputs();
  }

  QStringList inputNames() override { return namesOf(listPorts<RtMidiIn>(api_, kInputClient)); }
  QStringList outputNames() override {
    return namesOf(listPorts<RtMidiOut>(api_, kOutputClient));
  }

  QStringList openOutputs(std::string* error) override {
    QStringList names;
    try {
      // The ports are listed once, before the first is opened. These clients have no error
      // callback, so a failing openPort throws; the client at hand is then destroyed and its name
      // not reported.
      for (const auto& [index, name] : listPorts<RtMidiOut>(api_, kOutputClient)) {
        auto out = std::make_unique<RtMidiOut>(api_, kOutputClient);
        out->openPort(index, "Brivane Activators");
        names << QString::fromStdString(name);
        outputs_.push_back(std::move(out));
      }
    } catch (const RtMidiError& e) {
      if (error) *error = e.getMessage();
    }
    return names;
  }

  QStringList openInputs(const Receiver& receiver, std::string* error) override {
    // Set before the callbacks below are installed, because onMessage reads it on RtMidi's thread
    // without a lock. Inputs from an earlier call should be closed by then, as this call adds to
    // the list.
    receiver_ = receiver;
    QStringList names;
    try {
      for (const auto& [index, name] : listPorts<RtMidiIn>(api_, kInputClient)) {
        auto in = std::make_unique<RtMidiIn>(api_, kInputClient, kInputQueue);
        in->openPort(index, "Brivane Shortcuts");
        // Skips system exclusive, timing and active sensing messages, none of which readMidiInput
        // would accept.
        in->ignoreTypes(true, true, true);
        in->setCallback(&RtMidiBackend::onMessage, this);
        names << QString::fromStdString(name);
        inputs_.push_back(std::move(in));
      }
    } catch (const RtMidiError& e) {
      if (error) *error = e.getMessage();
    }
    return names;
  }

  void closeInputs() override {
    for (auto& in : inputs_) {
      // The two steps are caught separately, so a failed cancel does not keep the port from being
      // closed.
      try {
        in->cancelCallback();
      } catch (const RtMidiError&) {
      }
      try {
        in->closePort();
      } catch (const RtMidiError&) {
      }
    }
    while (!inputs_.empty()) inputs_.pop_back();
  }

  void closeOutputs() override {
    while (!outputs_.empty()) outputs_.pop_back();
  }

  void send(const std::uint8_t* bytes, std::size_t size) override {
    for (auto& out : outputs_) {
      // Caught per output, so one failure does not stop the message from reaching the rest.
      try {
        out->sendMessage(bytes, size);
      } catch (const RtMidiError&) {
      }
    }
  }

 private:
  // Runs on RtMidi's thread. The bytes belong to `message`, so a receiver that needs them later
  // must copy them.
  static void onMessage(double, std::vector<unsigned char>* message, void* self) {
    if (!message) return;
    auto* backend = static_cast<RtMidiBackend*>(self);
    if (backend->receiver_) backend->receiver_(message->data(), message->size());
  }

  RtMidi::Api api_;
  Receiver receiver_;
  std::vector<std::unique_ptr<RtMidiIn>> inputs_;
  std::vector<std::unique_ptr<RtMidiOut>> outputs_;
};

}  // namespace

bool midiJackServerAnswers() {
  bool failed = false;
  try {
    RtMidiOut probe(RtMidi::UNIX_JACK, kOutputClient);
    probe.setErrorCallback(&recordError, &failed);
    // Asking for the count makes RtMidi try the server again, now with the callback in place, so a
    // missing server sets `failed` even though nothing is thrown.
    probe.getPortCount();
  } catch (const RtMidiError&) {
    return false;
  }
  return !failed;
}

std::unique_ptr<MidiBackend> makeRtMidi(MidiApi api) {
  return std::make_unique<RtMidiBackend>(api);
}

}  // namespace brv
