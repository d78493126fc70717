/*
 * Tests the chart-matching window through its JSON command and its own methods, from finding the
 * chart to storing the result. The fixture opens the window by command and swaps its still for a
 * painted one; the window then fits a transform, and applying it writes to the input in the global
 * store, which the tests read back. Since store and window are global, the fixture resets the
 * store before each test and deletes the window after it. The last tests cover the correction
 * arithmetic, LUT file names and module registration without the fixture.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "app/paths.h"
#include "test_support.h"
#include "app/store.h"
#include "chart_still.h"
#include "app/registries/ui_catalog.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "state/test_hooks.h"
#include "workspace/colourmatch/ui/colour_match_commands.h"
#include "workspace/colourmatch/ui/colour_match_module.h"
#include "workspace/colourmatch/ui/colour_match_window.h"

using namespace brv;
using json = nlohmann::json;

namespace {

InputState& addCamera(const std::string& key, const std::string& title) {
  InputState in;
  in.key = key;
  in.title = title;
  in.type = "Colour";
  Store::get().production.inputs.push_back(in);
  Store::get().renumber();
  return Store::get().production.inputs.back();
}

// A window of the input showing a painted still of the Classic chart as a
// camera with a gain and crosstalk would; no compositor is running, so the
// window's own still is replaced.
struct MatchFixture : ::testing::Test {
  QTemporaryDir data;
  void SetUp() override {
    Store::get().production = ProductionState();
    Paths::setDataDirOverride(data.path());
    // The slash, the colon and the two-byte letter are there for the file name and title checks.
    addCamera("cam", "Cam 1 / Wide: \xC3\x9C");
    addCamera("other", "Other");
  }
  void TearDown() override {
    // A window left open would be reused by the next test, still showing this test's picture.
    if (ColourMatchWindow* w = colourMatchWindow()) delete w;
    Paths::setDataDirOverride(QString());
  }
  ColourMatchWindow& openWithStill() {
    // An empty command is enough to open the window for the input.
    const json first = json::parse(colourMatchCommand(Engine::get(), "cam", "{}"));
    EXPECT_FALSE(first.contains("error"));
    ColourMatchWindow* w = colourMatchWindow();
    const cm::Chart& chart = *cm::chart("ColorCheckerClassic");
    test::ChartScene scene;
    // Works in linear light: red and blue each take a tenth from green, then all are scaled by
    // 0.8. The weights of each channel add up to 1, so greys stay grey: a linear 0.5 becomes 0.4
    // in all three. A matrix can undo this, which is why the tests may expect small errors.
    scene.colour = [&chart](int i) {
      const cm::Rgb l = cm::toLinear(cm::referenceVideo(chart, i));
      return cm::toVideo(cm::Rgb{0.8 * (0.9 * l[0] + 0.1 * l[1]), 0.8 * l[1], 0.8 * (0.1 * l[1] + 0.9 * l[2])});
    };
    w->frozen = test::paintChart(chart, scene);
    // Only the size matches the painted still; the image is plain grey. The chart is therefore
    // found in `frozen`, not in this picture.
    w->frozenImage = QImage(w->frozen.width, w->frozen.height, QImage::Format_RGB888);
    w->frozenImage.fill(Qt::gray);
    return *w;
  }
  static const InputState& cam() { return *Store::get().input("cam"); }
};

}  // namespace

TEST_F(MatchFixture, CommandsFindFitAndApplyIntoTheColourCorrection) {
  ColourMatchWindow& w = openWithStill();
  // Applying must clear the manual lift, which would otherwise add to the match, but must leave
  // the display setting alone.
  Store::get().updateInput("cam", [](InputState& in) {
    in.colourCorrection.liftY = 0.2;
    in.colourCorrection.display = "ColourBars";
  }, false);
  // "LUT" is no mode word: it applies into the colour correction.
  const json r = json::parse(colourMatchCommand(Engine::get(), "cam", R"({"find":true,"apply":"LUT"})"));
  EXPECT_TRUE(r["found"].get<bool>()) << r.dump();
  ASSERT_TRUE(r["ok"].get<bool>()) << r["message"];
  EXPECT_LT(r["meanAfter"].get<double>(), 1.0);
  EXPECT_GT(r["meanBefore"].get<double>(), r["meanAfter"].get<double>());
  EXPECT_TRUE(r["applied"].get<bool>());
  EXPECT_EQ(r["measured"].size(), 24u);
  EXPECT_EQ(r["targets"], json::array({"Chart"}));
  // dump() adds no spaces of its own, so this requires every key and text in the reply, the
  // message included, to be free of them.
  EXPECT_EQ(r.dump().find(' '), std::string::npos);
  const ColourCorrection& cc = cam().colourCorrection;
  EXPECT_TRUE(cc.on);
  EXPECT_EQ(cc.liftY, 0.0);
  EXPECT_EQ(cc.display, "ColourBars");
  EXPECT_TRUE(cc.match.enabled);
  // 9 is a 3 x 3 matrix, 99 is three curves of 33 points, and 72 is 24 patches of three channels.
  EXPECT_EQ(cc.match.matrix.size(), 9u);
  EXPECT_EQ(cc.match.curves.size(), 99u);
  EXPECT_EQ(cc.match.patches.size(), 72u);
  EXPECT_EQ(cc.match.target, "Chart");
  EXPECT_EQ(cc.match.targetTitle, "Chart");
  EXPECT_TRUE(cam().effects.empty());
  // The stored transform is what the window previews.
  cm::Transform t;
  std::copy(cc.match.matrix.begin(), cc.match.matrix.end(), t.matrix.begin());
  // The curves are stored one after another: k = 40 is point 7 of curve 1.
  for (size_t k = 0; k < 99; ++k) t.curves[k / 33][k % 33] = static_cast<float>(cc.match.curves[k]);
  EXPECT_EQ(t.matrix, w.fit.transform.matrix);
  // The two agree only if the manual controls are neutral after applying, so this also covers the
  // reset lift.
  const cm::Rgb viaCorrection = correctColour(cc, {0.5, 0.4, 0.3}), direct = t.apply({0.5, 0.4, 0.3});
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(viaCorrection[c], direct[c], 1e-12);
}

TEST_F(MatchFixture, LutApplyWritesOneFileAndKeepsUserEffects) {
  ColourMatchWindow& w = openWithStill();
  EffectState user;
  user.id = "mine";
  user.type = "LUT";
  user.file = "/somewhere/look.cube";
  Store::get().updateInput("cam", [&](InputState& in) { in.effects = {user}; }, false);
  ASSERT_TRUE(w.findAndAnalyse());
  ASSERT_TRUE(w.fit.ok);
  ASSERT_TRUE(w.applyMatch(1));
  // Both files stay on disk, but the second effect replaces the first: the input ends with the
  // user's own effect and one LUT.
  ASSERT_TRUE(w.applyMatch(1));  // again within the same second: a name of its own
  const auto& effects = cam().effects;
  ASSERT_EQ(effects.size(), 2u);
  EXPECT_EQ(effects[0].id, "mine");
  const std::string file = *effects[1].file;
  const QString name = QFileInfo(QString::fromStdString(file)).fileName();
  // The slash, the colon and the two-byte letter each become one underscore.
  EXPECT_TRUE(name.startsWith("Cam 1 _ Wide_ _ chart match ")) << name.toStdString();
  EXPECT_TRUE(name.endsWith(".cube"));
  EXPECT_EQ(QFileInfo(QString::fromStdString(file)).absolutePath(), QDir(data.path()).filePath("LUTs"));
  EXPECT_EQ(QDir(data.filePath("LUTs")).entryList(QDir::Files).size(), 2);
  EXPECT_EQ(effects[1].type, "LUT");
  EXPECT_EQ(effects[1].strength, 1.0);
  EXPECT_EQ(effects[1].id.size(), 36u);
  // With the transform in the LUT, the correction must not hold it as well, or it would act twice.
  EXPECT_FALSE(cam().colourCorrection.match.enabled);
  EXPECT_TRUE(cam().colourCorrection.match.curves.empty());
  const QByteArray text = test::readFile(QString::fromStdString(file));
  EXPECT_TRUE(text.startsWith("TITLE \"Cam 1 / Wide: \xC3\x9C chart match\"\n"));
  // One line for each of the 33 * 33 * 33 = 35937 table entries and five more, the title among
  // them.
  EXPECT_EQ(text.count('\n'), 5 + 33 * 33 * 33);

  // Reference only: the picture's correction and effects stay.
  Store::get().updateInput("cam", [](InputState& in) { in.colourCorrection.gain = {1.2, 1, 1}; }, false);
  // Keeps the measured patches and error for other inputs to match to, without switching the match
  // on.
  ASSERT_TRUE(w.applyMatch(2));
  EXPECT_EQ(cam().colourCorrection.gain[0], 1.2);
  EXPECT_EQ(cam().effects.size(), 2u);
  EXPECT_FALSE(cam().colourCorrection.match.enabled);
  EXPECT_EQ(cam().colourCorrection.match.patches.size(), 72u);
  EXPECT_GT(cam().colourCorrection.match.deltaEBefore, 0.0);

  // A LUT that cannot be written changes nothing and is reported.
  EXPECT_FALSE(w.writeCube(data.filePath("no/such/folder/x.cube")));
}

TEST_F(MatchFixture, FailuresAnswerWithoutChanges) {
  ColourMatchWindow& w = openWithStill();
  // Corners off the picture: no fit, so no check of the rendered picture.
  const json r = json::parse(colourMatchCommand(Engine::get(), 
      "cam", R"({"corners":[2,2,3,2,3,3,2,3],"verify":true,"compareTo":"other","compareCorners":[0,0,0,0,0,0,0]})"));
  // Corners are fractions of the picture, so 2 and 3 lie outside it. Without a fit the requested
  // check reports an error instead of a mean, and seven numbers are too few for the four compare
  // corners.
  EXPECT_FALSE(r["ok"].get<bool>());
  EXPECT_EQ(r["gpuError"], "no picture");
  EXPECT_FALSE(r.contains("gpuMean"));
  EXPECT_FALSE(r.contains("compareMean"));
  EXPECT_FALSE(w.applyMatch(0));
  EXPECT_FALSE(w.applyMatch(1));
  // Neither refused apply may leave a half-written match behind.
  EXPECT_EQ(cam().colourCorrection.match, ChartMatch());
  // "snap" without "corners" leaves the handles; text that is not JSON
  // still answers.
  const json again = json::parse(colourMatchCommand(Engine::get(), "cam", R"({"snap":true})"));
  EXPECT_EQ(again["corners"][0], 2.0);
  EXPECT_FALSE(json::parse(colourMatchCommand(Engine::get(), "cam", "not json")).contains("error"));
  // A target input without kept patches.
  w.targetBox->addItem("Other", QString("other"));
  // Changing the selection fits again at once, so the message can be read on the next line.
  w.targetBox->setCurrentIndex(w.targetBox->count() - 1);
  EXPECT_EQ(w.fit.message, "The input matched to has no patches of this chart");
  EXPECT_EQ(json::parse(colourMatchCommand(Engine::get(), "nobody", "{}")), json({{"error", "no window"}}));
}

TEST_F(MatchFixture, MatchingToAnotherInputAndSavingThePreset) {
  ColourMatchWindow& w = openWithStill();
  ASSERT_TRUE(w.findAndAnalyse());
  ASSERT_TRUE(w.applyMatch(2));
  // A copy, since it is used after the window has been deleted.
  const std::vector<double> kept = cam().colourCorrection.match.patches;
  Store::get().updateInput("other", [&](InputState& in) {
    in.colourCorrection.match.chart = "ColorCheckerPassportVideo";  // same patch set
    in.colourCorrection.match.patches = kept;
  }, false);
  // The target list is filled when a window opens, so the new patches need a new window. `w` must
  // not be used from here on.
  delete &w;
  // A new window of "cam" offers "other", which keeps the same patches.
  ColourMatchWindow& mine = openWithStill();
  // The chart itself and "other": a different chart name is accepted when its patches are the
  // same.
  EXPECT_EQ(mine.targetBox->count(), 2);
  const QString path = data.filePath("cc.json");
  const json r = json::parse(colourMatchCommand(Engine::get(), 
      "cam", (R"({"target":"other","savePreset":")" + path.toStdString() + R"("})").c_str()));
  EXPECT_EQ(r["target"], "other");
  ASSERT_TRUE(r["ok"].get<bool>()) << r["message"];
  EXPECT_LT(r["meanAfter"].get<double>(), 0.5);  // the same camera matched to itself
  EXPECT_TRUE(r["presetSaved"].get<bool>());
  const json saved = json::parse(test::readFile(path).toStdString());
  // The preset holds the whole correction, manual controls included, not just the match.
  for (const char* key : {"on", "lift", "liftY", "gamma", "gammaY", "gain", "gainY", "hue", "saturation",
                          "display", "match"})
    EXPECT_TRUE(saved.contains(key)) << key;
}

TEST(ColourMatchRules, CorrectionOfKeptPatchesAndLutNames) {
  ColourCorrection cc;
  cc.liftY = 0.1;
  // The lift raises black to 0.1 and fades out towards white, which stays at 1.
  EXPECT_NEAR(correctColour(cc, {0, 0, 0})[0], 0.1, 1e-12);
  EXPECT_NEAR(correctColour(cc, {1, 1, 1})[2], 1.0, 1e-12);
  cc.on = false;
  // Compared exactly: a correction that is off returns its input untouched.
  EXPECT_EQ(correctColour(cc, {0.2, 0.3, 0.4}), (cm::Rgb{0.2, 0.3, 0.4}));
  EXPECT_EQ(chartMatchLutName("Cam 1 / Wide: \xC3\x9C", "20261218-101500"),
            "Cam 1 _ Wide_ _ chart match 20261218-101500.cube");
  EXPECT_EQ(chartMatchLutName("a-b_c", "x"), "a-b_c chart match x.cube");
}

TEST(ColourMatchModule, HarnessOperationOnlyWhileTheHarnessRuns) {
  ModuleContext context{Store::get(), Engine::get(), Engine::get().sourceTypes()};
  colourmatch::init(context);
  const auto* op = TestOperations::find("colourMatch");
  ASSERT_NE(op, nullptr);
  TestHooks::harnessActive() = false;
  // The operation stays registered but answers with nothing while the harness is off.
  EXPECT_EQ((*op)({"cam", "{}"}).toString(), QString());
  EXPECT_TRUE(static_cast<bool>(UiCatalog::openColourMatch()));
  colourmatch::shutdown();
  // Shutdown has to withdraw the opener, or the catalogue would keep calling into a module that
  // has ended.
  EXPECT_FALSE(static_cast<bool>(UiCatalog::openColourMatch()));
}
