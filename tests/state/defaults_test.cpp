/*
 * Checks the documents a new production and new settings start from, along with the ids, inputs,
 * overlay channels and recorder that have default makers of their own. Whole documents are
 * compared as text with golden files. Since keys are random and the frame rate depends on the
 * machine, scrubbed() first puts fixed texts in their place. The remaining tests look at single
 * rules directly, such as which channels cut or how the storage folder is put together.
 */
#include "state/defaults.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "record_json_util.h"
#include "state/vocab/frame_rate.h"

namespace brv {
namespace {

using test::jsonText;
using test::toJson;

// True when `id` has the layout of a random version-4 UUID in lower case.
bool isUid(const std::string& id) {
  // Must come first: the indexes 14 and 19 used below exist only in a text of full length.
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    // The dashes part the id into groups of 8, 4, 4, 4 and 12 digits.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) {
      return false;
    }
  }
  // In a version-4 UUID the digit at index 14 is the version, and the one at index 19 holds the
  // variant bits 10, which leaves 8, 9, a or b.
  return id[14] == '4' && std::string("89ab").find(id[19]) != std::string::npos;
}

// Replaces what differs between runs and machines by fixed texts: input keys
// (and the "active" and "preview" references to them) by "<uid N>" in input
// order, and every "frameRate" holding the machine's default frame rate by
// "<default frame rate>".
void scrubFrameRates(json& j) {
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      // A rate other than the machine's falls to the branch below, which leaves a plain text
      // unchanged, so a wrong rate still shows up as a difference from the golden file.
      if (it.key() == "frameRate" && it.value() == defaultFrameRate()) {
        it.value() = "<default frame rate>";
      } else {
        scrubFrameRates(it.value());
      }
    }
  } else if (j.is_array()) {
    for (json& e : j) scrubFrameRates(e);
  }
}

// Takes its document by value, so the caller's copy keeps the real keys. A document without
// "inputs" only has its frame rates replaced.
json scrubbed(json j) {
  std::map<std::string, std::string> keys;
  if (j.contains("inputs")) {
    for (json& input : j["inputs"]) {
      // The number comes from the map size before the key is added, so two inputs become "<uid 1>"
      // and "<uid 2>".
      const std::string fixed = "<uid " + std::to_string(keys.size() + 1) + ">";
      keys[input["key"].get<std::string>()] = fixed;
      input["key"] = fixed;
    }
    // Runs after the loop over the inputs, when the map is complete. A reference that matches no
    // input keeps its random text and makes the golden comparison fail.
    for (const char* ref : {"active", "preview"}) {
      if (j.contains(ref) && keys.count(j[ref].get<std::string>()))
        j[ref] = keys[j[ref].get<std::string>()];
    }
  }
  scrubFrameRates(j);
  return j;
}

// Compares with a golden file of the test data folder. The golden files are
// written by hand-checked copies of these documents and never by the tests;
// on a mismatch the actual document is left in the build folder for review.
void expectDefaultsGolden(const json& actual, const char* name) {
  // Both documents go through jsonText, so the layout of the golden file does not matter.
  const json expected = test::loadJsonData(name);
  if (jsonText(actual) == jsonText(expected)) return;
  const QString out = QString(BRV_BINARY_DIR) + "/tests/state/" + name + ".actual";
  test::writeFile(out, QByteArray::fromStdString(dumpJson(actual, 1)));
  ADD_FAILURE() << name << " differs; the actual document is in " << out.toStdString();
}

TEST(DefaultsUid, HasTheLayoutOfALowerCaseVersion4Uuid) {
  // Many ids are tried because a random digit could fit the version or variant position by luck.
  for (int i = 0; i < 200; ++i) {
    const std::string id = uid();
    EXPECT_TRUE(isUid(id)) << id;
  }
}

TEST(DefaultsUid, IsUniqueWithinAndAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  // Sized before the threads start, and each thread appends only to its own list, so no lock is
  // needed and the outer vector never moves.
  std::vector<std::vector<std::string>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value, since the loop changes t while the threads run.
    threads.emplace_back([&made, t] {
      for (int i = 0; i < kPerThread; ++i) made[t].push_back(uid());
    });
  }
  // The lists may be read only after all the threads have been joined.
  for (std::thread& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& list : made) all.insert(list.begin(), list.end());
  // A repeated id would collapse in the set and leave fewer than 4 * 2000 = 8000 entries.
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
}

TEST(DefaultsEqBands, AreEmpty) { EXPECT_TRUE(defaultEqBands().empty()); }

// An unknown type is not an error: it gets the flags of a "Blank" input, picture without sound.
TEST(DefaultsInput, TakesTheSoundAndPictureFlagsFromTheType) {
  struct Case {
    const char* type;
    bool hasAudio;
    bool hasVideo;
  };
  const Case cases[] = {
      {"AudioInput", true, false}, {"AudioFile", true, false},  {"Video", true, true},
      {"Camera", true, true},      {"DeckLink", true, true},    {"Colour", false, true},
      {"Blank", false, true},      {"NoSuchType", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const InputState input = defaultInput(c.type, 3, "Title");
    EXPECT_EQ(input.hasAudio, c.hasAudio);
    EXPECT_EQ(input.hasVideo, c.hasVideo);
  }
}

TEST(DefaultsInput, HasAFreshKeyTheGivenIdentityAndTenLayersAtRest) {
  const InputState a = defaultInput("Colour", 7, "Red");
  const InputState b = defaultInput("Colour", 7, "Red");
  EXPECT_TRUE(isUid(a.key)) << a.key;
  EXPECT_NE(a.key, b.key);
  EXPECT_EQ(a.number, 7);
  EXPECT_EQ(a.type, "Colour");
  EXPECT_EQ(a.title, "Red");
  ASSERT_EQ(a.layers.size(), 10u);
  const json layer = json::parse(R"({
    "border": {"colour": "#FFFFFF", "radius": 0.0, "thickness": 0.0},
    "cropping": false, "enabled": true,
    "position": {"cropX1": 0.0, "cropX2": 1.0, "cropY1": 0.0, "cropY2": 1.0,
                 "panX": 0.0, "panY": 0.0, "rotate": 0.0, "rotateX": 0.0,
                 "rotateY": 0.0, "zoom": 1.0, "zoomX": 1.0, "zoomY": 1.0}})");
  for (const LayerState& l : a.layers) EXPECT_EQ(jsonText(toJson(l)), jsonText(layer));
  // Apart from its identity and flags, a new input is the record's default.
  InputState rest = a;
  // Key and title go back to empty, number to 1 and type to "Blank", as a default InputState has
  // them. The layers are left alone, so the default record must hold the same ten.
  rest.key.clear();
  rest.number = 1;
  rest.type = "Blank";
  rest.title.clear();
  EXPECT_EQ(jsonText(toJson(rest)), jsonText(toJson(InputState{})));
}

