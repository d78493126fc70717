/*
 * Chooses and builds the MIDI back end. makeMidiBackend reads the environment setting,
 * chooseMidiApi turns it and two probes into a choice, and a switch builds the matching object.
 * The probes are passed in as functions, so the choice itself touches no device.
 */
#include "control/shortcuts/midi_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <QLoggingCategory>
#include <QtGlobal>

#include "control/shortcuts/loopback_midi.h"

namespace brv {

namespace {

// Gives callers an object to use when there are no ports; opening it yields empty lists and leaves
// `error` untouched.
class NullMidi : public MidiBackend {
 public:
  QStringList inputNames() override { return {}; }
  QStringList outputNames() override { return {}; }
  QStringList openOutputs(std::string*) override { return {}; }
  QStringList openInputs(const Receiver&, std::string*) override { return {}; }
  void closeInputs() override {}
  void closeOutputs() override {}
  void send(const std::uint8_t*, std::size_t) override {}
};

bool alsaSequencerOpens() {
  // Whether the device opens is the whole test; the descriptor is closed at once.
  const int fd = ::open("/dev/snd/seq", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}


}  // namespace

MidiApi chooseMidiApi(const QString& setting, const std::function<bool()>& alsaSequencerOpens,
                      const std::function<bool()>& jackAnswers) {
  // " ALSA " gives Alsa; an unset or unknown value goes on to the probes.
  const QString name = setting.trimmed().toLower();
  if (name == QLatin1String("alsa")) return MidiApi::Alsa;
  if (name == QLatin1String("jack")) return MidiApi::Jack;
  if (name == QLatin1String("loopback")) return MidiApi::Loopback;
  // An empty function counts as a probe that found nothing.
  if (alsaSequencerOpens && alsaSequencerOpens()) return MidiApi::Alsa;
  if (jackAnswers && jackAnswers()) return MidiApi::Jack;
  return MidiApi::None;
}

bool isOwnMidiPort(const std::string& name) {
  // RtMidi lists ports as "client:port", so the colon makes the port part begin with the name.
  return name.find(":Brivane Shortcuts") != std::string::npos ||
         name.find(":Brivane Activators") != std::string::npos;
}

std::unique_ptr<MidiBackend> makeNullMidi() { return std::make_unique<NullMidi>(); }

// True when a JACK server answers a client (midi_rtmidi.cpp).
bool midiJackServerAnswers();

std::unique_ptr<MidiBackend> makeMidiBackend() {
  const MidiApi api = chooseMidiApi(qEnvironmentVariable("BRV_MIDI_API"), &alsaSequencerOpens,
                                    &midiJackServerAnswers);
  switch (api) {
    case MidiApi::Loopback:
      return std::make_unique<LoopbackMidi>();
    case MidiApi::Alsa:
    case MidiApi::Jack:
      return makeRtMidi(api);
    case MidiApi::None:
      break;
  }
  qInfo("MIDI: no ALSA sequencer and no JACK server: no MIDI ports");
  return makeNullMidi();
}

}  // namespace brv
