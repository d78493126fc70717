// Rules for the audio mixer, its outputs and the Quick Play transition.
#include <climits>

#include "interop/zaro/effects.h"
#include "interop/zaro/rule_kit.h"
#include "interop/zaro/xml_tree.h"

namespace brv::zaro {

namespace {

using namespace kit;

// Outputs by zAro's index: the master, the headphones, buses A to G.
AudioOut& output(AppSettings& s, int i) {
  auto& o = s.audioOutputs;
  // The position in this list is the index used in the names within the bus text: 0 is the master,
  // 1 the headphones, 4 bus C. Changing the order would attach stored values to other outputs.
  AudioOut* list[] = {&o.master,  &o.headphones, &o.buses.A, &o.buses.B, &o.buses.C,
                      &o.buses.D, &o.buses.E,    &o.buses.F, &o.buses.G};
  // The index is not checked, so callers must pass 0 to 8, as the loops up to kOutputs do.
  return *list[i];
}

// The cast selects the other overload, so the list exists once; without it this function would
// call itself without end. The result is const again, so callers cannot write through it.
const AudioOut& output(const AppSettings& s, int i) {
  return output(const_cast<AppSettings&>(s), i);
}

// Must equal the length of the list in output(), because the loops below use it as their bound.
constexpr int kOutputs = 9;

// Builds a numbered element name: "Channel" and 3 give "Channel3".
QString n(const char* stem, int i) { return QString::fromLatin1(stem) + QString::number(i); }

// The settings hold a phrase and the file a bare number: "16 Bit PCM" goes out as "16", and "24"
// comes in as "24 Bit PCM".
Rule bitRateRule() {
  return {"BitRate",
          [](const AppSettings& s) { return QString::number(leadingNumber(s.audio.bitRate)); },
          [](AppSettings& s, const QString& text, const SettingMap&) {
            bool ok = false;
            const long long bits = text.toLongLong(&ok);
            // Zero, negative numbers, numbers beyond an int and text that is no number leave the
            // present bit rate in place.
            if (ok && bits >= 1 && bits <= INT_MAX)
              s.audio.bitRate = text.toStdString() + " Bit PCM";
          },
          {}};
}

// Works on any field that holds a device name; the field function picks which output it belongs
// to.
template <class Field>
Rule rendererRule(const char* name, Field field) {
  return {name,
          [field](const AppSettings& s) { return rendererFromDevice(fieldOf(field, s)); },
          [field](AppSettings& s, const QString& text, const SettingMap&) {
            // The result is ignored on purpose of the rule: text outside the three known words
            // leaves the device as it is.
            deviceFromZaro(text, field(s));
          },
          {}};
}

// Converts between a pair and its index: "5 + 6" goes out as "2", and "2" comes back as "5 + 6".
// Unlike the device rule, import always sets the field, so text that is no number gives "1 + 2".
template <class Field>
Rule channelRule(const char* name, Field field) {
  return {name,
          [field](const AppSettings& s) {
            return QString::number(indexFromChannels(fieldOf(field, s)));
          },
          [field](AppSettings& s, const QString& text, const SettingMap&) {
            field(s) = channelsFromIndex(text);
          },
          {}};
}

// Writes the text from nothing, with three numbered elements for each output. mergeBuses is the
// variant that starts from a value the file already holds.
QString exportBuses(const AppSettings& s) {
  XNode run;
  for (int i = 0; i < kOutputs; ++i) {
    const AudioOut& out = output(s, i);
    run.setChildText(n("ChannelCount", i), QStringLiteral("2"));
    run.setChildText(n("Channel", i), QString::number(indexFromChannels(out.channels)));
    run.setChildText(n("Renderer", i), rendererFromDevice(out.device));
  }
  return writeFlat(run);
}

void importBuses(AppSettings& s, const QString& text, const SettingMap&) {
  XNode run;
  // Text that cannot be parsed changes no output at all.
  if (!parseFlat(text, run)) return;
  for (int i = 0; i < kOutputs; ++i) {
    AudioOut& out = output(s, i);
    // An output whose element is absent keeps its value. When the element is there, an unknown
    // device name still leaves the device alone, but an unreadable channel index sets "1 + 2".
    if (const XNode* r = run.child(n("Renderer", i))) deviceFromZaro(r->text, out.device);
    if (const XNode* c = run.child(n("Channel", i))) out.channels = channelsFromIndex(c->text);
  }
}

// Starts from the stored text and replaces only what disagrees with the settings, so elements this
// code does not know stay in the result.
QString mergeBuses(const AppSettings& s, const QString& existing) {
  XNode run;
  // Starts again from an empty node, so nothing a failed parse may have put into it reaches the
  // output.
  if (!parseFlat(existing, run)) run = XNode();
  for (int i = 0; i < kOutputs; ++i) {
    const AudioOut& out = output(s, i);
    const QString renderer = n("Renderer", i);
    std::string device = out.device;
    const XNode* r = run.child(renderer);
    // The stored renderer stays only if it is one of the three known words and stands for the
    // device held now. In other cases, an absent element among them, it is written anew.
    if (!(r && deviceFromZaro(r->text, device) && device == out.device))
      run.setChildText(renderer, rendererFromDevice(out.device));
    const QString channel = n("Channel", i);
    // The comparison is made on the pair, not on the stored digits, so "01" is kept as it is when
    // the output is on "3 + 4".
    if (channelsFromIndex(run.childText(channel)) != out.channels)
      run.setChildText(channel, QString::number(indexFromChannels(out.channels)));
    // The settings hold no channel count, so a stored one is kept whatever it says, and 2 is
    // filled in only where it is absent.
    if (!run.child(n("ChannelCount", i)))
      run.setChildText(n("ChannelCount", i), QStringLiteral("2"));
  }
  // Runs after the loop so that it reaches both kept and added elements, but only the direct
  // children of the root.
  for (XNode& c : run.children) c.selfClosing = false;
  return writeFlat(run);
}

Rule quickPlayRule() {
  return {"QuickPlayTransition",
          [](const AppSettings& s) {
            return QString::number(effectCode(s.options.quickPlayTransition));
          },
          [](AppSettings& s, const QString& text, const SettingMap&) {
            bool ok = false;
            int code = text.toInt(&ok);
            // Text that is no number is treated as code 0 and then looked up like any other code.
            if (!ok) code = 0;
            const std::string name = effectName(code);
            // A code without a name keeps the present transition.
            if (!name.empty()) s.options.quickPlayTransition = name;
          },
          {}};
}

}  // namespace

// The bus text also holds the master and the headphones. Its rule comes after their own device and
// channel rules, so when the table is walked in order the bus text has the last word on import.
std::vector<Rule> audioRules() {
  return {
      switchRule("AutoAudioMixing", BRV_FIELD(audio.autoMix)),
      switchRule("MasterAudioMeter", BRV_FIELD(audio.showMasterMeter)),
      switchRule("InputAudioMeter", BRV_FIELD(audio.showMeterNextToInputs)),
      switchRule("FTBAudio", BRV_FIELD(audio.ftbIncludesAudio)),
      numberRule("DefaultAudioDelay", BRV_FIELD(audio.defaultDelay)),
      wholeRule("SampleRate", BRV_FIELD(audio.sampleRate)),
      bitRateRule(),
      textRule("AudioSourceFormat", BRV_FIELD(audio.format)),
      switchRule("SoloPFLMode", BRV_FIELD(audio.soloPfl)),
      switchRule("MetersPreFader", BRV_FIELD(audio.metersPreFader)),
      switchRule("NotificationSounds", BRV_FIELD(audio.notificationSounds)),
      switchRule("AudioMixerFollowsCategories", BRV_FIELD(audio.hideMixersByCategory)),
      switchRule("ShortcutsVoiceEnabled", BRV_FIELD(audio.voice.enabled)),
      numberRule("ShortcutsVoiceConfidence", BRV_FIELD(audio.voice.confidence)),
      rendererRule("AudioRendererMaster", BRV_FIELD(audioOutputs.master.device)),
      rendererRule("AudioRendererHeadphones", BRV_FIELD(audioOutputs.headphones.device)),
      channelRule("AudioChannelMaster", BRV_FIELD(audioOutputs.master.channels)),
      channelRule("AudioChannelHeadphones", BRV_FIELD(audioOutputs.headphones.channels)),
      {"AudioBusSettingsXML", &exportBuses, &importBuses, &mergeBuses},
      textRule("DefaultAudioBus", BRV_FIELD(audioOutputs.defaultBus)),
      quickPlayRule(),
  };
}

}  // namespace brv::zaro
