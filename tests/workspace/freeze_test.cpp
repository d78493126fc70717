// Freezing the Output and taking stills, with the compositor's read-back
// and the Freeze Frame input's picture replaced by the test's own.
#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "state/api_error.h"
#include "test_support.h"
#include "workspace/freeze/freeze.h"
#include "workspace/freeze/freeze_module.h"
#include "workspace/freeze/view_grab.h"
#include "workspace_fixture.h"

using namespace brv;
using namespace brv::workspace;

namespace {

// Starts the freeze module on a test store with three inputs, camera on air and overlays 0, 3 and
// 9 showing. The picture source and the check that a picture has loaded are replaced by callbacks,
// so each test decides what is captured and whether the frame ever arrives.
struct FreezeTest : ::testing::Test {
  test::WorkspaceFixture f{{{"workspace_freeze", &freezing::init, &freezing::shutdown}}};
  std::vector<ViewKind> reads;
  bool pictureArrives = true;
  // Stills go under Documents, which test mode leaves where it is: each test
  // has a home of its own, so test programs run side by side never write
  // into (or remove) one another's stills folder.
  QTemporaryDir home;
  // Read when the fixture is built, before SetUp changes them. A variable that was not set gives a
  // null array, which TearDown tells apart from an empty one.
  QByteArray savedHome = qgetenv("HOME"), savedConfig = qgetenv("XDG_CONFIG_HOME");
  void SetUp() override {
    QStandardPaths::setTestModeEnabled(true);
    ASSERT_TRUE(home.isValid());
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
    // Records every view asked for, so a test can check which picture a command chose, and answers
    // with a plain image that has an alpha channel.
    setViewReader([this](const ViewKind& view) {
      reads.push_back(view);
      QImage image(64, 36, QImage::Format_RGBA8888_Premultiplied);
      image.fill(view.kind == ViewKind::kPreview ? Qt::blue : Qt::red);
      return image;
    });
    // Reads the flag at each call, not once, so a test can let the picture arrive while a freeze
    // is already waiting.
    setPictureProbe([this](const std::string&) { return pictureArrives; });
    test::wsInput("cam", "Camera");
    test::wsInput("gfx", "Graphics");
    test::wsInput("bug", "Bug");
    Store::get().production.active = "cam";
    auto& overlays = Store::get().production.overlays;
    overlays[0].input = "gfx";
    overlays[0].phase = "on";
    overlays[3].input = "bug";
    overlays[3].phase = "on";
    overlays[9].input = "bug";
    overlays[9].phase = "on";
  }
  void TearDown() override {
    // Both callbacks hold a pointer to this fixture, so they must be gone before it is destroyed.
    setViewReader({});
    setPictureProbe({});
    qputenv("HOME", savedHome);
    if (savedConfig.isNull())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", savedConfig);
  }
  const ProductionState& p() { return Store::get().production; }
  QStringList freezeFiles() {
    return QDir(f.data.path() + "/freeze").entryList({"freeze-*.png"}, QDir::Files);
  }
};

}  // namespace

TEST_F(FreezeTest, FreezeCutsToTheFrameAndUnfreezeBringsTheOverlaysBack) {
  f.run("FreezeOutput");
  ASSERT_TRUE(freezeState().frozen);
  const std::string frame = freezeState().freezeKey;
  EXPECT_EQ(Store::get().input(frame)->title, "Freeze Frame");
  EXPECT_EQ(p().active, frame);
  EXPECT_EQ(p().overlays[0].phase, "off");
  EXPECT_EQ(p().overlays[3].phase, "off");
  EXPECT_EQ(p().overlays[9].phase, "on");  // beyond the eight channels
  EXPECT_EQ(freezeFiles().size(), 1u);
  f.run("FreezeOutput");  // again: nothing
  // The three inputs from SetUp and one Freeze Frame; a second freeze must not add another.
  EXPECT_EQ(p().inputs.size(), 4u);

  f.run("FreezeOutputToggle");
  EXPECT_FALSE(freezeState().frozen);
  EXPECT_EQ(p().active, "cam");
  EXPECT_EQ(p().overlays[0].input, "gfx");
  // Any phase but off will do, so an overlay still on its way in also counts as back.
  EXPECT_NE(p().overlays[0].phase, "off");
  EXPECT_NE(p().overlays[3].phase, "off");

  // The same Freeze Frame input takes the next picture, the old file goes.
  const QString first = freezeFiles().value(0);
  // With the title changed, the input can only be found again by its key, so the count must stay
  // at four.
  Store::get().input(frame)->title = "Renamed";
  // Time moves on both the fixture's clock and the real one before the second picture is saved, as
  // its file must get a new name.
  f.clock->advance(5);
  QThread::msleep(5);
  f.run("FreezeOutput");
  EXPECT_EQ(p().inputs.size(), 4u);
  EXPECT_EQ(freezeState().freezeKey, frame);
  ASSERT_EQ(freezeFiles().size(), 1u);
  EXPECT_NE(freezeFiles()[0], first);
  EXPECT_EQ(QString::fromStdString(*Store::get().input(frame)->source.path),
            f.data.path() + "/freeze/" + freezeFiles()[0]);
}

