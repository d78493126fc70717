/*
 * Checks how AppSettings is written to JSON and read back. toJson() and readFresh() wrap the
 * writer and the reader, and the results are compared with literal values, with golden files or
 * with the filled record from populated(). The reader merges a document into the record it is
 * given, so a test's starting record matters as much as its document. Golden comparisons pass
 * through withFrameRate(), which evens out the one default that varies between machines.
 */
#include "state/app_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace brv {
namespace {

json toJson(const AppSettings& s) {
  json j;
  to_json(j, s);
  return j;
}

}  // namespace

// Failure messages show records as their documents.
void PrintTo(const AppSettings& s, std::ostream* os) {
  // This overload has to stand in brv itself, beside AppSettings. GoogleTest finds it by
  // argument-dependent lookup, which does not look into an unnamed namespace, so that namespace is
  // closed before it and opened again after it.
  json j;
  to_json(j, s);
  *os << dumpJson(j, -1);
}

namespace {

// from_json() leaves members alone that the document lacks. Starting from a new record therefore
// makes each of them show its default.
AppSettings readFresh(const json& j) {
  AppSettings s;
  from_json(j, s);
  return s;
}

AppSettings readFresh(const char* text) { return readFresh(json::parse(text)); }

// The frame rates of a default record depend on the machine's region. Golden
// files hold "PAL 50p" there; `rate` replaces it before comparing.
json withFrameRate(json doc, const std::string& rate) {
  // The key is replaced only where it already exists. Plain indexing would add it, and a record
  // written without its frame rate would then match the golden file.
  const auto set = [&](json& record) {
    if (record.is_object() && record.contains("frameRate")) record["frameRate"] = rate;
  };
  if (doc.contains("display")) set(doc["display"]);
  for (const char* list : {"/external/outputs", "/recording/recorders"}) {
    const json::json_pointer p(list);
    // The test for the path comes first because indexing a non-const document by pointer creates
    // what is missing, which would add empty sections to the comparison.
    if (doc.contains(p))
      for (json& record : doc[p]) set(record);
  }
  return doc;
}

// Line `n` (from 1) of a text, or "" past its end.
std::string lineOf(const std::string& text, int n) {
  // For "a\nb" and n = 2, the search finds the break at 1, start becomes 2 and "b" is returned.
  // The last line has no break after it; the huge count that results is cut to the end of the text
  // by substr().
  size_t start = 0;
  for (int i = 1; i < n && start != std::string::npos; ++i) {
    start = text.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos || start >= text.size()) return {};
  return text.substr(start, text.find('\n', start) - start);
}

// Compares a written document with a golden file of the data folder (indent
// 2, as the settings file). On a mismatch the produced text is left in the
// build folder under the same name, to be checked by eye and copied over the
// golden file.
void expectGolden(const json& produced, const char* name) {
  const QByteArray goldenText = test::readFile(test::dataPath(name));
  // The assertion leaves only this function, not the calling test. An empty golden file counts as
  // missing.
  ASSERT_FALSE(goldenText.isEmpty()) << "missing golden file " << name;
  // The golden text is parsed and dumped again with the same indent as the produced one, so the
  // file's own spacing has no effect on the comparison.
  const std::string expected =
      dumpJson(withFrameRate(json::parse(goldenText.toStdString()), defaultFrameRate()), 2);
  const std::string actual = dumpJson(produced, 2);
  if (expected == actual) return;
  const QString out = QString(BRV_BINARY_DIR) + "/" + name;
  // The rate is turned back to "PAL 50p" here, the reverse of what was done to the golden text, so
  // the stored file does not carry this machine's region when it is copied over.
  test::writeFile(out, QByteArray::fromStdString(dumpJson(withFrameRate(produced, "PAL 50p"), 2)));
  // The early return above matters to this loop: for equal texts both sides would become "" past
  // the end and it would never stop.
  int line = 1;
  while (lineOf(expected, line) == lineOf(actual, line)) ++line;
  ADD_FAILURE() << name << " differs at line " << line
                << ":\n  golden:   " << lineOf(expected, line)
                << "\n  produced: " << lineOf(actual, line) << "\nproduced text written to "
                << out.toStdString();
}

// A record that differs from the defaults in every section, with every
// optional set and every list holding elements.
AppSettings populated() {
  // Several tests call this more than once and expect equal records, so it must not depend on
  // time, machine or earlier calls. A new setting is covered by the round trip only once it gets a
  // non-default value here.
  AppSettings s;
  s.display.theme = "Light";
  s.display.frameRate = "NTSC 59.94i";
  s.display.fullscreen.resize(2);
  s.display.fullscreen[1].display = "None";
  s.display.fullscreen[1].overlays = {true, false, true};
  s.display.fullscreen[1].limitedRange = true;
  // Eight slots instead of the default four show that the count comes from the document. Slots 2
  // and 3 hold the changes; the secrets test looks up the passphrase at index 2, so it has to stay
  // there.
  s.outputs.slots.resize(8);
  s.outputs.slots[2].srtSettings.passphrase = "open sesame";
  s.outputs.slots[2].srtSettings.latency = 120;
  // Twenty flags, against sixteen in a default slot, so a reader that forced a fixed length would
  // fail the round trip.
  s.outputs.slots[3].overlays.assign(20, false);
  s.outputs.multiView.resize(2);
  s.outputs.multiView[1].slots = {{"Camera", "Cam 1"}, {"None", ""}};
  s.outputs.audioOmt = true;
  // Text outside ASCII, here and in the recording folder, has to survive the way through dumped
  // and parsed text.
  s.options.language = "Русский";
  s.options.quickPlayDuration = 250.5;
  s.options.transitionDisplay.position = "Bottom Left";
  s.options.photosSlides = {"Wipe", 750};
  s.performance.clockAdjustment = -12.25;
  s.performance.priority = "High";
  s.decoders.blocked = {"Filter A", "Filter B"};
  s.decoders.deintRev = 1;
  s.recording.folder = "/Users/op/Ünïcode";
  s.recording.recorders.resize(3);
  s.recording.recorders[0].enabled = true;
  s.recording.recorders[2].wmvFps = 25;
  s.external.outputs.resize(6);
  s.external.outputs[0].videoStreaming = true;
  s.external.audioRev = 1;
  s.audio.voice.confidence = 75.5;
  s.audio.gapHandling = "Resample";
  s.audioOutputs.buses.D.device = "Enabled";
  s.audioOutputs.buses.G.virtualDevice = true;
  s.audioOutputs.headphones.channels = "3 + 4";
  s.web.password = "pw";
  s.web.callToken = "token";
  s.web.allowWithoutLogin = {"tally", "titles"};
  s.tally.arduino = {{1, 2, 3}, {4, 5, 6}};
  Shortcut full;
  full.key = "F1";
  full.modifiers = {"Shift", "Command"};
  full.colour = "#112233";
  // An empty image and button 0 are present values. A writer that tested the content instead of
  // the presence would drop them, and the record read back would differ.
  full.image = "";
  full.button = 0;
  full.fn = "Cut";
  full.midi = ShortcutMidi{2, 36, "CC"};
  full.extraKeys = {"F2"};
  full.mix = 3;
  // The second shortcut has no optional set, so one document covers both presence and absence.
  s.shortcuts = {full, Shortcut{}};
  s.activators.resize(1);
  s.activators[0].value = 0.5;
  s.scripts = {{"id1", "Intro", "// js\nrun();", true}};
  s.alerts.volumeDb = -12.5;
  StreamingProfile profile;
  profile.name = "Church";
  profile.destinations.resize(2);
  profile.destinations[0].key = "stream-key";
  profile.destinations[1].password = "secret";
  // The full address and its masked form are separate members, and both have to come back
  // unchanged.
  profile.destinations[0].urlSecret = "srt://h:9000?passphrase=phrase";
  profile.destinations[0].url = "srt://h:9000?passphrase=***";
  profile.qualities.resize(1);
  profile.qualities[0].videoKbps = 6000;
  s.streaming.profiles = {profile, StreamingProfile{}};
  s.streaming.selectedProfile = 1;
  s.ziredAvazoz.selected = {"k1", "k2"};
  s.ffmpegPath = "/usr/bin/ffmpeg";
  // The negative y and the false flag both differ from the defaults used when a window is read, so
  // a member lost on the way would show.
  s.window = WindowGeometry{10, -20, 1600, 900, false};
  s.recentPresets = {"/a.brvp", "/b.brvp"};
  s.showAdvanced = true;
  s.vst.folders = {"/Library/Audio/Plug-Ins/VST3"};
  // Braces holding pairs that start with a string become JSON objects, so this is an object with
  // the keys "browser" and "scoreboard", the first holding an object and the second the array [1,
  // 2].
  s.ext = {{"browser", {{"proxy", "host:8080"}}}, {"scoreboard", json::array({1, 2})}};
  return s;
}

// The whole document is compared, so a changed default, a renamed key or an added member each fail
// here until the golden file is updated.
TEST(AppSettingsDefaults, DefaultRecordMatchesGoldenDocument) {
  expectGolden(toJson(AppSettings{}), "settings_defaults.json");
}

// Every list element read from an empty object (or a non-object) takes the
// element defaults; the window and the MIDI binding take their reading
// defaults.
TEST(AppSettingsDefaults, ListElementsReadFromEmptyObjectsMatchGoldenDocument) {
  // The null slot and the 5 among the external outputs are the non-object elements. Each list here
  // replaces its default, so the four default slots shrink to one.
  const AppSettings s = readFresh(R"({
    "display": {"fullscreen": [{}]},
    "outputs": {"slots": [null], "multiView": [{"slots": [{}]}]},
    "recording": {"recorders": [{}]},
    "external": {"outputs": [5]},
    "tally": {"arduino": [{}]},
    "shortcuts": [{"midi": {}}],
    "activators": [{}],
    "scripts": [{}],
    "streaming": {"profiles": [{"qualities": [{}]}]},
    "window": {}
  })");
  expectGolden(toJson(s), "settings_elements.json");
}

