// The preset history's store helpers: the folder a preset name is kept in,
// the note a version keeps and the settings read from their stored form.
#include <gtest/gtest.h>

#include <QString>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/wayback/history.h"

using namespace brv;

TEST(HistoryNames, FolderNamesAreSafe) {
  const std::vector<std::pair<QString, QString>> cases{
      {"My Show: Final/2", "My Show_ Final_2"},
      {"  Intro  ", "Intro"},
      {"   ", "Untitled"},
      {"", "Untitled"},
      {"???", "___"},
      {"../../x", "______x"},
      {QString(100, 'a'), QString(80, 'a')},
      {QString::fromUtf8("Show \xF0\x9F\x8E\xAC"), "Show __"},
      {QString::fromUtf8("Caf\xC3\xA9 1"), QString::fromUtf8("Caf\xC3\xA9 1")},
  };
  for (const auto& [name, folder] : cases)
    EXPECT_EQ(safeFolderName(name), folder) << name.toStdString();
  EXPECT_EQ(safeNote("a\nb\x01"
                     "c"),
            "abc");
  EXPECT_EQ(safeNote(std::string(10000, 'x')).size(), 100u);
}

TEST(HistoryNames, SettingsAreClampedAndDefaulted) {
  const HistorySettings s = historySettingsFrom({{"minutes", 0}, {"keep", 2000}});
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.minutes, 1);
  EXPECT_EQ(s.keep, 1000);
  const HistorySettings wrong = historySettingsFrom({{"enabled", 3}, {"minutes", "ten"}});
  EXPECT_TRUE(wrong.enabled);
  EXPECT_EQ(wrong.minutes, 5);
  EXPECT_EQ(historySettingsFrom("none").keep, 60);
}