// The limit lies between 7 and 8. Channel numbers are not checked against a range: -1 fades like
// the low channels and 40 cuts like the high ones.
TEST(DefaultsOverlaySettings, OverlayChannelsFadeAndStingerChannelsCut) {
  const json overlay = toJson(defaultOverlaySettings(7));
  const json stinger = toJson(defaultOverlaySettings(8));
  EXPECT_EQ(overlay["effect"], "Fade");
  EXPECT_EQ(stinger["effect"], "Cut");
  // With the effect made equal the two documents must match, which proves that it is the only
  // difference.
  json same = stinger;
  same["effect"] = "Fade";
  EXPECT_EQ(jsonText(same), jsonText(overlay));
  EXPECT_EQ(toJson(defaultOverlaySettings(0))["effect"], "Fade");
  EXPECT_EQ(toJson(defaultOverlaySettings(-1))["effect"], "Fade");
  EXPECT_EQ(toJson(defaultOverlaySettings(15))["effect"], "Cut");
  EXPECT_EQ(toJson(defaultOverlaySettings(40))["effect"], "Cut");
}

// One golden file is enough for both kinds of channel, since the test above ties the stinger
// settings to these.
TEST(DefaultsOverlaySettings, MatchGolden) {
  expectDefaultsGolden(toJson(defaultOverlaySettings(0)), "default_overlay_settings.json");
}

TEST(DefaultsProduction, HasTwoBlankInputsOnProgramAndPreview) {
  const ProductionState p = defaultProduction();
  ASSERT_EQ(p.inputs.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    // Input numbers count from 1, while the list counts from 0.
    EXPECT_EQ(p.inputs[i].number, i + 1);
    EXPECT_EQ(p.inputs[i].type, "Blank");
    EXPECT_EQ(p.inputs[i].title, "Blank");
    EXPECT_TRUE(isUid(p.inputs[i].key));
  }
  EXPECT_NE(p.inputs[0].key, p.inputs[1].key);
  // Program and preview refer to inputs by key, not by number or position.
  EXPECT_EQ(p.active, p.inputs[0].key);
  EXPECT_EQ(p.preview, p.inputs[1].key);
  EXPECT_EQ(p.transitions.size(), 4u);
  EXPECT_EQ(p.overlaySettings.size(), 16u);
  EXPECT_EQ(p.audio.fx.size(), 8u);
  EXPECT_EQ(p.streamingDestinations.size(), 5u);
  // A second call must make new keys, so two productions never share the identity of an input.
  EXPECT_NE(defaultProduction().inputs[0].key, p.inputs[0].key);
}

TEST(DefaultsProduction, MatchesGolden) {
  expectDefaultsGolden(scrubbed(toJson(defaultProduction())), "default_production.json");
}

TEST(DefaultsRecorder, IsTheRecordDefaultWithTheGivenEnabledFlag) {
  for (bool enabled : {true, false}) {
    RecorderSettings expected;
    expected.enabled = enabled;
    EXPECT_EQ(jsonText(toJson(defaultRecorder(enabled))), jsonText(toJson(expected)));
  }
}

TEST(DefaultsSettings, MatchesGolden) {
  expectDefaultsGolden(scrubbed(toJson(defaultSettings("/Users/ann/Documents"))), "default_settings.json");
}

// The name is joined with a fixed "/": a folder that already ends in one gives "//", and an empty
// folder gives a path at the root.
TEST(DefaultsSettings, StorageFolderIsAppendedWithoutSeparatorHandling) {
  struct Case {
    const char* documents;
    const char* storage;
  };
  const Case cases[] = {
      {"/Users/ann/Documents", "/Users/ann/Documents/BrivaneStorage"},
      {"/Users/ann/Documents/", "/Users/ann/Documents//BrivaneStorage"},
      {"", "/BrivaneStorage"},
  };
  for (const Case& c : cases) {
    const AppSettings s = defaultSettings(c.documents);
    EXPECT_EQ(s.recording.folder, c.storage);
    EXPECT_EQ(s.ziredAvazoz.folder, c.storage);
  }
}

// Compares with the function and not with a fixed name, because the default follows the system
// locale.
TEST(DefaultsSettings, EveryFrameRateIsTheMachineDefault) {
  const AppSettings s = defaultSettings("/d");
  EXPECT_EQ(s.display.frameRate, defaultFrameRate());
  for (const ExternalOutput& out : s.external.outputs) EXPECT_EQ(out.frameRate, defaultFrameRate());
  for (const RecorderSettings& r : s.recording.recorders)
    EXPECT_EQ(r.frameRate, defaultFrameRate());
}

}  // namespace
}  // namespace brv
