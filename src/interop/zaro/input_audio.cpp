/*
 * Carries audio settings between XML attributes and the production's strips, buses and effects.
 * Inputs and buses have their own readers and writers for levels and routing, and both hand the
 * shared compressor, gate and equaliser attributes to readDynamics and writeDynamics. The mixer
 * functions apply the bus pair to the master and to the lettered bus elements, and the writer also
 * creates elements for buses that have come into use. Many attributes are written only where the
 * element already has them, so steps that add or remove attributes must run before the steps that
 * fill them.
 */
#include "interop/zaro/input_audio.h"

#include <cmath>

#include "interop/zaro/conversions.h"
#include "interop/zaro/effects.h"
#include "interop/zaro/input_node.h"
#include "interop/zaro/net_text.h"

namespace brv::zaro {

namespace {

// The position in this array is the number at the end of AudioEQGainDB0 to AudioEQGainDB9. The
// writer finds the way back from a band to its attribute by these frequencies.
constexpr double kEqFrequencies[10] = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
// The order ties letters to indexes: the mixer functions use kLetters[i] for mixer.buses[i], so
// 'A' is bus 0 and 'G' is bus 6.
constexpr const char* kLetters = "ABCDEFG";

double number(const XNode& node, const char* attr, double fallback) {
  return toDouble(node.attr(name(attr)), fallback);
}
bool flag(const XNode& node, const char* attr, bool fallback) {
  return toBool(node.attr(name(attr)), fallback);
}
// Presence is tested apart from the value: readers use it to leave a setting as it was, writers to
// avoid adding an attribute the element did not have.
bool has(const XNode& node, const char* attr) { return node.hasAttr(name(attr)); }

// Returns a reference so the reader can assign through it. 'M', like any letter outside A to G,
// selects the M flag.
bool& busFlag(StripBuses& buses, char letter) {
  switch (letter) {
    case 'A':
      return buses.A;
    case 'B':
      return buses.B;
    case 'C':
      return buses.C;
    case 'D':
      return buses.D;
    case 'E':
      return buses.E;
    case 'F':
      return buses.F;
    case 'G':
      return buses.G;
    default:
      return buses.M;
  }
}

bool busFlag(const StripBuses& buses, char letter) {
  // The cast only lets both overloads share one switch; the flag is copied out and nothing is
  // written through the reference.
  return busFlag(const_cast<StripBuses&>(buses), letter);
}

// The ten graphic gains as bands: a low shelf, eight bells and a high shelf
// at the fixed frequencies, one for every gain other than zero.
EqSettings graphicEq(bool enabled, const double (&gains)[10]) {
  EqSettings eq;
  eq.enabled = enabled;
  for (int i = 0; i < 10; ++i) {
    // Skipping zero gains means a band's place in the list no longer tells its slot; its frequency
    // does.
    if (gains[i] == 0) continue;
    EqBand band;
    band.enabled = true;
    band.type = i == 0 ? "LowShelf" : i == 9 ? "HighShelf" : "Bell";
    band.freq = kEqFrequencies[i];
    band.gain = gains[i];
    // This q also marks the band as a graphic one: writeDynamics accepts only bands within 0.01 of
    // it.
    band.q = 1.1;
    band.slope = 12;
    eq.bands.push_back(band);
  }
  return eq;
}

// Points at the places where the results go, because a strip and a bus's effects keep the same
// settings in different structures. The targets must outlive the call.
struct Dynamics {
  double* gainDb;
  bool* agc;
  CompressorSettings* compressor;
  GateSettings* gate;
  EqSettings* eq;
};

void readDynamics(const XNode& node, const Dynamics& d) {
  *d.agc = flag(node, "AudioAGCEnabled", false);
  d.compressor->enabled = flag(node, "AudioCompressorEnabled", false);
  // An absent ratio or threshold leaves the setting untouched, whereas an absent enabled flag
  // turns its processor off.
  if (has(node, "AudioCompressorRatio"))
    d.compressor->ratio = number(node, "AudioCompressorRatio", 1);
  if (has(node, "AudioCompressorThreshold"))
    d.compressor->threshold = dbFromAmp(number(node, "AudioCompressorThreshold", 1), -100);
  d.gate->enabled = flag(node, "AudioNoiseGateEnabled", false);
  if (has(node, "AudioNoiseGateThreshold"))
    d.gate->threshold = dbFromAmp(number(node, "AudioNoiseGateThreshold", 0), -100);
  const bool enabled = flag(node, "AudioEQEnabled", false);
  double gains[10];
  bool any = false;
  for (int i = 0; i < 10; ++i) {
    // The temporary name lives until the end of this full expression, so the pointer from
    // constData stays valid while number uses it.
    gains[i] =
        number(node, QByteArray("AudioEQGainDB").append(QByteArray::number(i)).constData(), 0);
    any = any || gains[i] != 0;
  }
  // Gains set while the equaliser is off are still kept, as bands under a disabled equaliser. With
  // it off and ten zero gains, the existing equaliser settings stay as they are.
  if (enabled || any) *d.eq = graphicEq(enabled, gains);
}

// A gain in dB against an amplitude attribute: compared in dB with the
// floor the import reads it with, so an unedited gain below unity (read as
// 0 dB) keeps its text.
void putGain(XNode& node, const char* attr, double db, double floor) {
  if (!has(node, attr)) return;
  // With floor 0, a stored 0.5 reads as 0 dB, so writing 0 dB leaves "0.5" alone, while writing 6
  // dB stores about 1.995.
  if (std::fabs(dbFromAmp(number(node, attr, 1), floor) - db) <= 1e-6) return;
  putAttrF(node, name(attr), ampFromDb(db));
}

void writeDynamics(XNode& node, double gainDb, bool agc, const CompressorSettings& compressor,
                   const GateSettings& gate, const EqSettings& eq) {
  // AudioCompressorEnabled stands for the whole group: an element without it gets none of these
  // attributes, not even a changed AudioGain.
  if (!has(node, "AudioCompressorEnabled")) return;
  putGain(node, "AudioGain", gainDb, 0);
  putAttrB(node, name("AudioAGCEnabled"), agc);
  putAttrB(node, name("AudioCompressorEnabled"), compressor.enabled);
  putAttrF(node, name("AudioCompressorRatio"), compressor.ratio);
  // Compared in decibels with the reader's floor, so an unedited threshold keeps its text:
  // 0.000005 reads as -100 dB, and comparing amplitudes would replace it with 0. A missing
  // compressor threshold counts as 1 (0 dB), a missing gate threshold as 0 (-100 dB).
  if (std::fabs(dbFromAmp(number(node, "AudioCompressorThreshold", 1), -100) -
                compressor.threshold) > 0.001)
    putAttrF(node, name("AudioCompressorThreshold"), ampFromDb(compressor.threshold));
  putAttrB(node, name("AudioNoiseGateEnabled"), gate.enabled);
  if (std::fabs(dbFromAmp(number(node, "AudioNoiseGateThreshold", 0), -100) - gate.threshold) >
      0.001)
    putAttrF(node, name("AudioNoiseGateThreshold"), ampFromDb(gate.threshold));
  putAttrB(node, name("AudioEQEnabled"), eq.enabled);
  for (int k = 0; k < 10; ++k) {
    // Starting from zero clears the slot of a band that was removed or disabled. If several
    // enabled bands fit one slot, the last one wins, and a band with another frequency or q
    // reaches no attribute.
    double gain = 0;
    for (const EqBand& band : eq.bands)
      if (band.enabled && std::fabs(band.freq - kEqFrequencies[k]) <= 0.5 &&
          std::fabs(band.q - 1.1) <= 0.01)
        gain = band.gain;
    putAttrF(node, QStringLiteral("AudioEQGainDB%1").arg(k), gain);
  }
}

void after(XNode& node, const char* attr, const QString& value,
           std::initializer_list<const char*> anchors) {
  putAttrAfter(node, name(attr), value, anchors.begin(), anchors.size());
}

}  // namespace

void readInputAudio(const XNode& node, StripSettings& strip) {
  // The fallback amplitude 1 is fader 100, so an element without a volume reads as full level.
  strip.volume = faderFromAmp(number(node, "VolumeF", 1));
  strip.balance = number(node, "BalanceF", 0);
  strip.muted = flag(node, "Muted", false);
  strip.solo = flag(node, "Solo", false);
  strip.headphonesVolume = faderFromAmp(number(node, "HeadphonesVolumeF", 1));
  strip.buses.M = flag(node, "BusMaster", true);
  for (const char* l = kLetters; *l; ++l)
    busFlag(strip.buses, *l) = toBool(node.attr(QStringLiteral("Bus%1").arg(QChar(*l))), false);
  // The map holds only the exceptions: amplitude 1 gives fader 100 and is left out, 0.0625 is
  // stored as 50. Clearing first drops entries from an earlier read, and writeInputAudio takes a
  // missing entry as 100.
  strip.busVolume.clear();
  for (const char* l = "MABCDEFG"; *l; ++l) {
    const double fader =
        faderFromAmp(toDouble(node.attr(QStringLiteral("Bus%1VolumeF").arg(QChar(*l))), 1));
    if (std::fabs(fader - 100) > 1e-6) strip.busVolume[std::string(1, *l)] = fader;
  }
  strip.autoMix = flag(node, "AutoAudioMixing", true);
  strip.soloPfl = flag(node, "SoloPFLMode", false);
  strip.stripCollapsed = flag(node, "MixerCollapsed", false);
  strip.visibleInMixer = flag(node, "MixerVisible", true);
  strip.delayMs = number(node, "AudioDelay", 0);
  strip.pad20 = flag(node, "AudioPad", false);
  // Only the number 1 selects separate channels; other numbers read as "All".
  strip.channelMode = wholeNumber(node.attr(name("AudioChannel"))) == 1 ? "SeparateMono" : "All";
  // Gains use floor 0, so amplitudes below 1 read as 0 dB; putGain relies on the same floor to
  // recognise them as unedited.
  if (has(node, "AudioGain1")) strip.gainChannel1 = dbFromAmp(number(node, "AudioGain1", 1), 0);
  if (has(node, "AudioGain2")) strip.gainChannel2 = dbFromAmp(number(node, "AudioGain2", 1), 0);
  if (has(node, "VolumeF1")) strip.volumeChannel1 = faderFromAmp(number(node, "VolumeF1", 1));
  if (has(node, "VolumeF2")) strip.volumeChannel2 = faderFromAmp(number(node, "VolumeF2", 1));
  if (has(node, "AudioGain")) strip.gainDb = dbFromAmp(number(node, "AudioGain", 1), 0);
  readDynamics(node, {&strip.gainDb, &strip.agc, &strip.compressor, &strip.gate, &strip.eq});
}

void writeInputAudio(XNode& node, const StripSettings& strip) {
  putAttrF(node, name("VolumeF"), ampFromFader(strip.volume));
  putAttrF(node, name("BalanceF"), strip.balance);
  putAttrB(node, name("Muted"), strip.muted);
  putAttrB(node, name("Solo"), strip.solo);
  putAttrF(node, name("HeadphonesVolumeF"), ampFromFader(strip.headphonesVolume));
  putAttrB(node, name("BusMaster"), strip.buses.M);
  // Holds the last bus attribute switched on, so the next one is placed behind it: with A and C
  // on, BusA goes after BusMaster and BusC after BusA. BusMaster stays as the second anchor.
  QByteArray anchor = "BusMaster";
  for (const char* l = kLetters; *l; ++l) {
    const QByteArray attr = QByteArray("Bus") + *l;
    if (busFlag(strip.buses, *l)) {
      const char* anchors[] = {anchor.constData(), "BusMaster"};
      putAttrAfter(node, QString::fromLatin1(attr), QStringLiteral("True"), anchors, 2);
      anchor = attr;
    } else if (node.hasAttr(QString::fromLatin1(attr))) {
      // A bus that is off is set to False only if its attribute exists; otherwise it stays absent,
      // which the reader also takes as off.
      putAttrB(node, QString::fromLatin1(attr), false);
    }
  }
  for (const char* l = "MABCDEFG"; *l; ++l) {
    const auto it = strip.busVolume.find(std::string(1, *l));
    // A bus without an entry is written as fader 100, amplitude 1, matching what readInputAudio
    // left out.
    putAttrF(node, QStringLiteral("Bus%1VolumeF").arg(QChar(*l)),
             ampFromFader(it == strip.busVolume.end() ? 100 : it->second));
  }
  putAttrB(node, name("AutoAudioMixing"), strip.autoMix);
  if (has(node, "SoloPFLMode")) putAttrB(node, name("SoloPFLMode"), strip.soloPfl);
  if (has(node, "MixerCollapsed")) putAttrB(node, name("MixerCollapsed"), strip.stripCollapsed);
  if (has(node, "MixerVisible")) putAttrB(node, name("MixerVisible"), strip.visibleInMixer);
  if (has(node, "AudioDelay")) putAttrF(node, name("AudioDelay"), strip.delayMs);
  if (has(node, "AudioPad")) putAttrB(node, name("AudioPad"), strip.pad20);

  if (has(node, "AudioChannel")) {
    // The stored mode is read before it changes, so the gain attributes are rearranged only on a
    // real switch between modes.
    const int j = wholeNumber(node.attr(name("AudioChannel")));
    if (strip.channelMode == "SeparateMono" && j != 1) {
      node.setAttr(name("AudioChannel"), QStringLiteral("1"));
      // Separate channels use AudioGain1 and AudioGain2 in place of AudioGain. The old attribute
      // serves as an anchor for the new one, so it is removed last.
      after(node, "AudioGain1", QStringLiteral("1"), {"AudioGain", "AudioChannel"});
      after(node, "AudioGain2", QStringLiteral("1"), {"AudioGain1"});
      node.removeAttr(name("AudioGain"));
    } else if (strip.channelMode == "All" && j == 1) {
      node.setAttr(name("AudioChannel"), QStringLiteral("0"));
      // The way back to a single gain: AudioGain is created at 1 behind AudioGain2 before the
      // channel gains go, and writeDynamics can then fill in the strip's gain.
      after(node, "AudioGain", QStringLiteral("1"), {"AudioGain2", "AudioChannel"});
      node.removeAttr(name("AudioGain1"));
      node.removeAttr(name("AudioGain2"));
    }
    // Must follow the mode switch, because putGain ignores absent attributes. A new AudioGain1 of
    // 1 becomes about 1.995 for a channel gain of 6 dB.
    putGain(node, "AudioGain1", strip.gainChannel1, 0);
    putGain(node, "AudioGain2", strip.gainChannel2, 0);
    // Reads the attribute again, since the switch above may just have changed it. Channel volumes
    // exist only in separate mode and are removed otherwise.
    if (node.attr(name("AudioChannel")) == QStringLiteral("1")) {
      const QString v1 = netFloat(ampFromFader(strip.volumeChannel1));
      const QString v2 = netFloat(ampFromFader(strip.volumeChannel2));
      if (has(node, "VolumeF1"))
        putAttrF(node, name("VolumeF1"), ampFromFader(strip.volumeChannel1));
      else
        after(node, "VolumeF1", v1, {"MixerVisible", "VolumeF"});
      if (has(node, "VolumeF2"))
        putAttrF(node, name("VolumeF2"), ampFromFader(strip.volumeChannel2));
      else
        after(node, "VolumeF2", v2, {"VolumeF1"});
    } else {
      node.removeAttr(name("VolumeF1"));
      node.removeAttr(name("VolumeF2"));
    }
  }
  // Comes last because it updates AudioGain only if present, and the mode switch decides that.
  writeDynamics(node, strip.gainDb, strip.agc, strip.compressor, strip.gate, strip.eq);
}

void readBus(const XNode& node, BusState& bus, FxSettings& fx) {
  bus.volume = faderFromAmp(number(node, "Volume", 1));
  bus.muted = flag(node, "Muted", false);
  bus.collapsed = flag(node, "Collapsed", false);
  bus.name = node.attr(name("CustomTitle")).toStdString();
  bus.sendToMaster = flag(node, "SendToMaster", false);
  // Without a Solo attribute the bus keeps its current solo state, and writeBus does not add one.
  if (has(node, "Solo")) bus.solo = flag(node, "Solo", false);
  if (has(node, "AudioGain")) fx.gainDb = dbFromAmp(number(node, "AudioGain", 1), 0);
  readDynamics(node, {&fx.gainDb, &fx.agc, &fx.compressor, &fx.gate, &fx.eq});
}

void writeBus(XNode& node, const BusState& bus, const FxSettings& fx) {
  putAttrF(node, name("Volume"), ampFromFader(bus.volume));
  putAttrB(node, name("Muted"), bus.muted);
  putAttrB(node, name("Collapsed"), bus.collapsed);
  putAttr(node, name("CustomTitle"), QString::fromStdString(bus.name));
  putAttrB(node, name("SendToMaster"), bus.sendToMaster);
  if (has(node, "Solo")) putAttrB(node, name("Solo"), bus.solo);
  writeDynamics(node, fx.gainDb, fx.agc, fx.compressor, fx.gate, fx.eq);
}

void readMixer(const XNode& root, MixerState& mixer) {
  if (const XNode* master = root.child(name("AudioMaster"))) {
    // Indexing the map creates the effects entry if needed. A missing element leaves its bus and
    // effects as they were.
    readBus(*master, mixer.master, mixer.fx["master"]);
    mixer.headphonesVolume = faderFromAmp(number(*master, "HeadphonesVolume", 1));
  }
  for (int i = 0; i < kBusCount; ++i) {
    const char letter = kLetters[i];
    if (const XNode* element = root.child(QStringLiteral("AudioBus%1").arg(QChar(letter))))
      readBus(*element, mixer.buses[static_cast<std::size_t>(i)], mixer.fx[busEffectsKey(letter)]);
  }
}

void writeMixer(XNode& root, const ProductionState& production, const AppSettings& settings) {
  const MixerState& mixer = production.audio;
  // A bus without an effects entry is written with default effects. Using find keeps the constant
  // production unchanged, where indexing would have to insert.
  auto fxOf = [&mixer](const std::string& key) {
    const auto it = mixer.fx.find(key);
    return it == mixer.fx.end() ? FxSettings{} : it->second;
  };
  XNode* master = root.child(name("AudioMaster"));
  if (master) {
    writeBus(*master, mixer.master, fxOf("master"));
    putAttrF(*master, name("HeadphonesVolume"), ampFromFader(mixer.headphonesVolume));
  }
  // Positions are used instead of pointers because an insertion moves the children; -1 means there
  // is no such child.
  auto indexOf = [&root](const QString& child) -> int {
    for (std::size_t i = 0; i < root.children.size(); ++i)
      if (root.children[i].name == child) return static_cast<int>(i);
    return -1;
  };
  // The place after which a new bus element goes: the matrix presets if present, else the master,
  // else the end of the list. It advances with each bus found or made, which keeps new buses in
  // letter order: with the master at 3 and no presets, a new A lands at 4 and a new B at 5.
  int point = indexOf(name("AudioMatrixPresets"));
  if (point < 0) point = indexOf(name("AudioMaster"));
  for (int i = 0; i < kBusCount; ++i) {
    const char letter = kLetters[i];
    const BusState& bus = mixer.buses[static_cast<std::size_t>(i)];
    // A bus deserves a new element once it has an output device, a setting other than its default
    // or an input routed to it. An element that already exists is updated regardless.
    bool used = settings.audioOutputs.buses.bus(letter).device != "None" || bus.volume != 100 ||
                bus.muted || bus.solo || bus.sendToMaster || !bus.name.empty() || bus.collapsed;
    for (const InputState& input : std::as_const(production.inputs))
      used = used || busFlag(input.audio.buses, letter);
    const QString elementName = QStringLiteral("AudioBus%1").arg(QChar(letter));
    int at = indexOf(elementName);
    // The master is looked up again because an earlier insertion may have moved the children and
    // left the old pointer dangling. Without a master there is nothing to copy, so no bus is
    // created.
    if (at < 0 && used && (master = root.child(name("AudioMaster")))) {
      // Copying the master supplies the full set of attributes, including the dynamics group that
      // writeDynamics requires. The bus's own basics are then reset so that the master's title,
      // level and mute do not serve as its starting values.
      XNode made = *master;
      made.name = elementName;
      made.setAttr(name("Volume"), QStringLiteral("1"));
      made.setAttr(name("Muted"), QStringLiteral("False"));
      made.setAttr(name("Collapsed"), QStringLiteral("False"));
      made.setAttr(name("SendToMaster"), QStringLiteral("False"));
      made.setAttr(name("CustomTitle"), QString());
      at = point < 0 ? static_cast<int>(root.children.size()) : point + 1;
      root.children.insert(root.children.begin() + at, std::move(made));
    }
    // An unused bus without an element still has -1 here and is skipped, leaving the insertion
    // place where it was.
    if (at >= 0) {
      writeBus(root.children[static_cast<std::size_t>(at)], bus, fxOf(busEffectsKey(letter)));
      point = at;
    }
  }
}

}  // namespace brv::zaro