TEST(AppSettingsDefaults, ConstructorsGiveTheDocumentedCounts) {
  const AppSettings s;
  EXPECT_EQ(s.outputs.slots.size(), 4u);
  EXPECT_EQ(s.external.outputs.size(), 4u);
  EXPECT_EQ(s.outputs.slots[0].overlays, std::vector<bool>(16, true));
  EXPECT_TRUE(s.display.fullscreen.empty());
  EXPECT_TRUE(s.recording.recorders.empty());
  EXPECT_FALSE(s.window.has_value());
  // A default-built json value is null, so this holds only because the record sets the empty
  // object itself.
  EXPECT_EQ(s.ext, json::object());
  EXPECT_EQ(s.display.frameRate, defaultFrameRate());
  EXPECT_EQ(RecorderSettings{}.frameRate, defaultFrameRate());
  EXPECT_EQ(s.external.outputs[3].frameRate, defaultFrameRate());
  EXPECT_EQ(s.web.callServer, kDefaultCallServer);
}

TEST(AppSettingsRoundTrip, WriteThenReadGivesAnEqualRecord) {
  // The two records are the extremes: nothing set beyond the defaults, and every section changed.
  for (const AppSettings& original : {AppSettings{}, populated()}) {
    const json doc = toJson(original);
    // Through text as well, as the settings file does.
    const json reparsed = json::parse(dumpJson(doc, 2));
    EXPECT_EQ(readFresh(reparsed), original);
    // Reading the same document twice gives the same record: lists are
    // replaced, never appended to.
    AppSettings twice = readFresh(reparsed);
    from_json(reparsed, twice);
    EXPECT_EQ(twice, original);
  }
}

