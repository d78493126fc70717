// Custom title documents: reading, fields and painting.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "state/input_records.h"
#include "support/test_support.h"
#include "titles/custom_title.h"
#include "titles/kit_test_support.h"

namespace brv::titles {
namespace {

// Width and height set the units that layer positions are measured in. Tests that paint on a small
// canvas pass its size here as well, so that one layer unit is one pixel and the sampled points
// can be read straight off the boxes.
json doc(json layers, double w = 1920, double h = 1080) {
  return json{{"format", "Brivane-title"}, {"width", w}, {"height", h}, {"layers", std::move(layers)}};
}

// The animation is set to "None" because a layer without that key is still invisible at progress
// 0, as EntranceTiming checks. Boxes made here show whatever the progress is, unless a test
// overrides the key.
json box(const char* type, double x, double y, double w, double h, const char* fill) {
  return json{{"type", type}, {"x", x}, {"y", y}, {"w", w}, {"h", h}, {"fill", fill}, {"animation", "None"}};
}

// To be accepted, a file has to be strict JSON, its format has to be exactly the expected string,
// and its layers have to be an array, which may be empty. An object in place of the array and a
// comment after the closing brace are both refused.
TEST(CustomTitle, ReadsOnlyTitleDocuments) {
  QTemporaryDir dir;
  struct Case {
    const char* body;
    bool ok;
  } cases[] = {
      {R"({"format":"Brivane-title","layers":[]})", true},
      {R"({"format":"Brivane-title"})", false},
      {R"({"format":"Brivane-title","layers":{}})", false},
      {R"({"format":"Other","layers":[]})", false},
      {R"({"format":7,"layers":[]})", false},
      {R"([1,2])", false},
      {R"(not json)", false},
      {R"({"format":"Brivane-title","layers":[]} // comment)", false},
  };
  int i = 0;
  for (const Case& c : cases) {
    const QString path = dir.filePath(QString("t%1.brvptitle").arg(i++));
    // Asserted, because a file that was never written would also read as no value and let the
    // refusal cases pass for the wrong reason.
    ASSERT_TRUE(test::writeFile(path, c.body));
    EXPECT_EQ(readTitleJson(path).has_value(), c.ok) << c.body;
  }
  EXPECT_FALSE(readTitleJson(dir.filePath("missing.brvptitle")).has_value());
  // A directory in place of a file gives no value, just as a missing path does.
  EXPECT_FALSE(readTitleJson(dir.path()).has_value());
}

// Five entries give four fields, in layer order: the bare string is skipped without shifting the
// others. Shapes offer their fill colour, text layers their text and images their source.
TEST(CustomTitle, FieldsFollowLayers) {
  const json d = doc({{{"type", "rect"}, {"name", "Bar"}},
                      {{"type", "text"}, {"name", "Title"}, {"text", "Hi"}, {"visible", false}},
                      {{"type", "image"}, {"name", "Logo"}, {"src", "a.png"}},
                      {{"type", "star"}, {"name", "S"}, {"fill", 5}},
                      "not a layer"});
  const std::vector<TitleField> f = customTitleFields(d);
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0].name, "Bar.Fill.Color");
  EXPECT_EQ(f[0].type, "Color");
  // The layer has no fill, so the field reports white.
  EXPECT_EQ(f[0].value, "#FFFFFF");
  EXPECT_EQ(f[1].name, "Title.Text");
  EXPECT_EQ(f[1].value, "Hi");
  // A hidden layer still gives its field; only the flag tells it apart.
  EXPECT_FALSE(f[1].visible);
  EXPECT_EQ(f[2].name, "Logo.Source");
  EXPECT_EQ(f[2].type, "Image");
  // A fill of the wrong type does not cost the layer its field.
  EXPECT_EQ(f[3].name, "S.Fill.Color");
  EXPECT_TRUE(customTitleFields(json{{"format", "Brivane-title"}}).empty());
}

