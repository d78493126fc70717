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
const std::size_t kEffectsAtStart = TRANSITION_EFFECTS.size();
const std::string kFirstRateAtStart = FRAME_RATES[0];

TEST(VocabTables, UsableFromOtherStaticInitialisers) {
  EXPECT_EQ(kEffectsAtStart, 20u);
  EXPECT_EQ(kFirstRateAtStart, "PAL 50i");
}

int position(const Table<std::string>& table, const std::string& name) {
  const auto it = std::find(table.begin(), table.end(), name);
  return it == table.end() ? -1 : static_cast<int>(it - table.begin());
}

TEST(VocabTables, Sizes) {
  struct Case {
    const char* name;
    const Table<std::string>& table;
    std::size_t size;
  };
  const Case cases[] = {
      {"FRAME_RATES", FRAME_RATES, 21},
      {"OUTPUT_SIZES", OUTPUT_SIZES, 35},
      {"INPUT_SIZES", INPUT_SIZES, 6},
      {"ASPECT_RATIOS", ASPECT_RATIOS, 3},
      {"TRANSITION_EFFECTS", TRANSITION_EFFECTS, 20},
      {"STINGERS", STINGERS, 8},
      {"WAVEFORM_MODES", WAVEFORM_MODES, 11},
      {"SAFE_AREAS", SAFE_AREAS, 12},
      {"THEMES", THEMES, 5},
      {"LANGUAGES", LANGUAGES, 2},
      {"CATEGORY_COLOURS", CATEGORY_COLOURS, 7},
      {"CATEGORY_NAMES", CATEGORY_NAMES, 7},
      {"SHORTCUT_DISPLAY", SHORTCUT_DISPLAY, 4},
      {"INPUT_SELECT_TYPES", INPUT_SELECT_TYPES, 21},
      {"AUDIO_BUSES", AUDIO_BUSES, 8},
      {"OUTPUT_AUDIO_CHANNELS", OUTPUT_AUDIO_CHANNELS, 18},
      {"MOUSE_CLICK_ACTIONS", MOUSE_CLICK_ACTIONS, 16},
      {"GO_ACTIONS", GO_ACTIONS, 9},
      {"TRIGGER_EVENTS", TRIGGER_EVENTS, 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.table.size(), c.size);
    // Readers look entries up by text, so no text may appear twice.
    const std::set<std::string> distinct(c.table.begin(), c.table.end());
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
  EXPECT_TRUE(TRANSITION_EFFECTS == byNumber);
  EXPECT_EQ(position(TRANSITION_EFFECTS, "Fade"), 0);
  EXPECT_EQ(position(TRANSITION_EFFECTS, "Merge"), 11);
  EXPECT_EQ(position(TRANSITION_EFFECTS, "Cut"), 19);
  EXPECT_EQ(position(TRANSITION_EFFECTS, "fade"), -1);
  EXPECT_EQ(position(TRANSITION_EFFECTS, "Stinger1"), -1);
}

TEST(VocabTables, FrameRatesAndSizes) {
  EXPECT_EQ(FRAME_RATES.front(), "PAL 50i");
  EXPECT_EQ(FRAME_RATES.back(), "240p");
  // Both regional defaults are offered.
  EXPECT_EQ(position(FRAME_RATES, "PAL 50p"), 2);
  EXPECT_EQ(position(FRAME_RATES, "NTSC 29.97p"), 4);

  EXPECT_NE(position(OUTPUT_SIZES, "1920x960"), -1);
  EXPECT_EQ(position(OUTPUT_SIZES, "1920x1080"), 24);
  EXPECT_EQ(OUTPUT_SIZES.front(), "160x120");
  EXPECT_EQ(OUTPUT_SIZES.back(), "7680x4320");
  const std::regex sizeForm("[0-9]+x[0-9]+");
  for (const auto* table : {&OUTPUT_SIZES, &INPUT_SIZES})
    for (const auto& s : *table) EXPECT_TRUE(std::regex_match(s, sizeForm)) << s;

  // The zAro exchange writes the aspect mode as its position.
  EXPECT_EQ(ASPECT_RATIOS[0], "Normal");
  EXPECT_EQ(ASPECT_RATIOS[1], "Widescreen");
  EXPECT_EQ(ASPECT_RATIOS[2], "Anamorphic");
}

TEST(VocabTables, MonitorGuides) {
  EXPECT_EQ(WAVEFORM_MODES[0], "None");
  EXPECT_EQ(WAVEFORM_MODES[10], "Vectorscope + Waveform Y + Preview");
  EXPECT_EQ(SAFE_AREAS[0], "None");
  EXPECT_EQ(SAFE_AREAS[3], "90% / 80%");
  EXPECT_EQ(SAFE_AREAS[11], "Vertical 9:16");
  for (int i = 0; i < 8; ++i) EXPECT_EQ(STINGERS[i], "Stinger" + std::to_string(i + 1));
}

TEST(VocabTables, CategoriesByNumber) {
  const char* colours[] = {"#293038", "#8B0000", "#006400", "#FF8C00",
                           "#800080", "#0087FF", "#191970"};
  const char* names[] = {"None", "Red", "Green", "Orange", "Purple", "Aqua", "Blue"};
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CATEGORY_COLOURS[i], colours[i]);
    EXPECT_EQ(CATEGORY_NAMES[i], names[i]);
  }
}