TEST(AppSettingsRoundTrip, ImportOverExistingValuesKeepsWhatTheDocumentLacks) {
  AppSettings s = populated();
  // Merging goes member by member, not section by section: "web" names only the port, so the
  // password and the call token set by populated() must remain.
  from_json(json::parse(R"({"web": {"port": 9000}, "display": {"theme": "Dark"}})"), s);
  AppSettings expected = populated();
  expected.web.port = 9000;
  expected.display.theme = "Dark";
  // An optional follows its key: absent in the document, absent after it.
  expected.window.reset();
  EXPECT_EQ(s, expected);
}

TEST(AppSettingsReader, NonObjectDocumentsLeaveTheRecordUnchanged) {
  for (const char* text : {"null", "5", "\"settings\"", "[]", "[{}]", "true"}) {
    AppSettings s = populated();
    from_json(json::parse(text), s);
    EXPECT_EQ(s, populated()) << text;
  }
  // An empty object does count as a document, and over a filled record it would clear the window.
  // Read into a default record, which has no window, it changes nothing.
  EXPECT_EQ(readFresh("{}"), AppSettings{});
}

TEST(AppSettingsReader, SectionsAreVisitedInTheDocumentedOrder) {
  std::vector<std::string> keys;
  AppSettings s;
  // The visitor takes its second argument as auto& because the sections have different types:
  // records, lists, text, a flag and an optional.
  forEachSettingsSection(s, [&](const char* key, auto&) { keys.emplace_back(key); });
  const std::vector<std::string> expected = {
      "display",    "outputs",       "options",      "performance", "decoders",    "recording",
      "external",   "audio",         "audioOutputs", "web",         "tally",       "shortcuts",
      "activators", "scripts",       "alerts",       "streaming",   "ziredAvazoz", "ffmpegPath",
      "window",     "recentPresets", "showAdvanced", "vst",         "ext"};
  EXPECT_EQ(keys, expected);

  // The writer writes exactly these keys, "window" only when present.
  std::vector<std::string> written;
  const json doc = toJson(populated());
  for (const auto& [key, value] : doc.items()) written.push_back(key);
  // The JSON object hands out its keys in alphabetical order, not in the order written, so the
  // expected list is sorted before the comparison.
  std::vector<std::string> sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(written, sorted);
  EXPECT_FALSE(toJson(AppSettings{}).contains("window"));
}

