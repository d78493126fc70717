/*
 * Checks the text messages of the bridge channel without any connection. The first test turns
 * wished heights, known source kinds and known shares into a constraints message and compares its
 * parts as text. The second covers reading: what counts as a message, how wrongly typed fields
 * fall back, and how a source is judged to be a desktop.
 */
#include <gtest/gtest.h>

#include "meetings/jitsi/bridge.h"

namespace brv::jitsi {
namespace {

TEST(JitsiBridge, Constraints) {
  // A share without a known source falls back to the v1 name, as in abcd-v1, while a known one
  // such as abcd-v3 is used instead. Heights of 0 and -1 ask for nothing. When the camera wish of
  // 360 and the share wish of 720 both lead to abcd-v0, it is listed once, with 720.
  struct Case {
    std::map<std::string, int> wishes;
    std::map<std::string, bool> desktop;
    ShareSources shares;
    const char* constraints;
    const char* onStage;
  } cases[] = {
      {{{"abcd", 720}},
       {{"abcd-v0", false}, {"abcd-v1", true}},
       {},
       R"({"abcd-v0":{"maxHeight":720}})",
       R"(["abcd-v0"])"},
      {{{"abcd#share", 1080}}, {}, {}, R"({"abcd-v1":{"maxHeight":1080}})", R"(["abcd-v1"])"},
      {{{"abcd#share", 1080}},
       {},
       {{"abcd", {"abcd-v3"}}},
       R"({"abcd-v3":{"maxHeight":1080}})",
       R"(["abcd-v3"])"},
      {{{"abcd", 360}}, {}, {}, R"({"abcd-v0":{"maxHeight":360}})", R"(["abcd-v0"])"},
      {{{"abcd", 0}, {"efgh", -1}}, {}, {}, "{}", "[]"},
      {{{"abcd", 360}, {"abcd#share", 720}},
       {},
       {{"abcd", {"abcd-v0"}}},
       R"({"abcd-v0":{"maxHeight":720}})",
       R"(["abcd-v0"])"},
  };
  for (const Case& c : cases) {
    const nlohmann::json m = constraintsMessage(c.wishes, c.desktop, c.shares);
    EXPECT_EQ(m["constraints"].dump(), c.constraints);
    EXPECT_EQ(m["onStageSources"].dump(), c.onStage);
    EXPECT_EQ(m["lastN"], -1);
    EXPECT_EQ(m["selectedSources"].dump(), "[]");
    EXPECT_EQ(m["defaultConstraints"].dump(), R"({"maxHeight":0})");
    EXPECT_EQ(m["colibriClass"], "ReceiverVideoConstraints");
  }
  EXPECT_EQ(
      bridgeText(sourceVideoTypeMessage("0a1b2c3d")),
      R"({"colibriClass":"SourceVideoTypeMessage","sourceName":"0a1b2c3d-v0","videoType":"camera"})");
}

TEST(JitsiBridge, ReadingMessages) {
  EXPECT_FALSE(parseBridge("not json"));
  EXPECT_FALSE(parseBridge("[1,2]"));
  EXPECT_TRUE(parseBridge(R"({"colibriClass":"X"})"));
  const nlohmann::json o = {{"ssrc", "12"}, {"owner", 5}, {"n", 7}};
  EXPECT_EQ(jsonNumber(o, "ssrc"), 0);  // wrong-typed counts as missing
  EXPECT_EQ(jsonText(o, "owner"), "");
  EXPECT_EQ(jsonNumber(o, "n"), 7);
  const std::map<std::string, bool> table{{"abcd-v1", false}};
  EXPECT_FALSE(mappedDesktop("abcd-v1", "DESKTOP", table));  // the presence table wins
  // Without a table entry, v1 counts as a desktop even when announced as CAMERA, while v0 needs
  // the type DESKTOP.
  EXPECT_TRUE(mappedDesktop("efgh-v1", "CAMERA", {}));
  EXPECT_FALSE(mappedDesktop("efgh-v0", "", {}));
  EXPECT_FALSE(mappedDesktop("efgh-a0", "", {}));
  EXPECT_TRUE(mappedDesktop("efgh-v0", "DESKTOP", {}));
  EXPECT_FALSE(mappedDesktop("-v", "", {}));
}

}  // namespace
}  // namespace brv::jitsi
