// Loudness settings, presets, source names and the level text and colours.
#include <QColor>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "insight/loudness/loudness_config.h"
#include "test_support.h"

namespace brv {
namespace {

using nlohmann::json;

// Each field is checked on its own: a bad value falls back or is clamped without touching the
// others. A blob that is not an object, such as null or an array, gives all the defaults.
TEST(LoudnessConfig, DefaultsClampsAndBadTypes) {
  const LoudnessConfig d = loudnessConfigFrom(json());
  EXPECT_EQ(d.source, "Master");
  EXPECT_EQ(d.preset, "EBU R128");
  EXPECT_EQ(d.target, -23);
  EXPECT_EQ(d.tpLimit, -1);
  EXPECT_EQ(d.tolerance, 1);
  EXPECT_TRUE(d.statusBar);
  EXPECT_EQ(d.statusValue, "S");
  EXPECT_EQ(d.scale, "+9");
  EXPECT_EQ(d.historyMin, 5);
  EXPECT_EQ(loudnessConfigFrom(json::array()).target, -23);

  // Numbers out of range move to the nearest limit: tolerance to 0.1 or 10, history to 1 or 60
  // minutes. A fraction of a minute is cut, so 7.9 becomes 7. The text "2" is a wrong type and is
  // not parsed, so the default 1 stays.
  struct Row {
    json blob;
    double tolerance;
    int historyMin;
    std::string source;
  } rows[] = {
      {{{"tolerance", 0}, {"historyMin", 0}}, 0.1, 1, "Master"},
      {{{"tolerance", 25}, {"historyMin", 120}}, 10, 60, "Master"},
      {{{"tolerance", "2"}, {"historyMin", 7.9}}, 1, 7, "Master"},
      {{{"source", "Bus Z"}}, 1, 5, "Master"},
      {{{"source", "bus b"}}, 1, 5, "bus b"},  // accepted, stored text kept
      {{{"source", 3}, {"tolerance", nullptr}}, 1, 5, "Master"},
  };
  for (const Row& r : rows) {
    const LoudnessConfig c = loudnessConfigFrom(r.blob);
    EXPECT_EQ(c.tolerance, r.tolerance) << r.blob;
    EXPECT_EQ(c.historyMin, r.historyMin) << r.blob;
    EXPECT_EQ(c.source, r.source) << r.blob;
  }
  const LoudnessConfig typed = loudnessConfigFrom(
      {{"target", -16.5}, {"statusBar", false}, {"statusValue", "I"}, {"preset", "Custom"}});
  EXPECT_EQ(typed.target, -16.5);
  EXPECT_FALSE(typed.statusBar);
  EXPECT_EQ(typed.statusValue, "I");
  EXPECT_EQ(loudnessConfigFrom(loudnessConfigJson(typed)).preset, "Custom");
  // One key for each of the nine fields checked above. A new setting has to raise this number.
  EXPECT_EQ(loudnessConfigJson(d).size(), 9u);
}

// Case and outer blanks are ignored, a bus may be given by its letter alone, and empty text means
// Master. Buses end at G. Any other text in the table gives an empty result, which callers must
// treat as unknown.
TEST(LoudnessConfig, SourceNamesAndLabels) {
  struct Row {
    const char* text;
    const char* canonical;
  } rows[] = {{"master", "Master"}, {"  m ", "Master"}, {"", "Master"}, {"Bus A", "BusA"},
              {"busa", "BusA"},     {"b", "BusB"},      {"G", "BusG"},  {"Bus", ""},
              {"BusH", ""},         {"Master 2", ""},   {"Aux", ""},    {"../../etc", ""}};
  for (const Row& r : rows) EXPECT_EQ(loudnessSourceSpec(r.text), r.canonical) << r.text;
  // Labels, by contrast, take only the exact canonical spelling. Even "busc" falls back to Master.
  EXPECT_EQ(loudnessSourceLabel("BusC"), "Bus C");
  EXPECT_EQ(loudnessSourceLabel("Master"), "Master");
  EXPECT_EQ(loudnessSourceLabel("busc"), "Master");
  EXPECT_EQ(loudnessSourceLabel("BusCC"), "Master");
}

// Positions are part of the check, with Custom last.
TEST(LoudnessConfig, PresetsInOrder) {
  const auto& p = loudnessPresets();
  ASSERT_EQ(p.size(), 6u);
  EXPECT_EQ(p[4].name, "Netflix");
  EXPECT_EQ(p[4].target, -27);
  EXPECT_EQ(p[4].tpLimit, -2);
  EXPECT_EQ(p[3].label, "Podcast / Apple (-16 LUFS)");
  EXPECT_EQ(p.back().name, "Custom");
}

// Negative levels use the real minus sign U+2212, not a hyphen. A value that rounds to zero loses
// its sign, so -0.04 reads 0.0. Silence and NaN show a dash.
TEST(LoudnessDisplay, LevelTextAndColour) {
  const QString minus(QChar(0x2212)), dash(QChar(0x2013));
  EXPECT_EQ(insight::fmtLevel(-23.04, 1), minus + "23.0");
  EXPECT_EQ(insight::fmtLevel(-0.04, 1), "0.0");
  EXPECT_EQ(insight::fmtLevel(-120, 1), dash);
  EXPECT_EQ(insight::fmtLevel(-std::numeric_limits<double>::infinity(), 1), dash);
  EXPECT_EQ(insight::fmtLevel(std::nan(""), 1), dash);
  EXPECT_EQ(insight::fmtLevel(3.5, 1), "3.5");
  EXPECT_EQ(insight::fmtLevel(-1, 0), minus + "1");

  // With target -23 and tolerance 1 the good range is -24 to -22, both ends included. -70 counts
  // as idle, not as too quiet. NaN needs its own case, since every ordering comparison with it is
  // false.
  struct Row {
    double lufs;
    QColor colour;
  } rows[] = {{-22.0, insight::okColour},    {-21.9, insight::overColour},
              {-24.0, insight::okColour},    {-24.1, insight::underColour},
              {-70, insight::idleColour},    {-std::numeric_limits<double>::infinity(), insight::idleColour},
              {std::nan(""), insight::idleColour}};
  for (const Row& r : rows)
    EXPECT_EQ(insight::levelColour(r.lufs, -23, 1).name(), r.colour.name()) << r.lufs;
  EXPECT_EQ(insight::overColour.name(), "#ff4747");
  EXPECT_EQ(insight::underColour.name(), "#3fa9f5");
}

}  // namespace
}  // namespace brv