// One lenient-reading case: a document read into a default record, and the
// check of the result.
struct ReadCase {
  // Names the case in failure messages through SCOPED_TRACE, since all cases run within one test.
  const char* name;
  const char* document;
  // A std::function rather than a plain function pointer, because some checks capture the default
  // record to compare against.
  std::function<void(const AppSettings&)> check;
};

TEST(AppSettingsReader, ReadsLenientlyMemberByMember) {
  // The checks capture this record by reference, so it has to outlive the list of cases.
  const AppSettings d;
  const std::vector<ReadCase> cases = {
      {"flag given text, number or null stays false",
       R"({"showAdvanced": "yes", "options": {"startSrt": 1, "netMonitor": null}})",
       [](const AppSettings& s) {
         // Only a JSON boolean sets a flag; neither "yes" nor 1 is taken as true.
         EXPECT_FALSE(s.showAdvanced);
         EXPECT_FALSE(s.options.startSrt);
         EXPECT_FALSE(s.options.netMonitor);
       }},
      {"section given a number keeps all its defaults", R"({"display": 5, "recording": 5})",
       [&](const AppSettings& s) {
         EXPECT_EQ(s.display, d.display);
         EXPECT_EQ(s.recording, d.recording);
       }},
      {"whole numbers truncate fractions and take booleans",
       R"({"options": {"netMonitorMinutes": 2.9}, "web": {"port": 8088.9, "tcpPort": true},
           "recording": {"memoryBuffer": -2.9}})",
       [](const AppSettings& s) {
         // Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2, not -3. A boolean
         // counts as a number here: true gives port 1.
         EXPECT_EQ(s.options.netMonitorMinutes, 2);
         EXPECT_EQ(s.web.port, 8088);
         EXPECT_EQ(s.web.tcpPort, 1);
         EXPECT_EQ(s.recording.memoryBuffer, -2);
       }},
      {"numbers take integers but not booleans or text",
       R"({"options": {"quickPlayDuration": 750, "ftbDuration": true},
           "performance": {"clockAdjustment": "3"}, "alerts": {"volumeDb": -12.5}})",
       [](const AppSettings& s) {
         // Members with fractions are stricter than whole numbers: true is refused and the 500
         // stays, and the text "3" is not converted.
         EXPECT_EQ(s.options.quickPlayDuration, 750.0);
         EXPECT_EQ(s.options.ftbDuration, 500.0);
         EXPECT_EQ(s.performance.clockAdjustment, 0.0);
         EXPECT_EQ(s.alerts.volumeDb, -12.5);
       }},
      {"text given a number keeps its value", R"({"web": {"port": "8080", "username": 7}})",
       [](const AppSettings& s) {
         // Port 8088 is the default, so the text "8080" was refused, not parsed.
         EXPECT_EQ(s.web.port, 8088);
         EXPECT_EQ(s.web.username, "admin");
       }},
      {"nested record given a non-object keeps its defaults",
       R"({"options": {"transitionDisplay": [], "photosSlides": {"effect": "Wipe"}},
           "outputs": {"slots": [{"srtSettings": "x"}]}})",
       [&](const AppSettings& s) {
         EXPECT_EQ(s.options.transitionDisplay, d.options.transitionDisplay);
         // Within an accepted record each member stands alone: the effect is taken from the
         // document and the missing duration keeps its 1000.
         EXPECT_EQ(s.options.photosSlides.effect, "Wipe");
         EXPECT_EQ(s.options.photosSlides.effectMs, 1000.0);
         EXPECT_EQ(s.outputs.slots.at(0).srtSettings, SrtOutputSettings{});
       }},
      {"list of records replaced whole, each element from its defaults",
       R"({"outputs": {"slots": [{"source": "Output 2"}, null, {}, {}, {}, {}, {}, {}, {}, {}]}})",
       [](const AppSettings& s) {
         // Ten elements replace the default four, and the null at index 1 counts as one of them.
         // The size is asserted first because the lines below index into the list.
         ASSERT_EQ(s.outputs.slots.size(), 10u);
         EXPECT_EQ(s.outputs.slots[0].source, "Output 2");
         EXPECT_EQ(s.outputs.slots[0].srtSettings.type, "Caller");
         EXPECT_EQ(s.outputs.slots[0].srtSettings.port, 10000);
         EXPECT_EQ(s.outputs.slots[0].srtSettings.latency, 200);
         EXPECT_EQ(s.outputs.slots[1], OutputSlot{});
       }},
      {"list of records given a non-array keeps its list",
       R"({"scripts": {"id": "x"}, "shortcuts": "F1", "external": {"outputs": {}}})",
       [&](const AppSettings& s) {
         // A lone object is not wrapped into a list of one. The external outputs keep their four
         // default elements, whereas an empty array, as in the next case, does empty a list.
         EXPECT_TRUE(s.scripts.empty());
         EXPECT_TRUE(s.shortcuts.empty());
         EXPECT_EQ(s.external.outputs, d.external.outputs);
       }},
      {"empty array empties a list", R"({"outputs": {"slots": []}})",
       [](const AppSettings& s) { EXPECT_TRUE(s.outputs.slots.empty()); }},
      {"null and non-object elements are still added, with all defaults",
       R"({"shortcuts": [null, {}], "activators": [null], "tally": {"arduino": ["x", {"tally": 3}]},
           "streaming": {"profiles": [{"qualities": [null, null]}]}})",
       [](const AppSettings& s) {
         EXPECT_EQ(s.shortcuts, std::vector<Shortcut>(2));
         ASSERT_EQ(s.activators.size(), 1u);
         EXPECT_EQ(s.activators[0].control, "Note");
         EXPECT_EQ(s.activators[0].channel, 1);
         // The text "x" still yields an element, with all three numbers 0. Skipping it would move
         // the later elements to other positions.
         EXPECT_EQ(s.tally.arduino, (std::vector<ArduinoTally>{{0, 0, 0}, {3, 0, 0}}));
         ASSERT_EQ(s.streaming.profiles.size(), 1u);
         EXPECT_EQ(s.streaming.profiles[0].qualities, std::vector<StreamingQualitySettings>(2));
       }},
      {"list of flags with one non-boolean keeps the whole list",
       R"({"outputs": {"slots": [{"overlays": [true, 1, false]}]},
           "display": {"fullscreen": [{"overlays": [false, "true"]}]}})",
       [](const AppSettings& s) {
         // One bad flag discards the list as a whole: the sixteen default flags stay, and the good
         // values beside it are not used.
         EXPECT_EQ(s.outputs.slots.at(0).overlays, std::vector<bool>(16, true));
         EXPECT_EQ(s.display.fullscreen.at(0).overlays, std::vector<bool>(16, true));
       }},
      {"list of flags takes its length as it comes",
       R"({"outputs": {"slots": [{"overlays": [false, false, false, false, false, false, false,
           false, false, false, false, false, false, false, false, false, false, false, false,
           true]}]}})",
       [](const AppSettings& s) {
         // Nineteen false flags and a final true give 20 entries, neither cut nor filled to the
         // default 16.
         std::vector<bool> expected(20, false);
         expected[19] = true;
         EXPECT_EQ(s.outputs.slots.at(0).overlays, expected);
       }},
      {"list of text with one non-text keeps the whole list",
       R"({"recentPresets": ["a.brvp", 1], "web": {"allowWithoutLogin": ["x", null]},
           "decoders": {"blocked": ["f"]}})",
       [](const AppSettings& s) {
         // Each list is judged by itself, so the valid list of blocked decoders is taken although
         // two other lists in the same document are refused.
         EXPECT_TRUE(s.recentPresets.empty());
         EXPECT_TRUE(s.web.allowWithoutLogin.empty());
         EXPECT_EQ(s.decoders.blocked, std::vector<std::string>{"f"});
       }},
      {"buses read letter by letter",
       R"({"audioOutputs": {"buses": {"C": {"channels": "3 + 4"}, "H": {"device": "x"}},
           "master": {"channels": "5 + 6"}}})",
       [](const AppSettings& s) {
         const auto& o = s.audioOutputs;
         // Only the bus named in the document changes, and only in the member given. There is no
         // bus H, so that key has no effect.
         EXPECT_EQ(o.buses.C.channels, "3 + 4");
         EXPECT_EQ(o.buses.C.device, "None");
         for (const AudioOut* bus :
              {&o.buses.A, &o.buses.B, &o.buses.D, &o.buses.E, &o.buses.F, &o.buses.G})
           EXPECT_EQ(*bus, AudioOut{});
         // The master output has a device default of its own, "default", where a lettered bus has
         // "None".
         EXPECT_EQ(o.master.device, "default");
         EXPECT_EQ(o.master.channels, "5 + 6");
       }},
      {"multiview cell without type reads as an input cell",
       R"({"outputs": {"multiView": [{"slots": [{"source": "Cam"}]}]}})",
       [](const AppSettings& s) {
         const auto& cell = s.outputs.multiView.at(0).slots.at(0);
         EXPECT_EQ(cell.type, "Input");
         EXPECT_EQ(cell.source, "Cam");
       }},
      {"streaming profile from an empty object", R"({"streaming": {"profiles": [{}],
           "selectedProfile": 7}})",
       [](const AppSettings& s) {
         ASSERT_EQ(s.streaming.profiles.size(), 1u);
         const StreamingProfile& p = s.streaming.profiles[0];
         EXPECT_EQ(p.name, "Default");
         EXPECT_TRUE(p.destinations.empty());
         EXPECT_TRUE(p.qualities.empty());
         EXPECT_EQ(p.quality.videoKbps, 2500);
         EXPECT_EQ(p.quality.audioKbps, 128);
         EXPECT_EQ(p.quality.width, 1280);
         EXPECT_EQ(p.quality.height, 720);
         EXPECT_EQ(p.quality.keyframe, "2 seconds");
         // The index is read as it stands, 7 with a single profile in the list. Code that uses it
         // cannot take it to be in range.
         EXPECT_EQ(s.streaming.selectedProfile, 7);
       }},
      {"stream destinations take their element defaults",
       R"({"streaming": {"profiles": [{"destinations": [{"url": "rtmp://x"}, 3]}]}})",
       [](const AppSettings& s) {
         const auto& dest = s.streaming.profiles.at(0).destinations;
         ASSERT_EQ(dest.size(), 2u);
         EXPECT_EQ(dest[0].url, "rtmp://x");
         EXPECT_EQ(dest[0].destination, StreamDestination{}.destination);
         // The bare 3 becomes a whole default destination, so the list keeps its length of two.
         EXPECT_EQ(dest[1], StreamDestination{});
       }},
      {"ext takes any non-null value", R"({"ext": 5})",
       [](const AppSettings& s) { EXPECT_EQ(s.ext, json(5)); }},
      {"ext given null keeps the empty object", R"({"ext": null})",
       [](const AppSettings& s) { EXPECT_EQ(s.ext, json::object()); }},
      {"unknown keys are ignored", R"({"version": 3, "display": {"colour": "red"}})",
       [&](const AppSettings& s) {
         EXPECT_EQ(s, d);
         // Unknown keys are not carried along: reading a document and writing it again drops them.
         EXPECT_FALSE(toJson(s).contains("version"));
       }},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a newly built record, so none depends on the order of the list.
    c.check(readFresh(c.document));
  }
}