TEST_F(FreezeTest, AFrameThatNeverLoadsChangesNothingOnAir) {
  // The freeze stays pending until it gives up. Camera and overlays must be untouched after that,
  // so the cut may only come once the picture has loaded.
  pictureArrives = false;
  f.run("FreezeOutput");
  EXPECT_TRUE(freezeState().pending);
  ASSERT_TRUE(test::waitFor([] { return !freezeState().pending; }));
  EXPECT_FALSE(freezeState().frozen);
  EXPECT_EQ(p().active, "cam");
  EXPECT_EQ(p().overlays[0].phase, "on");
  EXPECT_EQ(p().overlays[3].phase, "on");
}

TEST_F(FreezeTest, SwitchingAwayOrRemovingTheFrameEndsTheFreeze) {
  f.run("FreezeOutput");
  // Cuts on the switcher itself, past the freeze commands. The module can only learn of it from
  // the store, hence the touch and the run of pending events before the state is read.
  f.engine->switcher().cut(kMainMix, std::string("gfx"));
  Store::get().touch();
  test::processPending();
  EXPECT_FALSE(freezeState().frozen);
  f.run("UnfreezeOutput");
  EXPECT_EQ(p().active, "gfx");  // nothing cut back
  EXPECT_EQ(p().overlays[0].phase, "off");
}

TEST_F(FreezeTest, NoPictureIsAnError) {
  setViewReader([](const ViewKind&) { return QImage(); });
  EXPECT_EQ(f.failure("FreezeOutput"), "No Output picture to freeze");
  EXPECT_EQ(f.failure("SnapshotToInput"), "Nothing to capture");
  // Both commands have to fail before they add an input, which leaves the three from SetUp.
  EXPECT_EQ(p().inputs.size(), 3u);
}

TEST_F(FreezeTest, StillsBecomeImageInputs) {
  // Value and Input name different views here, and Value wins.
  f.run("SnapshotToInput", {{"Value", "Preview"}, {"Input", "cam"}});
  EXPECT_EQ(reads.back().kind, ViewKind::kPreview);
  // A number counts inputs from 1, so 2 is the second one added in SetUp.
  f.run("SnapshotToInput", {{"Input", "2"}});
  EXPECT_EQ(reads.back().kind, ViewKind::kInput);
  EXPECT_EQ(reads.back().key, "gfx");
  f.run("SnapshotToInput");
  EXPECT_EQ(reads.back().kind, ViewKind::kOutput);
  EXPECT_EQ(f.failure("SnapshotToInput", {{"Value", "Nobody"}}), "Input not found: Nobody");
  // Three stills on top of the three inputs; the call with an unknown name adds none. This also
  // guards the back() below.
  ASSERT_EQ(p().inputs.size(), 6u);
  const InputState& still = p().inputs.back();
  EXPECT_EQ(still.type, "Image");
  const QString file = QString::fromStdString(*still.source.path);
  EXPECT_TRUE(file.startsWith(freezing::stillsFolder() + "/Still "));
  // The reader's image has an alpha channel, but the saved still must not.
  EXPECT_TRUE(QImage(file).format() == QImage::Format_RGB32 || !QImage(file).hasAlphaChannel());
  // The title's time is the file name's.
  EXPECT_TRUE(file.contains(QString::fromStdString(still.title.substr(6)).replace(':', '-')));
}

// A freeze, an unfreeze or a toggle with nothing to do answers why; one
// that acts answers as before.
TEST_F(FreezeTest, CallsThatFindNothingToDoSaySo) {
  pictureArrives = false;  // the freeze waits for its picture
  EXPECT_EQ(f.run("UnfreezeOutput"), "Nothing changed: the Output is not frozen");
  EXPECT_EQ(f.run("FreezeOutput"), "");
  ASSERT_TRUE(freezeState().pending);
  // While the freeze waits for its picture, neither the toggle nor the unfreeze cancels it; all
  // three only report the wait.
  for (const char* name : {"FreezeOutput", "FreezeOutputToggle", "UnfreezeOutput"})
    EXPECT_EQ(f.run(name), "Nothing changed: the Output is being frozen") << name;
  pictureArrives = true;
  // No new command is sent: the waiting freeze asks again by itself and finishes once the flag has
  // changed.
  ASSERT_TRUE(test::waitFor([] { return freezeState().frozen; }));
  EXPECT_EQ(f.run("FreezeOutput"), "Nothing changed: the Output is already frozen");
  EXPECT_EQ(f.run("FreezeOutputToggle"), "");
  EXPECT_FALSE(freezeState().frozen);
  EXPECT_EQ(p().active, "cam");
}