TEST(VocabTables, InterfaceWords) {
  EXPECT_EQ(LANGUAGES[0], "English");
  EXPECT_EQ(LANGUAGES[1], "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9");  // Русский
  EXPECT_EQ(position(LANGUAGES, "русский"), -1);
  EXPECT_EQ(position(THEMES, "Charcoal8"), 4);  // the default theme
  EXPECT_EQ(THEMES[0], "Blue");
  EXPECT_EQ(SHORTCUT_DISPLAY[0], "Default");
  EXPECT_EQ(INPUT_SELECT_TYPES.front(), "Video");
  EXPECT_EQ(INPUT_SELECT_TYPES.back(), "Telestrator");
}

TEST(VocabTables, ControlWords) {
  EXPECT_EQ(AUDIO_BUSES[0], "M");
  EXPECT_EQ(AUDIO_BUSES[7], "G");
  // The output settings offer every channel but the first, "Master".
  EXPECT_EQ(OUTPUT_AUDIO_CHANNELS[0], "Master");
  EXPECT_EQ(OUTPUT_AUDIO_CHANNELS[1], "BusA");
  EXPECT_EQ(OUTPUT_AUDIO_CHANNELS.back(), "DEFG");
  // Multi-bus channels name the buses they carry, master first.
  for (const auto& ch : OUTPUT_AUDIO_CHANNELS) {
    if (ch == "Master" || ch.rfind("Bus", 0) == 0) continue;
    for (char letter : ch) EXPECT_NE(position(AUDIO_BUSES, std::string(1, letter)), -1) << ch;
  }
  EXPECT_EQ(MOUSE_CLICK_ACTIONS.front(), "Preview");
  EXPECT_EQ(MOUSE_CLICK_ACTIONS.back(), "Nothing");
  EXPECT_EQ(GO_ACTIONS.back(), "Nothing");
  EXPECT_EQ(position(GO_ACTIONS, "Shortcut"), 7);
  EXPECT_EQ(TRIGGER_EVENTS.front(), "OnCompletion");
  EXPECT_EQ(TRIGGER_EVENTS.back(), "OnReplayEventsCompleted");
}

TEST(VocabTables, ReadsLikeAList) {
  const std::vector<std::string>& list = ASPECT_RATIOS;
  EXPECT_EQ(&list, &ASPECT_RATIOS.list());
  EXPECT_EQ(ASPECT_RATIOS.at(1), "Widescreen");
  EXPECT_THROW(ASPECT_RATIOS.at(3), std::out_of_range);
  EXPECT_FALSE(ASPECT_RATIOS.empty());
  EXPECT_TRUE(ASPECT_RATIOS == (std::vector<std::string>{"Normal", "Widescreen", "Anamorphic"}));
}

}  // namespace
}  // namespace brv