TEST(AppSettingsReader, WindowIsPresentOnlyWhenTheKeyHoldsAValue) {
  // These values fill in for members that a present window lacks or gives with the wrong type.
  // They are not taken from the geometry the record held before.
  const WindowGeometry readingDefaults{0, 0, 1280, 760, true};
  struct Case {
    const char* document;
    std::optional<WindowGeometry> expected;
  };
  // A missing key and null both clear the window, while any other value creates one, even the
  // number 5. In the last case y and width come out as 0 and 1280, not as the 2 and 3 stored
  // beforehand.
  const std::vector<Case> cases = {
      {R"({})", std::nullopt},
      {R"({"window": null})", std::nullopt},
      {R"({"window": {}})", readingDefaults},
      {R"({"window": 5})", readingDefaults},
      {R"({"window": {"width": "wide"}})", readingDefaults},
      {R"({"window": {"x": -5, "height": 500, "maximized": false}})",
       WindowGeometry{-5, 0, 1280, 500, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    // Read over a record that already has a geometry: absence clears it.
    AppSettings s;
    s.window = WindowGeometry{1, 2, 3, 4, false};
    from_json(json::parse(c.document), s);
    EXPECT_EQ(s.window, c.expected);
  }
  AppSettings s;
  s.window = readingDefaults;
  const json written = toJson(s)["window"];
  EXPECT_EQ(written, json::parse(R"({"x":0,"y":0,"width":1280,"height":760,"maximized":true})"));
}

TEST(AppSettingsReader, ShortcutOptionalsFollowTheOptionalRule) {
  struct Case {
    const char* shortcut;
    std::function<void(const Shortcut&)> check;
  };
  const std::vector<Case> cases = {
      {R"({})",
       [](const Shortcut& sc) {
         EXPECT_EQ(sc, Shortcut{});
         EXPECT_EQ(sc.display, "Default");
         EXPECT_TRUE(sc.showInWeb);
         EXPECT_EQ(sc.mix, 0);
         // Optionals convert to true when they hold a value, whatever it is, so this tests
         // presence and not content.
         EXPECT_FALSE(sc.midi || sc.colour || sc.image || sc.button);
       }},
      {R"({"midi": {"note": 36}})",
       [](const Shortcut& sc) {
         // The note comes from the document, channel 1 and type "Note" from the defaults of the
         // binding.
         EXPECT_EQ(sc.midi, (ShortcutMidi{1, 36, "Note"}));
       }},
      {R"({"midi": "C4"})", [](const Shortcut& sc) { EXPECT_EQ(sc.midi, ShortcutMidi{}); }},
      {R"({"midi": null, "colour": null, "image": null, "button": null})",
       [](const Shortcut& sc) { EXPECT_FALSE(sc.midi || sc.colour || sc.image || sc.button); }},
      {R"({"button": 4.7, "colour": "", "image": "a.png"})",
       [](const Shortcut& sc) {
         // An accepted fraction is cut as for other whole numbers, 4.7 to 4. An empty colour is a
         // value and stays distinct from no colour.
         EXPECT_EQ(sc.button, 4);
         EXPECT_EQ(sc.colour, "");
         EXPECT_EQ(sc.image, "a.png");
       }},
      {R"({"button": "4", "colour": 5, "image": ["a.png"]})",
       [](const Shortcut& sc) { EXPECT_FALSE(sc.colour || sc.image || sc.button); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortcut);
    // The shortcut is read as the single element of a list in a full document, so the case passes
    // through the list reader as well.
    const AppSettings s = readFresh(json{{"shortcuts", json::array({json::parse(c.shortcut)})}});
    ASSERT_EQ(s.shortcuts.size(), 1u);
    c.check(s.shortcuts[0]);
  }

  // The writer leaves out the optionals without a value and writes a MIDI
  // binding with all three keys.
  Shortcut plain;
  json j;
  to_json(j, plain);
  // The keys must be missing altogether, not written as null.
  for (const char* key : {"colour", "image", "button", "midi"}) EXPECT_FALSE(j.contains(key));
  Shortcut bound;
  from_json(json::parse(R"({"midi": {"note": 36}, "colour": ""})"), bound);
  to_json(j, bound);
  // Channel and type were absent from the document that was read, so the writer puts out the
  // completed binding and not just the keys it was given.
  EXPECT_EQ(j["midi"], json::parse(R"({"channel": 1, "note": 36, "type": "Note"})"));
  EXPECT_EQ(j["colour"], "");
}

// Every member of the document replaced by values of every JSON type: the
// reader never throws and never touches the members around it.
TEST(AppSettingsReader, ContentNeverThrows) {
  // The populated record, with its longer lists cut to the parts that differ.
  json base = toJson(populated());
  // Slots go from eight to four and external outputs from six to one. Every path left is tried
  // with all eleven odd values, and each try reads a complete document, so repeated default
  // elements would only cost time.
  auto& slots = base["outputs"]["slots"];
  slots.erase(slots.begin() + 4, slots.end());
  auto& externals = base["external"]["outputs"];
  externals.erase(externals.begin() + 1, externals.end());
  // clang-format off
  const std::vector<json> oddValues = {
      nullptr, true, -1, 4294967296LL, -1e300, 2.5, "text", json::array(),
      json::array({nullptr, 1, "a", json::object()}), json::object(),
      json::parse(R"({"A": [[[]]], "x": {"y": null}})")};
  // clang-format on
  // Every member and every enclosing section or list element.
  std::set<std::string> pointers;
  // flatten() lists the leaves by path. Walking up from "/web/port" adds "/web" as well and stops
  // before the empty root path, and the set removes the sections met repeatedly. The flattened
  // document needs a name because items() only refers to it and would outlive a temporary.
  const json flat = base.flatten();
  for (const auto& [leaf, value] : flat.items())
    for (json::json_pointer p(leaf); !p.empty(); p = p.parent_pointer())
      pointers.insert(p.to_string());
  // Guards the test itself: if the base document lost most of its content, the loops below would
  // pass while trying very little.
  ASSERT_GT(pointers.size(), 500u);
  for (const std::string& pointer : pointers) {
    for (const json& odd : oddValues) {
      // A new copy for each try, so exactly one place differs from the base. The odd values
      // include 4294967296, which does not fit in 32 bits, and -1e300, which fits no built-in
      // integer type.
      json doc = base;
      doc[json::json_pointer(pointer)] = odd;
      AppSettings s;
      // Only the absence of exceptions is checked here; which values result is the business of the
      // named cases above. The message gives the path and value, enough to repeat a failure alone.
      EXPECT_NO_THROW(from_json(doc, s)) << pointer << " = " << odd.dump();
    }
  }
}

TEST(AppSettingsSecrets, EverySecretPathNamesATextMemberOfTheDocument) {
  const json doc = toJson(populated());
  for (const std::string& path : secretSettingPaths()) {
    SCOPED_TRACE(path);
    std::string first = path;
    for (size_t at; (at = first.find("/*")) != std::string::npos;) first.replace(at, 2, "/0");
    const json::json_pointer pointer(first);
    // Fatal on purpose of the next line: at() throws for a path that does not exist.
    ASSERT_TRUE(doc.contains(pointer));
    EXPECT_TRUE(doc.at(pointer).is_string());
  }
  // Looks in the exact places where populated() put these texts, and shows that the writer puts
  // secrets into the document unmasked. Whoever stores or shows the document has to deal with
  // these paths.
  EXPECT_EQ(doc.at(json::json_pointer("/outputs/slots/2/srtSettings/passphrase")), "open sesame");
  EXPECT_EQ(doc.at(json::json_pointer("/streaming/profiles/0/destinations/1/password")), "secret");
}

}  // namespace
}  // namespace brv
