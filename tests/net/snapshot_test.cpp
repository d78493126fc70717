// The telestrator page's messages (a tap on a multiview, drawing messages
// for a Telestrator input) and the JPEG encoding of snapshots.
#include <gtest/gtest.h>

#include <QImage>

#include "net/snapshot.h"
#include "net_test_env.h"
#include "state/json_map.h"

using namespace brv;
using namespace brv::net;

namespace {

// Adds nothing to NetTest; it gives these tests a suite name of their own.
struct Telestrator : test::NetTest {};

TEST_F(Telestrator, ErrorsAndDrawingMessages) {
  struct Case {
    const char* body;
    int status;
    const char* reply;
  };
  const Case cases[] = {
      {"not json", 400, R"({"error":"Invalid request"})"},
      {"[1,2]", 400, R"({"error":"Invalid request"})"},
      {"{}", 400, R"({"error":"No Telestrator input"})"},
      {R"({"action":"stroke","input":"1"})", 400, R"({"error":"Input is not a Telestrator"})"},
      {R"({"action":"stroke","input":"9"})", 400, R"({"error":"No Telestrator input"})"},
      {R"({"action":"clear","input":true})", 400, R"({"error":"No Telestrator input"})"},
  };
  // The Camera is the only input at this point, so "1" finds an input of the wrong type while "9"
  // finds none, which is why their errors differ.
  addInput("cam", "Camera");
  for (const Case& c : cases) {
    const api::Reply r = api::telestrator(c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(r.body, c.reply) << c.body;
    EXPECT_EQ(r.contentType, "application/json") << c.body;
  }

  // With a Telestrator input the message goes to it, written compactly.
  addInput("tele", "Board").type = "Telestrator";
  // Filled by the handler below and read as soon as api::telestrator returns, so the function has
  // to run within that call.
  FunctionCall seen;
  addFunction("TelestratorDraw", [&](const FunctionCall& call) { seen = call; });
  // The number 2.7 reaches the second input, yet the message passed on keeps 2.7. Its keys come
  // out in alphabetical order, not in the order sent.
  const api::Reply r = api::telestrator(R"({ "points": [1, 2], "action": "stroke", "input": 2.7 })");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{}");
  EXPECT_EQ(seen.input(), "tele");
  EXPECT_EQ(seen.value(), R"({"action":"stroke","input":2.7,"points":[1,2]})");
}

TEST_F(Telestrator, TapOnAMultiviewPutsTheInputIntoPreview) {
  addInput("a", "Alpha");
  addInput("b", "Bravo");
  store.settings.outputs.multiView.resize(2);
  // Not a multiview behind the telestrator: nothing to tap.
  EXPECT_EQ(api::telestrator(R"({"action":"tap","x":0.1,"y":0.1})").body,
            R"({"error":"The background is not a MultiView"})");
  // Layout 0: preview and output on top, then the inputs from y 0.5.
  api::Reply r = api::telestrator(R"({"action":"tap","view":"MultiView","x":0.3,"y":0.6})");
  ASSERT_EQ(r.status, 200);
  // With these arguments a parse error gives a discarded value instead of an exception, so the
  // next check fails and prints the body.
  const json reply = json::parse(r.body, nullptr, false);
  ASSERT_TRUE(reply.is_object()) << r.body;
  // The expected number and title are read from the switcher's own preview, so the reply must
  // describe the input that really went there.
  const std::string key = engine.switcher().previewAndActive(kMainMix).first.value_or("");
  const InputState* shown = store.input(key);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(reply["preview"], shown->number);
  EXPECT_EQ(reply["title"], shown->title);
  // The big cells and outside the picture change nothing.
  EXPECT_EQ(api::telestrator(R"({"action":"tap","view":"multiview","x":0.2,"y":0.2})").body, "{}");
  // Positions are fractions of the picture, so x 1.5 lies beyond its right edge. The view name is
  // matched in any case.
  EXPECT_EQ(api::telestrator(R"({"action":"tap","view":"multiview","x":1.5,"y":0.2})").body, "{}");
  // With one multiview left, "multiview2" names none; the tap is at the same point that worked
  // above, so only the view can cause the error.
  store.settings.outputs.multiView.resize(1);
  EXPECT_EQ(api::telestrator(R"({"action":"tap","view":"multiview2","x":0.3,"y":0.6})").body,
            R"({"error":"No MultiView"})");
}

TEST(EncodeJpeg, ScalesAndEncodes) {
  // A null image gives an empty string, which is how a caller sees that there is no picture.
  EXPECT_TRUE(encodeJpeg(QImage(), 320, 75).empty());
  QImage red(640, 360, QImage::Format_RGBA8888_Premultiplied);
  red.fill(QColor(255, 0, 0));
  const std::string bytes = encodeJpeg(red, 320, 75);
  ASSERT_FALSE(bytes.empty());
  QImage back;
  ASSERT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                static_cast<int>(bytes.size()), "JPEG"));
  // The width is brought to 320 and the height follows: 360 * 320 / 640 = 180.
  EXPECT_EQ(back.size(), QSize(320, 180));
  const QColor centre = back.pixelColor(160, 90);
  // JPEG is lossy, so the colour is checked within bounds and not for equality.
  EXPECT_GE(centre.red(), 245);
  EXPECT_LE(centre.green(), 10);
}

}  // namespace