// The document stays 1920 by 1080 while the canvas shrinks. At scale 2 the red box, 100 to 300
// across and 100 to 200 down, has to land on 50 to 150 and 50 to 100.
TEST(CustomTitle, HalfSizePictureHalvesBoxes) {
  json d = doc({box("rect", 100, 100, 200, 100, "#FF0000"), box("rect", 400, 300, 100, 100, "#0000FF")});
  for (int scale : {1, 2}) {
    Canvas c(1920 / scale, 1080 / scale);
    DrawCtx ctx = c.ctx();
    drawCustom(ctx, d, false);
    c.end();
    EXPECT_EQ(c.at(150 / scale, 150 / scale), qRgba(255, 0, 0, 255));
    // Just inside the far corner: 298 and 198 become 149 and 99 at half size, the last pixel of
    // the box each way.
    EXPECT_EQ(c.at(298 / scale, 198 / scale), qRgba(255, 0, 0, 255));
    EXPECT_EQ(c.at(450 / scale, 350 / scale), qRgba(0, 0, 255, 255));
    EXPECT_EQ(qAlpha(c.at(10, 10)), 0);
    // Just past the right edge: 304 becomes 152 at half size, where the box ends at 150.
    EXPECT_EQ(qAlpha(c.at(304 / scale, 150 / scale)), 0);
  }
}

// These layers give no position or size, so the cases also rely on the default box covering the
// sampled point.
TEST(CustomTitle, EntranceTiming) {
  // Fade at progress 0 is invisible; delay 0.95 at progress 1 is fully in;
  // "None" shows at once.
  struct Case {
    json layer;
    double progress;
    int alpha;
  } cases[] = {
      {json{{"type", "rect"}, {"fill", "#FF0000"}, {"animation", "Fade"}}, 0.0, 0},
      {json{{"type", "rect"}, {"fill", "#FF0000"}}, 0.0, 0},
      {json{{"type", "rect"}, {"fill", "#FF0000"}, {"delay", 5}}, 1.0, 255},
      {json{{"type", "rect"}, {"fill", "#FF0000"}, {"animation", "None"}}, 0.0, 255},
      {json{{"type", "rect"}, {"fill", "#FF0000"}, {"animation", "Zoom"}}, 0.0, 0},
  };
  for (const Case& k : cases) {
    Canvas c(200, 200);
    DrawCtx ctx = c.ctx();
    ctx.progress = k.progress;
    drawCustom(ctx, doc({k.layer}, 200, 200), false);
    c.end();
    EXPECT_EQ(qAlpha(c.at(10, 10)), k.alpha) << k.layer.dump();
  }
}

TEST(CustomTitle, FlyRightStartsBeyondTheEdge) {
  json layer = box("rect", 50, 50, 100, 100, "#FF0000");
  layer["animation"] = "Fly";
  layer["direction"] = "Right";
  layer["opacity"] = 1;
  Canvas c(400, 200);
  DrawCtx ctx = c.ctx();
  ctx.progress = 0;
  c.image();  // the picture is empty before painting
  drawCustom(ctx, doc({layer}, 400, 200), false);
  c.end();
  // At progress 0 the box starts 20 units past the right edge, with its left side at 420 on a
  // canvas 400 wide, so nothing is inked.
  EXPECT_TRUE(c.inkBox().isEmpty());
  // Halfway the box is on its way in from the right.
  Canvas half(400, 200);
  DrawCtx h = half.ctx();
  h.progress = 0.35;  // p = 0.5, e = 0.5
  drawCustom(h, doc({layer}, 400, 200), false);
  half.end();
  // The full way in is 400 - 50 + 20 = 370 units. With half of it left, the left side is at 50 +
  // 185 = 235, give or take 2 for edge smoothing.
  EXPECT_NEAR(half.inkBox().left(), 50 + 0.5 * (400 - 50 + 20), 2);
}

