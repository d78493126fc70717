/*
 * Pins the contents and order of the vocabulary tables, because an entry's index or exact text is
 * what identifies it. Two constants are read from the tables during static initialisation and
 * compared once the tests run. One test then checks sizes and uniqueness across the tables, and
 * later ones fix particular positions, mostly by index or through a shared lookup helper. The last
 * test covers the table type itself, which has to behave like a constant vector of strings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "state/vocab/control_tables.h"
#include "state/vocab/interface_tables.h"
#include "state/vocab/picture_tables.h"

namespace brv {
namespace {

// Read while this file's statics are initialised, in whatever order the
// linker placed the files: the tables must already be usable.
const std::size_t kEffectsAtStart = kTransitionEffects.size();
// A copy rather than a reference, so the test compares the text as it stood during initialisation,
// not as it stands once main runs.
const std::string kFirstRateAtStart = kFrameRates[0];

TEST(VocabTables, UsableFromOtherStaticInitialisers) {
  EXPECT_EQ(kEffectsAtStart, 20u);
  EXPECT_EQ(kFirstRateAtStart, "PAL 50i");
}

// Exact, case-sensitive search that gives the index of the first match, or -1 when the text is
// absent: "Merge" gives 11 among the transition effects, "fade" gives -1.
int position(const Table<std::string>& table, const std::string& name) {
  const auto it = std::find(table.begin(), table.end(), name);
  return it == table.end() ? -1 : static_cast<int>(it - table.begin());
}

TEST(VocabTables, Sizes) {
  struct Case {
    const char* name;
    // Held by reference, so the checks read the shared table itself and not a copy.
    const Table<std::string>& table;
    std::size_t size;
  };
  const Case cases[] = {
      {"FRAME_RATES", kFrameRates, 21},
      {"OUTPUT_SIZES", kOutputSizes, 35},
      {"INPUT_SIZES", kInputSizes, 6},
      {"ASPECT_RATIOS", kAspectRatios, 3},
      {"TRANSITION_EFFECTS", kTransitionEffects, 20},
      {"STINGERS", kStingers, 8},
      {"WAVEFORM_MODES", kWaveformModes, 11},
      {"SAFE_AREAS", kSafeAreas, 12},
      {"THEMES", kThemes, 5},
      {"LANGUAGES", kLanguages, 2},
      {"CATEGORY_COLOURS", kCategoryColours, 7},
      {"CATEGORY_NAMES", kCategoryNames, 7},
      {"SHORTCUT_DISPLAY", kShortcutDisplay, 4},
      {"INPUT_SELECT_TYPES", kInputSelectTypes, 21},
      {"AUDIO_BUSES", kAudioBuses, 8},
      {"OUTPUT_AUDIO_CHANNELS", kOutputAudioChannels, 18},
      {"MOUSE_CLICK_ACTIONS", kMouseClickActions, 16},
      {"GO_ACTIONS", kGoActions, 9},
      {"TRIGGER_EVENTS", kTriggerEvents, 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.table.size(), c.size);
    // Readers look entries up by text, so no text may appear twice.
    const std::set<std::string> distinct(c.table.begin(), c.table.end());
    // The set drops repeats: one text listed twice among 21 entries would leave 20 here, even
    // though the size check above passes.
    EXPECT_EQ(distinct.size(), c.table.size());
  }
}

TEST(VocabTables, TransitionEffectPositionsAreEffectNumbers) {
  const std::vector<std::string> byNumber{"Fade",
                                          "Zoom",
                                          "Wipe",
                                          "Slide",
                                          "Fly",
                                          "CrossZoom",
                                          "FlyRotate",
                                          "Cube",
                                          "CubeZoom",
                                          "VerticalWipe",
                                          "VerticalSlide",
                                          "Merge",
                                          "WipeReverse",
                                          "SlideReverse",
                                          "VerticalWipeReverse",
                                          "VerticalSlideReverse",
                                          "BarnDoor",
                                          "RollerDoor",
                                          "AlphaFade",
                                          "Cut"};
  // Compares every entry in order, so two swapped effects fail here although the size and
  // uniqueness checks would still pass.
  EXPECT_TRUE(kTransitionEffects == byNumber);
  EXPECT_EQ(position(kTransitionEffects, "Fade"), 0);
  EXPECT_EQ(position(kTransitionEffects, "Merge"), 11);
  EXPECT_EQ(position(kTransitionEffects, "Cut"), 19);
  EXPECT_EQ(position(kTransitionEffects, "fade"), -1);
  // Stinger names belong to kStingers and must not take up effect numbers.
  EXPECT_EQ(position(kTransitionEffects, "Stinger1"), -1);
}

TEST(VocabTables, FrameRatesAndSizes) {
  EXPECT_EQ(kFrameRates.front(), "PAL 50i");
  EXPECT_EQ(kFrameRates.back(), "240p");
  // Both regional defaults are offered.
  EXPECT_EQ(position(kFrameRates, "PAL 50p"), 2);
  EXPECT_EQ(position(kFrameRates, "NTSC 29.97p"), 4);

  // Only the presence of this size is required; its position is left open, unlike that of the next
  // one.
  EXPECT_NE(position(kOutputSizes, "1920x960"), -1);
  EXPECT_EQ(position(kOutputSizes, "1920x1080"), 24);
  EXPECT_EQ(kOutputSizes.front(), "160x120");
  EXPECT_EQ(kOutputSizes.back(), "7680x4320");
  // regex_match has to cover the whole text, so "1920x1080p" or a size with spaces would fail.
  const std::regex sizeForm("[0-9]+x[0-9]+");
  for (const auto* table : {&kOutputSizes, &kInputSizes})
    for (const auto& s : *table) EXPECT_TRUE(std::regex_match(s, sizeForm)) << s;

  // The zAro exchange writes the aspect mode as its position.
  EXPECT_EQ(kAspectRatios[0], "Normal");
  EXPECT_EQ(kAspectRatios[1], "Widescreen");
  EXPECT_EQ(kAspectRatios[2], "Anamorphic");
}

TEST(VocabTables, MonitorGuides) {
  EXPECT_EQ(kWaveformModes[0], "None");
  EXPECT_EQ(kWaveformModes[10], "Vectorscope + Waveform Y + Preview");
  EXPECT_EQ(kSafeAreas[0], "None");
  EXPECT_EQ(kSafeAreas[3], "90% / 80%");
  EXPECT_EQ(kSafeAreas[11], "Vertical 9:16");
  for (int i = 0; i < 8; ++i) EXPECT_EQ(kStingers[i], "Stinger" + std::to_string(i + 1));
}

TEST(VocabTables, CategoriesByNumber) {
  const char* colours[] = {"#293038", "#8B0000", "#006400", "#FF8C00",
                           "#800080", "#0087FF", "#191970"};
  const char* names[] = {"None", "Red", "Green", "Orange", "Purple", "Aqua", "Blue"};
  // Colour and name share an index, so both tables must be reordered together: 1 is "#8B0000" and
  // "Red".
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kCategoryColours[i], colours[i]);
    EXPECT_EQ(kCategoryNames[i], names[i]);
  }
}

TEST(VocabTables, InterfaceWords) {
  EXPECT_EQ(kLanguages[0], "English");
  // Spelled as UTF-8 bytes, two for each of the seven letters, so the expected value does not
  // depend on how the compiler reads this source file.
  EXPECT_EQ(kLanguages[1], "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9");  // Русский
  EXPECT_EQ(position(kLanguages, "русский"), -1);
  EXPECT_EQ(position(kThemes, "Charcoal8"), 4);  // the default theme
  EXPECT_EQ(kThemes[0], "Blue");
  EXPECT_EQ(kShortcutDisplay[0], "Default");
  EXPECT_EQ(kInputSelectTypes.front(), "Video");
  EXPECT_EQ(kInputSelectTypes.back(), "Telestrator");
}

TEST(VocabTables, ControlWords) {
  EXPECT_EQ(kAudioBuses[0], "M");
  EXPECT_EQ(kAudioBuses[7], "G");
  // The output settings offer every channel but the first, "Master".
  EXPECT_EQ(kOutputAudioChannels[0], "Master");
  EXPECT_EQ(kOutputAudioChannels[1], "BusA");
  EXPECT_EQ(kOutputAudioChannels.back(), "DEFG");
  // Multi-bus channels name the buses they carry, master first.
  for (const auto& ch : kOutputAudioChannels) {
    // rfind with position 0 can match only at the start, which makes it a prefix test. "BusA" is
    // skipped because its "u" and "s" are not bus letters.
    if (ch == "Master" || ch.rfind("Bus", 0) == 0) continue;
    // "DEFG" is looked up as "D", "E", "F" and "G", each of which needs its own entry in
    // kAudioBuses.
    for (char letter : ch) EXPECT_NE(position(kAudioBuses, std::string(1, letter)), -1) << ch;
  }
  EXPECT_EQ(kMouseClickActions.front(), "Preview");
  EXPECT_EQ(kMouseClickActions.back(), "Nothing");
  EXPECT_EQ(kGoActions.back(), "Nothing");
  EXPECT_EQ(position(kGoActions, "Shortcut"), 7);
  EXPECT_EQ(kTriggerEvents.front(), "OnCompletion");
  EXPECT_EQ(kTriggerEvents.back(), "OnReplayEventsCompleted");
}

TEST(VocabTables, ReadsLikeAList) {
  const std::vector<std::string>& list = kAspectRatios;
  // Equal addresses show that the conversion refers to the table's own list; one returning by
  // value would have bound the reference to a temporary copy.
  EXPECT_EQ(&list, &kAspectRatios.list());
  EXPECT_EQ(kAspectRatios.at(1), "Widescreen");
  EXPECT_THROW(kAspectRatios.at(3), std::out_of_range);
  EXPECT_FALSE(kAspectRatios.empty());
  // The extra parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_TRUE(kAspectRatios == (std::vector<std::string>{"Normal", "Widescreen", "Anamorphic"}));
}

}  // namespace
}  // namespace brv
