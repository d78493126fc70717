// The settings rules one by one: what each reads from a zAro value and
// writes back.
#include <functional>

#include "interop/zaro/rules.h"

namespace brv::zaro {
namespace {

// Runs single settings rules from the table, without a whole preset around them. rule() finds one
// by name and throws on an unknown name, so a misspelt name fails the test. imported() applies a
// zAro value to a copy of some settings and returns it, and exported() gives the text for default
// settings after an optional change. Rules that depend on a second setting find it in the map
// built by mapOf(). Many cases start from settings that differ from the defaults, to tell a value
// that was skipped from one that was reset.
const Rule& rule(const char* name) {
  for (const Rule& r : rules())
    if (std::string(r.name) == name) return r;
  throw std::runtime_error(std::string("no rule ") + name);
}

// Stores the name both as the key and inside the setting, so a rule can find a setting by key and
// still read its name.
SettingMap mapOf(std::initializer_list<std::pair<const char*, const char*>> values) {
  SettingMap map;
  for (const auto& [name, value] : values) {
    Setting& s = map[name];
    s.name = name;
    s.value = value;
  }
  return map;
}

// Takes the settings by value, so a base shared by several checks stays unchanged. An empty map
// means that the preset holds no other setting.
AppSettings imported(const char* name, const QString& value, const SettingMap& map = {},
                     AppSettings settings = AppSettings()) {
  rule(name).importer(settings, value, map);
  return settings;
}

// An empty function is allowed and leaves the defaults as they are.
QString exported(const char* name, const std::function<void(AppSettings&)>& change = nullptr) {
  AppSettings settings;
  if (change) change(settings);
  return rule(name).exporter(settings);
}

TEST(ZaroRules, TableOrder) {
  // The size and the sampled positions change when a rule is added, removed or moved, so this test
  // must be changed along with the table.
  ASSERT_EQ(rules().size(), 89u);
  EXPECT_STREQ(rules()[0].name, "OutputSize");
  EXPECT_STREQ(rules()[37].name, "AudioBusSettingsXML");
  EXPECT_STREQ(rules()[40].name, "QuickPlayDuration");
  EXPECT_STREQ(rules()[65].name, "CaptureLowLatency");
  EXPECT_STREQ(rules()[88].name, "ShortcutsXML");
  int merging = 0;
  // Counts the rules that can merge into existing text; for the others mergeExporter is empty.
  for (const Rule& r : rules()) merging += static_cast<bool>(r.mergeExporter);
  EXPECT_EQ(merging, 3);
  std::string dummy = "x";
  EXPECT_FALSE(deviceFromZaro("none", dummy));
  // A device name that is not recognised must leave the output argument untouched.
  EXPECT_EQ(dummy, "x");
}

TEST(ZaroRules, OutputDisplayAndWeb) {
  // One frame rate is spread over two zAro settings, so each rule looks up the other in the map.
  // Without the flag the rate counts as progressive.
  EXPECT_EQ(
      imported("FrameRate", "333667", mapOf({{"FrameRateInterlaced", "False"}})).display.frameRate,
      "NTSC 29.97p");
  EXPECT_EQ(imported("FrameRate", "333667").display.frameRate, "NTSC 29.97p");
  EXPECT_EQ(
      imported("FrameRate", "333667", mapOf({{"FrameRateInterlaced", "True"}})).display.frameRate,
      "NTSC 59.94i");
  EXPECT_EQ(
      imported("FrameRateInterlaced", "True", mapOf({{"FrameRate", "333667"}})).display.frameRate,
      "NTSC 59.94i");
  // The flag alone names no rate, so the default stays.
  EXPECT_EQ(imported("FrameRateInterlaced", "True").display.frameRate,
            AppSettings().display.frameRate);
  const auto rate = [](const char* r) { return [r](AppSettings& s) { s.display.frameRate = r; }; };
  // 59.94i has the same ticks as 29.97p, and only the flag tells them apart. 50p has ticks of its
  // own and needs no flag.
  EXPECT_EQ(exported("FrameRate", rate("NTSC 59.94i")), "333667");
  EXPECT_EQ(exported("FrameRateInterlaced", rate("NTSC 59.94i")), "True");
  EXPECT_EQ(exported("FrameRate", rate("PAL 50p")), "200000");
  EXPECT_EQ(exported("FrameRateInterlaced", rate("PAL 50p")), "False");

  AppSettings folder;
  // Starts from a folder other than the default, to show that a drive letter or a backslash keeps
  // the user's folder and does not reset it.
  folder.recording.folder = "/old";
  for (const char* windows : {"C:\\Rec", "rec\\x", "D:"})
    EXPECT_EQ(imported("StoragePath", windows, {}, folder).recording.folder, "/old") << windows;
  EXPECT_EQ(imported("StoragePath", "", {}, folder).recording.folder, "/old");
  EXPECT_EQ(imported("StoragePath", "/srv/rec", {}, folder).recording.folder, "/srv/rec");
  // A single character is a valid relative folder, so looking for a drive letter must not need a
  // second character.
  EXPECT_EQ(imported("StoragePath", "r", {}, folder).recording.folder, "r");

  EXPECT_EQ(imported("Language", "ru").options.language, "Русский");
  // Codes must match exactly; other case, blanks or unknown codes give English.
  for (const char* code : {"RU", " ru", "de"})
    EXPECT_EQ(imported("Language", code).options.language, "English");
  EXPECT_EQ(exported("Language", [](AppSettings& s) { s.options.language = "Русский"; }), "ru");
  EXPECT_EQ(exported("Language", [](AppSettings& s) { s.options.language = "Deutsch"; }), "en");

  EXPECT_EQ(imported("PreviewColour", "#ff8c00").display.previewColour, "#FF8C00");
  EXPECT_EQ(imported("PreviewColour", "red").display.previewColour, "#FF0000");
  // An unknown name turns white, but the empty value below does not; it gives #006400.
  EXPECT_EQ(imported("ActiveColour", "nocolour").display.outputColour, "#FFFFFF");
  EXPECT_EQ(imported("ActiveColour", "").display.outputColour, "#006400");
  EXPECT_EQ(exported("PreviewColour", [](AppSettings& s) { s.display.previewColour = "#ab12cd"; }),
            "#AB12CD");

  // Numbers outside the known ones give Widescreen, while text that is no number counts as 0 and
  // gives Normal.
  for (auto [text, aspect] : {std::pair{"0", "Normal"},
                              {"2", "Anamorphic"},
                              {"3", "Widescreen"},
                              {"-1", "Widescreen"},
                              {"word", "Normal"}})
    EXPECT_EQ(imported("AspectRatio", text).display.aspect, aspect) << text;
  EXPECT_EQ(exported("AspectRatio"), "1");
  // An aspect that zAro has no number for is written as 1, the same as the default.
  EXPECT_EQ(exported("AspectRatio", [](AppSettings& s) { s.display.aspect = "Odd"; }), "1");

  // Ports outside 1-65535 name no port and are not taken.
  for (auto [text, port] : {std::pair{"8090", 8090},
                            {"80a", 8088},
                            {"", 8088},
                            {"2147483648", 8088},
                            {"0", 8088},
                            {"70000", 8088},
                            {"65535", 65535}})
    EXPECT_EQ(imported("WebServerPort", text).web.port, port) << text;
  // An empty size is taken over as it is and does not fall back to the default.
  EXPECT_EQ(imported("OutputSize", "").display.outputSize, "");
  EXPECT_EQ(exported("OutputSize"), "1920x1080");
  EXPECT_EQ(exported("WebServerLANOnly"), "True");
  EXPECT_FALSE(imported("WebServerLANOnly", " FALSE ").web.lanOnly);
  // "no" is not accepted as a boolean, so the default stays true.
  EXPECT_TRUE(imported("WebServerLANOnly", "no").web.lanOnly);
}

TEST(ZaroRules, AudioAndQuickPlay) {
  EXPECT_EQ(imported("BitRate", "24").audio.bitRate, "24 Bit PCM");
  // Only positive numbers give a bit depth; the rest end at 16 bits.
  for (const char* t : {"0", "-16", "word", ""})
    EXPECT_EQ(imported("BitRate", t).audio.bitRate, "16 Bit PCM") << t;
  EXPECT_EQ(exported("BitRate"), "16");
  // A format name without a number is written as 0.
  EXPECT_EQ(exported("BitRate", [](AppSettings& s) { s.audio.bitRate = "Float"; }), "0");
  EXPECT_EQ(imported("SampleRate", "44100").audio.sampleRate, 44100);
  EXPECT_EQ(imported("SampleRate", "44.1").audio.sampleRate, 48000);
  EXPECT_EQ(exported("DefaultAudioDelay"), "0");
  EXPECT_EQ(imported("DefaultAudioDelay", " 120 ").audio.defaultDelay, 120);
  // The number must fill the whole text apart from blanks around it, so a unit makes it invalid
  // and the default stays.
  EXPECT_EQ(imported("DefaultAudioDelay", "120ms").audio.defaultDelay, 0);
  EXPECT_EQ(exported("ShortcutsVoiceConfidence"), "90");

  // A Windows device name means nothing here, so "Realtek" must keep the local device. "None" and
  // "Enabled" are taken as they are, but only in this exact spelling.
  AppSettings speakers;
  speakers.audioOutputs.master.device = "hw:1";
  for (auto [text, device] : {std::pair{"Default Windows Playback Device", "default"},
                              {"None", "None"},
                              {"Enabled", "Enabled"},
                              {"Realtek", "hw:1"},
                              {"none", "hw:1"},
                              {"", "hw:1"}})
    EXPECT_EQ(imported("AudioRendererMaster", text, {}, speakers).audioOutputs.master.device,
              device)
        << text;
  EXPECT_EQ(exported("AudioRendererMaster"), "Default Windows Playback Device");
  EXPECT_EQ(exported("AudioRendererMaster",
                     [](AppSettings& s) { s.audioOutputs.master.device = "hw:2"; }),
            "hw:2");

  // The index counts channel pairs from 0: index 1 starts at 2 * 1 + 1 = 3.
  EXPECT_EQ(imported("AudioChannelHeadphones", "1").audioOutputs.headphones.channels, "3 + 4");
  EXPECT_EQ(imported("AudioChannelHeadphones", "word").audioOutputs.headphones.channels, "1 + 2");
  // 2 * 2147483647 + 1 = 4294967295 does not fit in 32 bits, so the sum must be done in a wider
  // type.
  EXPECT_EQ(imported("AudioChannelHeadphones", "2147483647").audioOutputs.headphones.channels,
            "4294967295 + 4294967296");  // no overflow
  // The way back rounds down to a whole pair, so "4 + 5" gives (4 - 1) / 2 = 1. Text without a
  // number gives 0.
  for (auto [channels, index] :
       {std::pair{"3 + 4", "1"}, {"1 + 2", "0"}, {"4 + 5", "1"}, {"", "0"}})
    EXPECT_EQ(exported("AudioChannelHeadphones",
                       [c = channels](AppSettings& s) { s.audioOutputs.headphones.channels = c; }),
              index);

  const QString buses = exported("AudioBusSettingsXML");
  XNode run;
  // The value is a run of sibling elements without a root, which parseFlat gathers as children of
  // one node.
  ASSERT_TRUE(parseFlat(buses, run));
  ASSERT_EQ(run.children.size(), 27u);
  EXPECT_EQ(run.children[0].name, "ChannelCount0");
  EXPECT_EQ(run.childText("Renderer1"), "Default Windows Playback Device");
  EXPECT_EQ(run.childText("Renderer8"), "None");
  EXPECT_EQ(run.childText("Channel5"), "0");

  const SettingMap withBus = mapOf({{"AudioRendererMaster", "None"}});
  AppSettings s = imported("AudioRendererMaster", "None");
  // Both settings name the master device, and the one in the bus XML wins.
  s = imported("AudioBusSettingsXML", "<Renderer0>Default Windows Playback Device</Renderer0>",
               withBus, s);
  EXPECT_EQ(s.audioOutputs.master.device, "default");
  // Renderer2 and Channel2 belong to bus A. The channel count has no field to go to and is
  // ignored.
  AppSettings busA =
      imported("AudioBusSettingsXML",
               "<Renderer2>Default Windows Playback "
               "Device</Renderer2><Channel2>1</Channel2><ChannelCount4>9</ChannelCount4>");
  EXPECT_EQ(busA.audioOutputs.buses.A.device, "default");
  EXPECT_EQ(busA.audioOutputs.buses.A.channels, "3 + 4");
  // Puts bus A back to its default, so that comparing the whole settings shows nothing else was
  // changed.
  busA.audioOutputs.buses.A = AppSettings().audioOutputs.buses.A;
  EXPECT_EQ(busA, AppSettings());
  // Broken XML changes nothing.
  EXPECT_EQ(imported("AudioBusSettingsXML", "<Renderer2>"), AppSettings());

  const auto& merge = rule("AudioBusSettingsXML").mergeExporter;
  // The merge works on the old text: changed values are replaced in place, the foreign element
  // stays where it was, and missing elements follow at the end.
  const QString merged = merge(AppSettings(),
                               "<Renderer0>Realtek</Renderer0><Mine/><Renderer1>Default Windows "
                               "Playback Device</Renderer1>");
  EXPECT_TRUE(merged.startsWith(
      "<Renderer0>Default Windows Playback Device</Renderer0><Mine></Mine>"
      "<Renderer1>Default Windows Playback Device</Renderer1><ChannelCount0>2</ChannelCount0>"))
      << merged.toStdString();
  // Not every missing element is added: Channel3 stays out although ChannelCount3 comes in.
  EXPECT_FALSE(merged.contains("<Channel3>"));
  EXPECT_TRUE(merged.contains("<ChannelCount3>2</ChannelCount3>"));

  EXPECT_EQ(imported("QuickPlayTransition", "100").options.quickPlayTransition, "Cut");
  EXPECT_EQ(imported("QuickPlayTransition", "9").options.quickPlayTransition, "Fade");
  // Starts from Cut to show that text that is no number sets Fade and does not simply leave the
  // old value.
  AppSettings cut;
  cut.options.quickPlayTransition = "Cut";
  EXPECT_EQ(imported("QuickPlayTransition", "word", {}, cut).options.quickPlayTransition, "Fade");
  EXPECT_EQ(exported("QuickPlayTransition",
                     [](AppSettings& x) { x.options.quickPlayTransition = "Cut"; }),
            "100");
  EXPECT_EQ(exported("QuickPlayTransition",
                     [](AppSettings& x) { x.options.quickPlayTransition = "Nope"; }),
            "0");
}

TEST(ZaroRules, InterfaceOptions) {
  EXPECT_TRUE(imported("ShowTBar", " TRUE ").options.transitionDisplay.tbar);
  EXPECT_FALSE(imported("ShowTBar", "0").options.transitionDisplay.tbar);
  // These words are not booleans here, so the default true stays; "0" above does count as false.
  for (const char* t : {"yes", "on", ""})
    EXPECT_TRUE(imported("ShowTBar", t).options.transitionDisplay.tbar) << t;
  EXPECT_EQ(exported("ShowTBar"), "True");
  EXPECT_EQ(exported("ShowQuickPlay",
                     [](AppSettings& s) { s.options.transitionDisplay.quickPlay = false; }),
            "False");
  EXPECT_EQ(imported("QuickPlayDuration", "750").options.quickPlayDuration, 750);
  // The unit makes the text invalid, so the default of 500 stays and 750 is not picked out of it.
  EXPECT_EQ(imported("QuickPlayDuration", "750ms").options.quickPlayDuration, 500);
  EXPECT_EQ(exported("QuickPlayDuration"), "500");
  EXPECT_EQ(exported("FTBDuration"), "500");
  EXPECT_EQ(exported("QuickPlayDuration",
                     [](AppSettings& s) { s.options.quickPlayDuration = 1234.5678; }),
            "1234.568");
  // One zAro switch for recordings sets the application's confirmation for outputs.
  EXPECT_FALSE(imported("RecordingConfirm", "False").options.confirmOutputs);
  EXPECT_TRUE(imported("InputCloseConfirm", "True").options.confirmInputClose);
}

TEST(ZaroRules, PerformanceDecodersAlertsShortcuts) {
  EXPECT_EQ(imported("ProcessPriority", "128").performance.priority, "High");
  // The text is compared exactly, so a blank, a hexadecimal form or the application's own name
  // "High" all give Normal.
  for (const char* t : {" 128", "0x80", "normal", "High"})
    EXPECT_EQ(imported("ProcessPriority", t).performance.priority, "Normal") << t;
  EXPECT_EQ(exported("ProcessPriority", [](AppSettings& s) { s.performance.priority = "High"; }),
            "128");
  EXPECT_EQ(exported("ProcessPriority", [](AppSettings& s) { s.performance.priority = ""; }), "32");
  EXPECT_EQ(imported("PreviewSkip", "3").performance.previewSkip, 3);
  // The last value is one more than a signed 32-bit number can hold and is refused like the
  // others, so the default of 10 stays.
  for (const char* t : {"3.5", "word", "", "2147483648"})
    EXPECT_EQ(imported("RecordingMemoryBuffer", t).recording.memoryBuffer, 10) << t;
  // The decoder name is kept with its blanks, because it is free text and not a known value.
  EXPECT_EQ(imported("MpegVideoDecoder", " any text ").decoders.mpeg2, " any text ");

  const QString types = exported("FFMpegExtensions");
  EXPECT_EQ(types.split('\n').size(), 10);
  EXPECT_TRUE(types.startsWith("*.mov\n") && types.endsWith("\n*.mkv"));
  EXPECT_EQ(imported("FFMpegExtensions", types).decoders.ffmpegTypes,
            AppSettings().decoders.ffmpegTypes);
  // An empty list keeps the default file types, while an empty list of blocked filters below
  // clears the old entries.
  EXPECT_EQ(imported("FFMpegExtensions", "").decoders.ffmpegTypes,
            AppSettings().decoders.ffmpegTypes);
  AppSettings blocked;
  blocked.decoders.blocked = {"old"};
  // The new list replaces the old one, and the empty line between the names gives no entry.
  EXPECT_EQ(imported("BlockedFilters", "a\n\nb", {}, blocked).decoders.blocked,
            (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(imported("BlockedFilters", "", {}, blocked).decoders.blocked.empty());

  EXPECT_EQ(exported("MultiViewLayout"), "0");
  // The layout applies to a view that already exists; with none, no view is created.
  EXPECT_TRUE(imported("MultiViewLayout", "3").outputs.multiView.empty());
  AppSettings views;
  views.outputs.multiView.resize(2);
  views.outputs.multiView[0].preset = 5;
  views.outputs.multiView[1].preset = 6;
  // Only the first view takes the value, and text that is no number counts as 0.
  const AppSettings word = imported("MultiViewLayout", "word", {}, views);
  EXPECT_EQ(word.outputs.multiView[0].preset, 0);
  EXPECT_EQ(word.outputs.multiView[1].preset, 6);

  AppSettings alerts;
  // All three alerts start switched on, so that elements missing from the XML are seen to switch
  // them off.
  alerts.alerts.volume = alerts.alerts.ftb = alerts.alerts.noRecording = true;
  const AppSettings half = imported("AlertsXML", "<VolumeLevel>0.5</VolumeLevel>", {}, alerts);
  // 20 * log10(0.5) is -6.0206, rounded to two decimals.
  EXPECT_DOUBLE_EQ(half.alerts.volumeDb, -6.02);
  EXPECT_DOUBLE_EQ(half.alerts.volumeSeconds, 5);
  EXPECT_FALSE(half.alerts.volume || half.alerts.ftb || half.alerts.noRecording);
  EXPECT_DOUBLE_EQ(imported("AlertsXML", "<VolumeLevel>1</VolumeLevel>").alerts.volumeDb, 0);
  // Silence has no finite level in dB, so it is stored as -100.
  EXPECT_DOUBLE_EQ(imported("AlertsXML", "<VolumeLevel>0</VolumeLevel>").alerts.volumeDb, -100);
  EXPECT_EQ(imported("AlertsXML", "<VolumeLevel>", {}, alerts), alerts);
  // The flags are written as 0 and 1 here, not as the True and False of the plain switches. The
  // default level of 0.1 is -20 dB.
  EXPECT_EQ(exported("AlertsXML"),
            "<VolumeEnabled>0</VolumeEnabled><VolumeLevel>0.1</VolumeLevel><VolumeSeconds>5</"
            "VolumeSeconds>"
            "<FTBEnabled>0</FTBEnabled><RecordingEnabled>0</RecordingEnabled>");
  EXPECT_TRUE(exported("AlertsXML", [](AppSettings& s) {
                s.alerts.volumeDb = -120;
              }).contains("<VolumeLevel>0</VolumeLevel>"));
  const auto& mergeAlerts = rule("AlertsXML").mergeExporter;
  AppSettings six;
  // -6.02 dB is 0.50003 as an amplitude, which counts as unchanged, so the merge keeps the text
  // 0.5.
  six.alerts.volumeDb = -6.02;
  EXPECT_EQ(mergeAlerts(six, "<VolumeLevel>0.5</VolumeLevel><Own/>"),
            "<VolumeLevel>0.5</VolumeLevel><Own></Own><VolumeEnabled>0</"
            "VolumeEnabled><VolumeSeconds>5</VolumeSeconds>"
            "<FTBEnabled>0</FTBEnabled><RecordingEnabled>0</RecordingEnabled>");
  // A level that the old text lacks is not added while the settings hold the defaults.
  EXPECT_FALSE(
      mergeAlerts(AppSettings(), "<VolumeEnabled>0</VolumeEnabled>").contains("VolumeLevel"));

  const QString none = exported("ShortcutsXML");
  EXPECT_EQ(none,
            "<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<ArrayOfShortcut "
            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" />");
  // A local shortcut is not written to zAro, so only one of the two appears in the export.
  AppSettings mixed;
  Shortcut local;
  local.key = "L";
  local.local = true;
  Shortcut own;
  own.key = "N";
  mixed.shortcuts = {local, own};
  EXPECT_EQ(rule("ShortcutsXML").exporter(mixed).count("<Shortcut>"), 1);
  // An empty array is a valid value and removes the shared shortcuts. The local one stays, as the
  // preset never held it.
  const AppSettings emptied = imported("ShortcutsXML", none, {}, mixed);
  ASSERT_EQ(emptied.shortcuts.size(), 1u);
  EXPECT_EQ(emptied.shortcuts[0].key, "L");
  const QString two =
      "<ArrayOfShortcut><Shortcut><Key>A</Key></Shortcut><Shortcut><Key>B</Key></Shortcut></"
      "ArrayOfShortcut>";
  const AppSettings ab = imported("ShortcutsXML", two, {}, mixed);
  ASSERT_EQ(ab.shortcuts.size(), 3u);
  // Imported shortcuts come first in their own order, followed by the local ones that were kept.
  EXPECT_EQ(ab.shortcuts[0].key + ab.shortcuts[1].key + ab.shortcuts[2].key, "ABL");
  // Blank or broken text is not an empty array: it removes nothing.
  EXPECT_EQ(imported("ShortcutsXML", "  ", {}, mixed), mixed);
  EXPECT_EQ(imported("ShortcutsXML", "<Array", {}, mixed), mixed);
}

}  // namespace
}  // namespace brv::zaro
