// The MIDI ports behind the shortcuts: a back end lists the ports the
// system offers, opens all of them and sends to every open output. The
// application's own connections are named "Brivane Shortcuts" (inputs) and
// "Brivane Activators" (outputs); a port of that name is never listed or
// opened, so feedback never comes back in as notes.
//
// Back ends: RtMidi on ALSA or JACK, a loopback for test scripts, and none.
// `BRV_MIDI_API` picks one ("alsa", "jack", "loopback"); otherwise ALSA
// when its sequencer device opens, else JACK when a server answers, else
// none.
//
// The receiver runs on the back end's thread; the other calls come from
// the GUI thread. `send` may be called while ports are being reopened only
// under the caller's output lock.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace brv {

class MidiBackend {
 public:
  using Receiver = std::function<void(const std::uint8_t* bytes, std::size_t size)>;

  virtual ~MidiBackend() = default;

  // The names of the ports offered now, own ports left out; empty when the
  // listing fails.
  virtual QStringList inputNames() = 0;
  virtual QStringList outputNames() = 0;
  // Opens every output (inputs: every input, delivering to `receiver`) and
  // returns the names opened, in port order. A failure stops the opening;
  // its message goes to `error` and the ports opened before stay open.
  virtual QStringList openOutputs(std::string* error) = 0;
  virtual QStringList openInputs(const Receiver& receiver, std::string* error) = 0;
  // Closes the ports of one direction; errors are swallowed.
  virtual void closeInputs() = 0;
  virtual void closeOutputs() = 0;
  // Sends one message to every open output; a failing output is skipped.
  virtual void send(const std::uint8_t* bytes, std::size_t size) = 0;
};

enum class MidiApi { None, Alsa, Jack, Loopback };

// The back end for a `BRV_MIDI_API` value; the probes are asked only when
// the value names none, ALSA's first.
MidiApi chooseMidiApi(const QString& setting, const std::function<bool()>& alsaSequencerOpens,
                      const std::function<bool()>& jackAnswers);
// True for the names of the application's own connections.
bool isOwnMidiPort(const std::string& name);

// A back end without ports.
std::unique_ptr<MidiBackend> makeNullMidi();
// RtMidi on ALSA or JACK.
std::unique_ptr<MidiBackend> makeRtMidi(MidiApi api);
// The back end the environment chooses; logs one line when there is none.
std::unique_ptr<MidiBackend> makeMidiBackend();

}  // namespace brv
