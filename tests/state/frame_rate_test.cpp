#include "state/vocab/frame_rate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <cstdio>

#include "state/vocab/frame_rate_region.h"
#include "state/vocab/picture_tables.h"

namespace brv {
namespace {

struct FpsCase {
  const char* name;
  double fps;
  double render;
};

// Every name of the frame-rate table, and the names that must fall back.
const FpsCase kFpsCases[] = {
    {"PAL 50i", 25, 50},
    {"PAL 25p", 25, 25},
    {"PAL 50p", 50, 50},
    {"NTSC 59.94i", 29.97, 59.94},
    {"NTSC 29.97p", 29.97, 29.97},
    {"NTSC 60i", 30, 60},
    {"NTSC 30p", 30, 30},
    {"NTSC 59.94p", 59.94, 59.94},
    {"NTSC 60p", 60, 60},
    {"FILM 23.976psf", 23.976, 23.976},  // "psf" ends in "f": never doubled
    {"FILM 23.98psf", 23.98, 23.98},
    {"FILM 24psf", 24, 24},
    {"FILM 23.976p", 23.976, 23.976},
    {"FILM 23.98p", 23.98, 23.98},
    {"FILM 24p", 24, 24},
    {"90p", 90, 90},
    {"100p", 100, 100},
    {"120p", 120, 120},
    {"144p", 144, 144},
    {"200p", 200, 200},
    {"240p", 240, 240},
    // Unknown names give 29.97; names are case-sensitive and exact.
    {"", 29.97, 29.97},
    {"NTSC 29.97", 29.97, 29.97},
    {"pal 50p", 29.97, 29.97},
    {"PAL 50P", 29.97, 29.97},
    {" PAL 50p", 29.97, 29.97},
    {"FILM 24", 29.97, 29.97},
    // An unknown interlaced-looking name: fallback rate, doubled to render.
    {"PAL 48i", 29.97, 59.94},
};

TEST(VocabFrameRate, FpsAndRenderRateOfEveryName) {
  for (const auto& c : kFpsCases) {
    SCOPED_TRACE(std::string("name \"") + c.name + "\"");
    EXPECT_DOUBLE_EQ(frameRateToFps(c.name), c.fps);
    EXPECT_DOUBLE_EQ(renderFps(c.name), c.render);
  }
}

TEST(VocabFrameRate, EveryTableNameIsKnown) {
  // Only the two 29.97 names may give the fallback value; any other table
  // name giving 29.97 would mean it is missing from the rate lookup.
  for (const auto& name : kFrameRates) {
    SCOPED_TRACE(name);
    if (name != "NTSC 29.97p" && name != "NTSC 59.94i") {
      EXPECT_NE(frameRateToFps(name), 29.97);
    }
  }
}

TEST(VocabFrameRate, RatesAreTheNearestDoublesOfTheDecimals) {
  EXPECT_EQ(frameRateToFps("NTSC 29.97p"), 29.97);  // not 30000/1001
  EXPECT_NE(frameRateToFps("NTSC 29.97p"), 30000.0 / 1001.0);
  EXPECT_EQ(frameRateToFps("FILM 23.976p"), 23.976);
}

TEST(VocabFormatLabel, Cases) {
  struct Case {
    const char* size;
    const char* rate;
    const char* label;
  };
  const Case cases[] = {
      {"1920x1080", "NTSC 59.94i", "1080i59.94"},
      {"1280x720", "PAL 50p", "720p50"},
      {"3840x2160", "FILM 23.976p", "2160p23.98"},
      {"", "PAL 25p", "1080p25"},              // no "x": height 1080
      {"1920x1080", "Unknown", "1080p29.97"},  // rate outside the table
      {"1920x1080", "", "1080p29.97"},         // empty rate: progressive
      {"1920x1080", "PAL 50i", "1080i50"},
      {"1920x1080", "NTSC 60i", "1080i60"},
      {"1920x1080", "FILM 24psf", "1080p24"},  // "psf" is not interlaced
      {"720x576", "FILM 23.98p", "576p23.98"},
      {"x", "PAL 50p", "p50"},                  // nothing after the "x"
      {"1920x1080x2", "PAL 50p", "1080x2p50"},  // everything after the first "x"
      {"wide", "240p", "1080p240"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.size) + " / " + c.rate);
    EXPECT_EQ(formatLabel(c.size, c.rate), c.label);
  }
}

TEST(VocabDefaultFrameRate, ByTerritory) {
  using T = QLocale::Territory;
  // The territories that use NTSC rates.
  const T ntsc[] = {T::UnitedStates,
                    T::Canada,
                    T::Mexico,
                    T::Japan,
                    T::SouthKorea,
                    T::Taiwan,
                    T::Philippines,
                    T::Brazil,
                    T::Colombia,
                    T::Peru,
                    T::Ecuador,
                    T::Venezuela,
                    T::Bolivia,
                    T::Chile,
                    T::Suriname,
                    T::Guatemala,
                    T::Honduras,
                    T::ElSalvador,
                    T::Nicaragua,
                    T::CostaRica,
                    T::Panama,
                    T::Belize,
                    T::Cuba,
                    T::DominicanRepublic,
                    T::Haiti,
                    T::PuertoRico,
                    T::Bahamas,
                    T::Bermuda,
                    T::Barbados,
                    T::TrinidadAndTobago,
                    T::SaintKittsAndNevis,
                    T::Aruba,
                    T::Curacao,
                    T::UnitedStatesVirginIslands,
                    T::Guam,
                    T::AmericanSamoa,
                    T::NorthernMarianaIslands,
                    T::Micronesia,
                    T::MarshallIslands,
                    T::Palau};
  EXPECT_EQ(std::size(ntsc), 40u);
  for (T t : ntsc) {
    SCOPED_TRACE(QLocale::territoryToString(t).toStdString());
    EXPECT_EQ(defaultFrameRateFor(t), "NTSC 29.97p");
  }
  // Everything else, a locale without a region included, is PAL.
  const T pal[] = {T::AnyTerritory,
                   T::Germany,
                   T::UnitedKingdom,
                   T::France,
                   T::Russia,
                   T::China,
                   T::Australia,
                   T::Argentina,
                   T::Uruguay,
                   T::India,
                   T::SouthAfrica,
                   T::UnitedStatesOutlyingIslands,
                   T::BritishVirginIslands};
  for (T t : pal) {
    SCOPED_TRACE(QLocale::territoryToString(t).toStdString());
    EXPECT_EQ(defaultFrameRateFor(t), "PAL 50p");
  }
}

// Reports the process's own default; run on its own it checks the default
// against the territory of the system locale, and the test below runs it in
// child processes with a chosen locale and reads the printed line.
TEST(VocabDefaultFrameRate, FollowsSystemLocale) {
  const std::string rate = defaultFrameRate();
  std::printf("defaultFrameRate=[%s]\n", rate.c_str());
  std::fflush(stdout);
  EXPECT_EQ(rate, defaultFrameRateFor(QLocale::system().territory()));
  EXPECT_EQ(defaultFrameRate(), rate);  // kept for the life of the process
}

TEST(VocabDefaultFrameRate, ChildProcessPerLocale) {
  struct Case {
    const char* locale;
    const char* rate;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", "PAL 50p"},
      {"en_US.UTF-8", "NTSC 29.97p"},
      {"ja_JP.UTF-8", "NTSC 29.97p"},
      {"en_GB.UTF-8", "PAL 50p"},
      {"C", "PAL 50p"},  // no territory
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys())
      if (key.startsWith("LC_") || key == "LANG" || key == "LANGUAGE") env.remove(key);
    env.insert("LANG", c.locale);
    env.insert("LC_ALL", c.locale);
    env.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=VocabDefaultFrameRate.FollowsSystemLocale"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    const auto match = QRegularExpression("defaultFrameRate=\\[([^\\]]*)\\]").match(out);
    ASSERT_TRUE(match.hasMatch()) << out.toStdString();
    EXPECT_EQ(match.captured(1).toStdString(), c.rate);
  }
}

}  // namespace
}  // namespace brv
