// The teleprompter's picture (probes of the reading line and the countdown
// dial), its source's frame decisions and bands, the state document and the
// web route's table.
#include <QImage>
#include <QPainter>

#include "../scoreboard/scoreboard_prompter_fixture.h"
#include "app/safe_path.h"
#include "show/prompter/prompter_layout.h"
#include "show/prompter/prompter_paint.h"
#include "show/prompter/prompter_params.h"
#include "show/prompter/prompter_runtime.h"
#include "show/prompter/prompter_script.h"
#include "show/prompter/prompter_source.h"
#include "show/prompter/prompter_state.h"
#include "show/prompter/prompter_web.h"

namespace brv {
namespace {

using prompter::PrompterParams;

PrompterParams blankParams() {
  PrompterParams p;
  p.text = "";
  p.endMarker = false;
  return p;
}

QImage overlayAt(const PrompterParams& p, double countdownMs) {
  QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  const auto layout = prompter::prompterLayout(p, image.size());
  QPainter painter(&image);
  prompter::paintOverlay(painter, p, *layout, countdownMs);
  return image;
}

TEST(PrompterPaint, ReadingLineIsClampedTo5And95Percent) {
  for (const auto& [asked, used] : {std::pair{0.0, 0.05}, {100.0, 0.95}, {33.0, 0.33}}) {
    PrompterParams p = blankParams();
    p.markerPos = asked;
    const QImage image = prompter::renderPrompter(p, 640, 360, 0);
    const int y = static_cast<int>(used * 360);
    // The band is the marker colour at 14 % over black; above it the
    // picture is dimmed black.
    const QColor band = image.pixelColor(320, y);
    EXPECT_GT(band.red(), 20) << asked;
    EXPECT_EQ(band.blue(), 0) << asked;
    const int away = used < 0.5 ? y + 60 : y - 60;
    EXPECT_LT(image.pixelColor(320, away).red(), 5) << asked;
  }
  // Without the marker nothing but the background.
  PrompterParams off = blankParams();
  off.marker = false;
  EXPECT_EQ(prompter::renderPrompter(off, 640, 360, 0).pixelColor(320, 119), QColor(Qt::black));
}

TEST(PrompterPaint, CountdownDialArcAndDigit) {
  const PrompterParams p = blankParams();
  const double r = 0.2 * 360, px = 0.08 * r;
  const auto yellowAt = [&](const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return c.red() > 150 && c.green() > 120 && c.blue() < 60;
  };
  const int left = static_cast<int>(320 - r), right = static_cast<int>(320 + r), mid = 180;
  // 2500 ms: half an arc, counter-clockwise from 12 o'clock (the left half).
  const QImage half = overlayAt(p, 2500);
  EXPECT_TRUE(yellowAt(half, left, mid));
  EXPECT_FALSE(yellowAt(half, right, mid));
  // 2000 ms: the full circle.
  const QImage full = overlayAt(p, 2000);
  EXPECT_TRUE(yellowAt(full, right, mid));
  // The digit: 2500 and 2900 ms both show 3; 2000 ms shows 2.
  const QRect digit(static_cast<int>(320 - r / 2), static_cast<int>(180 - r / 2),
                    static_cast<int>(r), static_cast<int>(r));
  EXPECT_EQ(half.copy(digit), overlayAt(p, 2900).copy(digit));
  EXPECT_NE(half.copy(digit), full.copy(digit));
  (void)px;
  // No countdown: no veil.
  EXPECT_EQ(overlayAt(p, 0).pixelColor(5, 5), QColor(Qt::black));
}

TEST(PrompterPaint, FirstLineSitsOnTheReadingLineAndMirroringTurnsThePicture) {
  PrompterParams p;
  p.text = "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM";
  p.marker = false;
  const QImage image = prompter::renderPrompter(p, 1920, 1080, 0);
  const auto rowHasText = [&](const QImage& img, int y) {
    for (int x = 0; x < img.width(); x += 2)
      if (img.pixelColor(x, y).red() > 200) return true;
    return false;
  };
  EXPECT_TRUE(rowHasText(image, static_cast<int>(0.33 * 1080)));
  EXPECT_FALSE(rowHasText(image, 150));
  EXPECT_EQ(image.pixelColor(5, 5).alpha(), 255);  // opaque black background
  p.mirrorH = p.mirrorV = true;
  // The same picture turned by 180 degrees (edges of glyphs may round apart).
  const QImage turned = prompter::renderPrompter(p, 1920, 1080, 0);
  const QImage expected = image.mirrored(true, true);
  int apart = 0;
  for (int y = 0; y < turned.height(); y += 2)
    for (int x = 0; x < turned.width(); x += 2)
      if (std::abs(qRed(turned.pixel(x, y)) - qRed(expected.pixel(x, y))) > 96) ++apart;
  EXPECT_LT(apart, 200);
  EXPECT_TRUE(rowHasText(turned, 1080 - static_cast<int>(0.33 * 1080)));
}

class PrompterSourceTest : public test::ScoreTest {
 protected:
  std::unique_ptr<prompter::PrompterSource> source(const std::string& key) {
    return std::make_unique<prompter::PrompterSource>(*Store::get().input(key));
  }
  json paramsOf(const std::string& key) { return *Store::get().input(key)->source.params; }
};

TEST_F(PrompterSourceTest, FramesWhilePausedOnlyWhenSomethingChanged) {
  PrompterParams p;
  p.text = prompter::defaultScript().toStdString();
  addTyped("tp", "Teleprompter", json(p));
  auto src = source("tp");
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  const auto frame = [&] {
    const bool needed = src->decide(paramsOf("tp"), false, src->loopNow());
    if (needed) {
      image.fill(Qt::transparent);
      src->draw(image, paramsOf("tp"));
    }
    return needed;
  };
  EXPECT_TRUE(frame());
  EXPECT_FALSE(frame());
  prompter::prompterSeek("tp", 1e-7);
  EXPECT_FALSE(frame());
  prompter::prompterSeek("tp", 1);
  EXPECT_TRUE(frame());
  EXPECT_FALSE(frame());

  // Playing from the top: every frame, with the countdown; pausing during
  // the countdown takes it away in one more frame.
  prompter::prompterTop("tp");
  frame();
  prompter::prompterPlay("tp");
  EXPECT_TRUE(frame());
  EXPECT_TRUE(frame());
  prompter::prompterPause("tp");
  EXPECT_TRUE(frame());
  EXPECT_FALSE(frame());

  // A speed change re-composes from cached bands; a colour redraws them.
  const std::int64_t bands = src->bandsDrawn();
  prompter::editPrompter(
      "tp", [](PrompterParams& q) { q.speed = 90; }, true);
  EXPECT_TRUE(frame());
  EXPECT_EQ(src->bandsDrawn(), bands);
  prompter::editPrompter(
      "tp", [](PrompterParams& q) { q.textColour = "#FF0000"; }, true);
  EXPECT_TRUE(frame());
  EXPECT_GT(src->bandsDrawn(), bands);
}

TEST_F(PrompterSourceTest, ALateFrameIsAtMostAFifthOfASecondAhead) {
  PrompterParams p;
  p.text = std::string(200, 'x');
  for (int i = 0; i < 100; ++i) p.text += "\nline";
  p.countdown = 0;
  addTyped("tp", "Teleprompter", json(p));
  auto src = source("tp");
  prompter::prompterSeek("tp", 10);
  prompter::prompterPlay("tp");
  advance(1000);
  const double now = prompter::promptPos("tp");
  src->decide(paramsOf("tp"), false, src->loopNow() + 30);
  EXPECT_LE(src->lastFramePos(), now + 0.2 + 1e-3);
  EXPECT_GE(src->lastFramePos(), now + 0.2 - 0.05);
}

TEST_F(PrompterSourceTest, StateDocument) {
  EXPECT_EQ(prompter::prompterStateJson("nothing", true), json::object());
  PrompterParams p;
  p.text = prompter::defaultScript().toStdString();
  addTyped("tp", "Teleprompter", json(p));
  json doc = prompter::prompterStateJson("tp", true);
  const auto layout = prompter::prompterLayout(p, prompter::prompterOutputSize());
  EXPECT_EQ(doc["key"], "tp");
  EXPECT_EQ(doc["playing"], false);
  EXPECT_EQ(doc["countdown"], 0);
  EXPECT_EQ(doc["max"], layout->lastLine);
  EXPECT_EQ(doc["rev"], layout->key + "|1");
  EXPECT_EQ(doc["section"], 0);
  EXPECT_EQ(doc["sectionName"], "Welcome");
  ASSERT_EQ(doc["sections"].size(), 4u);
  EXPECT_EQ(doc["sections"][1], (json{{"line", layout->sections[1]}, {"name", "Headlines"}}));
  ASSERT_EQ(doc["paras"].size(), 13u);
  EXPECT_EQ(doc["paras"][0], (json{{"k", 1}, {"l", 0}, {"n", 1}, {"t", "Welcome"}}));
  EXPECT_EQ(doc["paras"][2]["k"], 2);
  EXPECT_EQ(doc["paras"][12], (json{{"k", 3}, {"l", layout->lastLine}, {"n", 1}, {"t", "END"}}));
  EXPECT_EQ(doc["style"].size(), 13u);
  EXPECT_FALSE(prompter::prompterStateJson("tp", false).contains("paras"));

  // The countdown shows only while counting down; rev ignores colours.
  prompter::prompterPlay("tp");
  EXPECT_GT(prompter::prompterStateJson("tp", false)["countdown"], 0);
  prompter::editPrompter(
      "tp", [](PrompterParams& q) { q.textColour = "#123456"; }, true);
  EXPECT_EQ(prompter::prompterStateJson("tp", false)["rev"], doc["rev"]);
  prompter::editPrompter(
      "tp", [](PrompterParams& q) { q.uppercase = true; }, true);
  json upper = prompter::prompterStateJson("tp", true);
  EXPECT_NE(upper["rev"], doc["rev"]);
  EXPECT_EQ(upper["paras"][0]["t"], "Welcome");  // written case
}

TEST_F(PrompterSourceTest, RouteTable) {
  const auto call = [](const std::string& method, const std::string& path,
                       std::map<std::string, std::string> query = {}) {
    return prompter::prompterRoute(HttpRequest{method, path, std::move(query), {}});
  };
  // No teleprompter input.
  HttpReply r = call("GET", "/prompter/state");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(json::parse(r.body), (json{{"error", "No Teleprompter input"}, {"inputs", json::array()},
                                       {"state", nullptr}}));
  r = call("POST", "/prompter/action", {{"fn", "Top"}});
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(json::parse(r.body)["error"], "No Teleprompter input");

  addTyped("cam", "Colour", nullptr);
  PrompterParams p;
  p.text = prompter::defaultScript().toStdString();
  addTyped("tp", "Teleprompter", json(p));
  const struct {
    const char* method;
    const char* path;
    int status;
    const char* type;
  } table[] = {{"GET", "/prompter", 200, "text/html; charset=utf-8"},
               {"HEAD", "/prompter", 200, "text/html; charset=utf-8"},
               {"POST", "/prompter", 405, "text/plain"},
               {"GET", "/prompter/view", 200, "text/html; charset=utf-8"},
               {"GET", "/PROMPTER/VIEW", 200, "text/html; charset=utf-8"},
               {"POST", "/prompter/view", 405, "text/plain"},
               {"GET", "/prompter/STATE", 200, "application/json"},
               {"POST", "/prompter/state", 200, "application/json"},
               {"GET", "/prompter/action", 405, "application/json"},
               {"GET", "/prompter/", 404, "text/plain"},
               {"GET", "/prompter/other", 404, "text/plain"}};
  for (const auto& row : table) {
    r = call(row.method, row.path);
    EXPECT_EQ(r.status, row.status) << row.method << " " << row.path;
    EXPECT_EQ(r.contentType, row.type) << row.method << " " << row.path;
  }
  EXPECT_NE(call("GET", "/prompter").body.find("Teleprompter - Brivane"), std::string::npos);
  EXPECT_NE(call("GET", "/prompter/view").body.find("Prompter - Brivane"), std::string::npos);
  EXPECT_EQ(call("GET", "/prompter/action").body, R"({"error":"Use POST","ok":false})");

  // Input resolution: another type falls back, no input at all fails on
  // the action endpoint only.
  EXPECT_EQ(json::parse(call("GET", "/prompter/state", {{"input", "cam"}}).body)["state"]["key"], "tp");
  EXPECT_EQ(json::parse(call("GET", "/prompter/state", {{"input", "zz"}}).body)["state"]["key"], "tp");
  r = call("POST", "/prompter/action", {{"input", "zz"}, {"fn", "Top"}});
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(json::parse(r.body)["error"], "Input not found");
  r = call("POST", "/prompter/action", {{"input", "cam"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(json::parse(r.body)["error"], "Missing fn");

  // Detail with "full" other than "0".
  EXPECT_FALSE(json::parse(call("GET", "/prompter/state", {{"full", "0"}}).body)["state"].contains("paras"));
  EXPECT_TRUE(json::parse(call("GET", "/prompter/state", {{"full", ""}}).body)["state"].contains("paras"));

  // Actions: names get the prefix, errors come back with 400.
  r = call("POST", "/prompter/action", {{"fn", "Speed"}, {"value", "+10"}});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(json::parse(r.body)["state"]["speed"], 70);
  r = call("POST", "/prompter/action", {{"fn", "Speed"}, {"value", "inf"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(json::parse(r.body)["error"], "Invalid value: inf");
  r = call("POST", "/prompter/action", {{"fn", "PrompterSpeed"}, {"value", ""}});
  EXPECT_EQ(json::parse(r.body)["error"], "Missing speed");  // an empty value still sent
  r = call("POST", "/prompter/action", {{"fn", "Load"}, {"value", "/etc/passwd"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(json::parse(r.body)["error"],
            std::string("Unable to open /etc/passwd") + kRemoteFolderRule);
  EXPECT_EQ(prompter::prompterParams("tp").text, p.text);
}

}  // namespace
}  // namespace brv