TEST(CustomTitle, CapsuleGradientAndFields) {
  json capsule = box("rect", 0, 0, 200, 50, "#FF0000");
  // Far more than the box can hold. It has to be cut down to a capsule, with the corners empty and
  // the middle still filled.
  capsule["radius"] = 1000;
  json grad = box("rect", 0, 100, 200, 50, "#FF0000");
  // Both good stops are blue, so the sample does not depend on the gradient's direction, and the
  // red fill would show if the gradient were ignored. The malformed third stop must not spoil the
  // other two.
  grad["gradient"] = {{"stops", {{0, "#0000FF"}, {1, "#0000FF"}, {"bad"}}}};
  json gradNoStops = box("rect", 0, 200, 200, 50, "#FF0000");
  gradNoStops["gradient"] = json::object();
  json fromField = box("rect", 0, 300, 200, 50, "#FF0000");
  fromField["name"] = "Bar";
  Canvas c(400, 400);
  DrawCtx ctx = c.ctx();
  // Answers for one field name only, so the other three layers keep the colours in the document.
  // This test passes true as the last argument of drawCustom, where the others pass false.
  ctx.text = [](const std::string& n) { return n == "Bar.Fill.Color" ? std::string("#00FF00") : std::string(); };
  drawCustom(ctx, doc({capsule, grad, gradNoStops, fromField}, 400, 400), true);
  c.end();
  EXPECT_EQ(qAlpha(c.at(1, 1)), 0);                     // rounded corner
  EXPECT_EQ(c.at(100, 25), qRgba(255, 0, 0, 255));      // capsule body
  EXPECT_EQ(c.at(100, 125), qRgba(0, 0, 255, 255));     // gradient over fill
  EXPECT_EQ(c.at(100, 225), qRgba(255, 0, 0, 255));     // no stops: fill
  EXPECT_EQ(c.at(100, 325), qRgba(0, 255, 0, 255));     // the live field
}

TEST(CustomTitle, WrongTypedKeys) {
  // A weight given as a number is ignored; a wrongly typed fill is absent.
  std::map<std::string, TitleTextDefaults> seen;
  Canvas c(200, 200);
  DrawCtx ctx = c.ctx();
  // The context holds a plain pointer, so the map has to outlive the painting. Painting fills it
  // by field name, which lets the test read the weight and size without measuring glyphs.
  ctx.defaults = &seen;
  drawCustom(ctx,
             doc({{{"type", "text"}, {"name", "T"}, {"weight", 700}, {"size", "big"}},
                  {{"type", "rect"}, {"fill", 12}, {"x", "10"}}},
                 200, 200),
             false);
  EXPECT_EQ(seen["T.Text"].weight, 600);
  EXPECT_DOUBLE_EQ(seen["T.Text"].size, 48);
  // A "type" that is no string ends the painting there; earlier layers stay.
  Canvas e(200, 200);
  DrawCtx ectx = e.ctx();
  json bad = doc({box("rect", 0, 0, 50, 50, "#FF0000"), {{"type", 3}}, box("rect", 100, 100, 50, 50, "#FF0000")},
                 200, 200);
  // The exception leaves the canvas usable: the same context is painted on again below before the
  // pixels are read.
  EXPECT_THROW(drawCustom(ectx, bad, false), TitleDocumentError);
  json crop = box("rect", 100, 100, 50, 50, "#FF0000");
  // One string among the four numbers is enough to make the crop an error, unlike the wrongly
  // typed fill above.
  crop["crop"] = {0, 0, "1", 1};
  EXPECT_THROW(drawCustom(ectx, doc({crop}, 200, 200), false), TitleDocumentError);
  e.end();
  EXPECT_EQ(e.at(25, 25), qRgba(255, 0, 0, 255));
  // Both the box after the bad type and the box with the bad crop would cover this point, so one
  // check shows that neither was painted.
  EXPECT_EQ(qAlpha(e.at(125, 125)), 0);
}

// The text is far too long for its box at any readable size, so shrinking cannot succeed by
// fitting and has to give up by itself. It must still paint something.
TEST(CustomTitle, ShrinkStops) {
  json t{{"type", "text"}, {"text", std::string(2000, 'W')}, {"shrink", true}, {"w", 100}, {"h", 50},
         {"animation", "None"}, {"font", "DejaVu Sans"}};
  Canvas c(400, 200);
  DrawCtx ctx = c.ctx();
  drawCustom(ctx, doc({t}, 400, 200), false);  // ends after at most 40 rounds
  c.end();
  EXPECT_FALSE(c.inkBox().isEmpty());
  EXPECT_LE(c.inkBox().right(), 100);  // clipped to its box
}

}  // namespace
}  // namespace brv::titles
