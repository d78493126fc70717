// The replay dialogs: the recording-time estimate and one configuration
// edit of Configure Instant Replay, export names and jobs, the fly-through
// page's helpers, and the calibration view's clicks and stored points.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>

#include "../ui/ui_kit_support.h"
#include "replay_fixture.h"
#include "show/replay/replay_export_names.h"
#include "show/replay/ui/fly_calibration.h"
#include "show/replay/ui/fly_page.h"
#include "show/replay/ui/replay_dialogs.h"
#include "show/replay/ui/replay_mini.h"
#include "show/replay/ui/replay_windows.h"
#include "ui/kit/shell.h"
#include "ui/kit/window.h"

namespace brv::test {
namespace {

using namespace replayui;

// Tests the replay dialogs together with the functions behind them. Plain cases call the helpers
// for estimates, file names, camera lists and calibration with fixed values. The fixture adds a
// Replay input first, and its cases open the real modal dialogs: a ModalAnswers object is set up
// beforehand, and its steps run inside the dialog's event loop, where they read labels and press
// buttons. What was saved is then checked in the replay configuration, the Store or the record
// passed in.
class ReplayDialogsTest : public ReplayTest {
 protected:
  ReplayDialogsTest() { addReplay(); }
};

TEST(ReplayEstimate, RateAndRecordingTime) {
  const double rate = cameraRate("HQ", 0, 1920, 1080, 30);
  EXPECT_DOUBLE_EQ(rate, 96);
  // Three cameras at 96 make 288 Mbps. 10^12 bytes are 8 x 10^12 bits, which last 27777.8 seconds
  // at that rate: 7 hours, 42 minutes and 57 seconds, the fraction cut off.
  EXPECT_EQ(estimateText(1000000000000LL, 3, rate),
            "07:42:57 recording time available for 3 cameras @ 288 Mbps");
  // With no cameras the rate is 0, and the time must read zero instead of being divided by it.
  EXPECT_EQ(estimateText(1000000000000LL, 0, 0),
            "00:00:00 recording time available for 0 cameras @ 0 Mbps");
  EXPECT_DOUBLE_EQ(cameraRate("Custom", 37, 1920, 1080, 30), 37);
  // With 0 frames a second the result is 40 / 30, about 1.33, and not zero, so a time can still be
  // worked out.
  EXPECT_DOUBLE_EQ(cameraRate("LQ", 0, 1920, 1080, 0), 40.0 / 30);
  EXPECT_EQ(estimateVolumeFolder("/a/b/c"), "/a/b");
}

TEST_F(ReplayDialogsTest, SettingsDialogEstimatesAndWritesOnceOnOk) {
  freeBytes = 1000000000000LL;
  engine.setFps(30);
  addInput("cam3", "Colour", "Camera 3");
  replay->editCfg(
      [](ReplaySource& c) {
        // The fourth key belongs to no input. It must not count in the estimate, which stays at
        // three cameras.
        c.cameras = {std::string("cam1"), std::string("cam2"), std::string("cam3"),
                     std::string("gone")};
        c.size = "1920x1080";
        c.eventNames = std::vector<std::string>(25, "n");
      },
      false);
  QString estimate;
  std::uint64_t changes = 0;
  {
    ModalAnswers answers({[&](QWidget& m) {
      estimate = m.findChild<QLabel*>("replayEstimate")->text();
      // Read just before OK, so the difference of one below covers the save alone: the dialog
      // writes its fields in a single change.
      changes = Store::get().changeCount();
      clickModalButton(m, "OK");
    }});
    openReplaySettings(nullptr);
  }
  EXPECT_EQ(estimate, "07:42:57 recording time available for 3 cameras @ 288 Mbps");
  EXPECT_EQ(Store::get().changeCount(), changes + 1);
  // The four cameras come back as sixteen slots, the unused ones empty, and the 25 event names are
  // cut to 20.
  ASSERT_EQ(cfg().cameras.size(), 16u);
  EXPECT_EQ(cfg().cameras[2], std::optional<std::string>("cam3"));
  EXPECT_FALSE(cfg().cameras[3].has_value());  // an input that is gone reads "None"
  EXPECT_EQ(cfg().eventNames.size(), 20u);
}

// At its opening width of 820 every page reads whole, without sideways
// scrolling: the Session page's sixteen camera choosers too.
TEST_F(ReplayDialogsTest, EveryPageFitsTheOpeningWidth) {
  addInput("cam3", "Colour", "A camera with a long name on the left of the stage");
  // Collects the pages that are too wide, so that one run names them together instead of stopping
  // at the first.
  QStringList cut;
  {
    ModalAnswers answers({[&](QWidget& m) {
      auto* w = qobject_cast<TabbedWindow*>(&m);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->width(), 820);
      for (QPushButton* tab : w->tabButtons()) {
        const QString name = tab->text().trimmed();
        w->select(name);
        // Lets the newly selected page be laid out; before that its viewport may still have an old
        // width.
        QApplication::processEvents();
        auto* area = qobject_cast<QScrollArea*>(w->pages()->currentWidget());
        if (!area || !area->widget()) continue;
        // Content that cannot shrink to the viewport's width would need sideways scrolling.
        if (area->widget()->minimumSizeHint().width() > area->viewport()->width())
          cut << QString("%1 needs %2 of %3")
                     .arg(name)
                     .arg(area->widget()->minimumSizeHint().width())
                     .arg(area->viewport()->width());
      }
      clickModalButton(m, "Cancel");
    }});
    openReplaySettings(nullptr);
    // Without this check a dialog that never opened would leave the list empty and pass.
    ASSERT_EQ(answers.count(), 1);
  }
  EXPECT_TRUE(cut.isEmpty()) << cut.join("; ").toStdString();
}

TEST_F(ReplayDialogsTest, DeleteAllIsNotUndoneByCancel) {
  record(kTen, 25);
  const ReplaySource before = cfg();
  // Makes sure there is something on disk to delete.
  ASSERT_GT(replay->diskBytes(), 0);
  {
    // The Yes/No box runs inside the first step, which then cancels.
    ModalAnswers answers({[](QWidget& m) {
                            for (QPushButton* b : m.findChildren<QPushButton*>())
                              if (b->text() == "Delete All") b->click();
                            clickModalButton(m, "Cancel");
                          },
                          press("Yes")});
    openReplaySettings(nullptr);
  }
  // Delete All takes effect at once, so the recording is gone although the dialog was cancelled.
  // Cancel concerns only the configuration, which is unchanged.
  EXPECT_EQ(replay->recorder(0)->size(), 0u);
  EXPECT_EQ(cfg(), before);
  // No Replay input: a toast instead of the dialog.
  Store::get().production.inputs.pop_back();
  // No answer is prepared; the count of 0 shows that no modal window came up.
  ModalAnswers none({});
  openReplaySettings(nullptr);
  EXPECT_EQ(none.count(), 0);
}

TEST(ReplayExportNames, FileNamesStayInTheFolder) {
  ReplayEvent e;
  e.id = 12;
  // Built from local time, so the name reads 14-03-05 in any time zone; 15000 ms later gives
  // 14-03-20.
  e.inPoint =
      static_cast<double>(QDateTime(QDate(2026, 1, 5), QTime(14, 3, 5)).toMSecsSinceEpoch());
  e.outPoint = e.inPoint + 15000;
  EXPECT_EQ(exportFileName("F", "replay", e, exportCameraName("1 Main Cam", 0, {}), 1),
            "F/replay - 12 - Main Cam - [14-03-05][14-03-20].mp4");
  // A clip is named after its file, without folder and suffix, and the characters ":" and "?"
  // become underscores.
  EXPECT_EQ(exportCameraName("Clips", 16, "/x/a:b?.mov"), "a_b_");
  // Only a number is left of this name, so the index supplies it: 2 + 1 gives Camera3.
  EXPECT_EQ(exportCameraName("3", 2, {}), "Camera3");
  EXPECT_EQ(exportCameraName("3 ", 2, {}), "Camera3");
  // Both the base name and the camera name try to climb out of the folder here; the file must
  // still lie directly in it.
  const QString sneaky = exportFileName("/tmp/F", "..", e, exportCameraName("1 ../../x", 0, {}), 0);
  EXPECT_EQ(QFileInfo(sneaky).absolutePath(), "/tmp/F");
  EXPECT_TRUE(sneaky.endsWith(".mov"));

  // Slashes become underscores, a part of dots alone or of nothing becomes a single one, and
  // control characters such as 0x0a and 0x7f are dropped.
  const struct {
    QString in;
    QString out;
  } parts[] = {{"1 ../../x", "1 __x"},
               {"..", "_"},
               {"...", "_"},
               {"", "_"},
               {QString("a") + QChar(0x0a) + "b" + QChar(0x7f), "ab"},
               {"a:b|c", "a_b_c"}};
  for (const auto& c : parts) EXPECT_EQ(replay::exportNamePart(c.in), c.out) << c.in.toStdString();
  // An existing file, or one planned already, is never overwritten.
  QTemporaryDir dir;
  const QString folder = dir.path();
  EXPECT_EQ(replay::freeExportPath(folder, "e.mp4"), folder + "/e.mp4");
  QFile(folder + "/e.mp4").open(QIODevice::WriteOnly);
  // Numbering starts at 2, since the plain name counts as the first.
  EXPECT_EQ(replay::freeExportPath(folder, "e.mp4"), folder + "/e 2.mp4");
  // The callback reports names that are planned but not yet on disk. "e.mp4" exists and "e 2.mp4"
  // is claimed, so 3 is the first free number.
  EXPECT_EQ(replay::freeExportPath(folder, "e.mp4",
                                   [&](const QString& p) { return p == folder + "/e 2.mp4"; }),
            folder + "/e 3.mp4");
  EXPECT_EQ(replay::freeExportPath(folder, "../e.mp4"), "");
  EXPECT_EQ(replay::freeExportPath(folder, "sub/e.mp4"), "");
}

TEST_F(ReplayDialogsTest, JoinedExportHoldsEveryRangeInOrder) {
  record(kTen, 100);
  replay->editCfg(
      [](ReplaySource& c) {
        for (int i = 0; i < 3; ++i) {
          ReplayEvent e;
          e.id = i + 1;
          // The events start a second apart and last half a second, so their ranges do not touch.
          e.inPoint = kTen + 1000.0 * i;
          e.outPoint = e.inPoint + 500;
          e.cameras = {1, 2};
          c.events.push_back(e);
        }
      },
      true);
  // The 1 selects .mp4, as 0 selects .mov. With the last argument false the events go into one
  // file that carries just the base name.
  const auto jobs = buildExportJobs(*replay, {1, 2, 3}, "/tmp/F", "replay", 1, false);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].path, "/tmp/F/replay.mp4");
  ASSERT_EQ(jobs[0].segments.size(), 5u);
  EXPECT_EQ(jobs[0].segments[0].recorder, replay->recorder(1));
  EXPECT_DOUBLE_EQ(jobs[0].segments[4].from, kTen + 2000);
  // Separate files: three events of two cameras make six jobs.
  EXPECT_EQ(buildExportJobs(*replay, {1, 2, 3}, "/tmp/F", "replay", 1, true).size(), 6u);
  // One event of one angle keeps the long name.
  replay->editCfg([](ReplaySource& c) { c.events[0].cameras = {1}; }, true);
  const auto one = buildExportJobs(*replay, {1}, "/tmp/F", "replay", 0, false);
  ASSERT_EQ(one.size(), 1u);
  // The time in the brackets depends on the local time zone, so only the two ends of the name are
  // compared.
  EXPECT_TRUE(one[0].path.startsWith("/tmp/F/replay - 1 - Camera 1 - ["));
  EXPECT_TRUE(one[0].path.endsWith("].mov"));
}

TEST(ReplayFlyPage, CamerasCellAndSummary) {
  // The dash separates like a comma and does not span a range: "1-17" is 1 and 17, and 17 is
  // dropped, as is 0. Order and duplicates are kept.
  EXPECT_EQ(parseFlyCameras("3, 1-17;2 x 0"), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(parseFlyCameras("2-2"), (std::vector<int>{2, 2}));
  FlyCamera c;
  EXPECT_EQ(calibrationSummary(&c), "Not calibrated");
  EXPECT_EQ(calibrationSummary(nullptr), "Not calibrated");
  // The width in degrees follows from the focal length: 2 x atan(1920 / 2 / 960) = 90.
  c.K = {960, 0, 960, 0, 960, 540, 0, 0, 1};
  c.width = 1920;
  c.error = 0.44;
  EXPECT_EQ(calibrationSummary(&c), QString::fromUtf8("0.4 px · 90° wide"));
}

TEST_F(ReplayDialogsTest, FlyPageApplyKeepsPromptsAndMovingCameras) {
  FlySettings fly;
  FlyPreset p;
  p.name = "Wide";
  p.cameras = {1, 2};
  p.prompt = "a prompt";
  p.provider = "Other";
  fly.presets = {p};
  std::function<void()> apply;
  // The page edits its own widgets; the settings behind the pointer are read here and written when
  // apply() is called.
  std::unique_ptr<QWidget> page(buildFlyPage(&fly, nullptr, &apply));
  auto* cams = page->findChild<QTableWidget*>("flyCameras");
  // One row for each camera the preset uses, so row 1 is camera 2.
  ASSERT_EQ(cams->rowCount(), 2);
  static_cast<QComboBox*>(cams->cellWidget(1, 1))->setCurrentIndex(1);  // camera 2 pans
  apply();
  ASSERT_EQ(fly.presets.size(), 1u);
  EXPECT_EQ(fly.presets[0].prompt, "a prompt");
  EXPECT_EQ(fly.presets[0].provider, "Dummy");
  // Only the camera that moves gets a record; camera 1 was left as it was and adds none.
  ASSERT_EQ(fly.cameras.size(), 1u);
  EXPECT_EQ(fly.cameras[0].camera, 2);
  EXPECT_EQ(fly.cameras[0].mode, "PanZoom");
  // The negative error marks a camera without a calibration, as 0 would read like a perfect one.
  EXPECT_EQ(fly.cameras[0].error, -1);
}

TEST(ReplayCalibration, ClicksPlaceRemoveAndAdvance) {
  CalibState s;
  s.click({10, 10}, Qt::LeftButton);
  EXPECT_EQ(s.status, "Pick the landmark on the left first.");
  EXPECT_TRUE(s.points.empty());
  s.current = 42;
  s.click({100, 100}, Qt::LeftButton);  // landmark 43, then the first free: 1
  EXPECT_EQ(s.current, 0);
  s.click({140, 100}, Qt::LeftButton);
  EXPECT_EQ(s.status, "2 points");
  // Equal distances: the lower landmark goes; 30 px or more: nothing.
  s.click({120, 100}, Qt::RightButton);
  // The click at 120 is 20 px from both points, and the tie goes to landmark 0.
  EXPECT_EQ(s.points.count(0), 0u);
  EXPECT_EQ(s.points.count(42), 1u);
  // Exactly 30 px from the point at 100 is already too far, so nothing is removed.
  s.click({130, 100}, Qt::RightButton);
  EXPECT_EQ(s.points.size(), 1u);
  EXPECT_EQ(s.status, "1 points");
  // A solution belongs to the points it was solved from and does not survive a change to them.
  EXPECT_TRUE(s.solutionCleared);
}

TEST(ReplayCalibration, LetterboxAndStoredPoints) {
  CalibView view;
  view.resize(1000, 1000);
  view.picture = QImage(1920, 1080, QImage::Format_RGB888);
  QPointF at;
  // The picture is scaled to 1000 x 562.5, which leaves bars of 218.75 above and below. y = 100
  // lies in the upper bar, and the view's centre maps to the picture's centre.
  EXPECT_FALSE(view.toPicture({500, 100}, &at));  // the bar above the picture
  ASSERT_TRUE(view.toPicture({500, 500}, &at));
  EXPECT_NEAR(at.x(), 960, 1e-9);
  EXPECT_NEAR(at.y(), 540, 1e-9);
  FlyCamera record;
  record.width = 1920;
  record.height = 1080;
  // Stored as flat triples of landmark, x and y. Landmark 99 does not exist, the later entry for 3
  // replaces the earlier, and the lone 5 at the end is no full triple.
  record.points = {3, 960, 540, 99, 1, 1, 3, 300, 600, 5};
  const auto points = storedPoints(record, 1280, 720);
  ASSERT_EQ(points.size(), 1u);
  // The points are scaled from the stored size to the present one: 1280 / 1920 = 2/3 turns 300,
  // 600 into 200, 400.
  EXPECT_NEAR(points.at(3).x(), 200, 1e-9);
  EXPECT_NEAR(points.at(3).y(), 400, 1e-9);
  EXPECT_EQ(courtLandmarks().size(), 43u);
  EXPECT_EQ(courtLandmarks()[7].name, QString::fromUtf8("Left corner · near"));
  // A solved view draws the court; lines behind the camera break.
  view.K = {1000, 0, 960, 0, 1000, 540, 0, 0, 1};
  view.R = {1, 0, 0, 0, 0, -1, 0, 1, 0};  // looking along +y from y = -20
  view.t = {0, 0, 20};
  EXPECT_FALSE(view.projectedCourt().empty());
  view.t = {0, 0, -100};  // the whole court behind
  EXPECT_TRUE(view.projectedCourt().empty());
}

TEST(ReplayCalibration, WorkerRepliesBecomeStatusTexts) {
  // The errors in "perPoint" follow the map's key order. The largest, 6.4, comes twice and the
  // first wins: key 4, shown as point 5 because the text counts from 1.
  std::map<int, QPointF> points{{0, {}}, {4, {}}, {9, {}}, {20, {}}};
  nlohmann::json reply = {{"event", "calibrated"},
                          {"K", std::vector<double>(9, 1)},
                          {"R", std::vector<double>(9, 0)},
                          {"t", {0, 0, 1}},
                          {"error", 0.46},
                          {"hfov", 63.6},
                          {"perPoint", {1, 6.4, 6.4, 2}}};
  QString failure;
  EXPECT_EQ(solvedStatus(reply, points, &failure),
            QString::fromUtf8("Error 0.5 px, 64° wide — check point 5 (6 px off). The yellow court "
                              "should lie on the real one."));
  // Two errors for four points cannot be matched up, so the hint is left out, but the solution
  // still counts.
  reply["perPoint"] = {6, 1};
  EXPECT_FALSE(solvedStatus(reply, points, &failure).contains("check"));
  EXPECT_TRUE(solvedStatus({{"event", "error"}, {"message", "no"}}, points, &failure).isEmpty());
  EXPECT_EQ(failure, "Cannot solve: no");
  // A matrix of the wrong type must end as a failure text, not as an exception from the JSON
  // library.
  reply["K"] = "not a matrix";
  EXPECT_TRUE(solvedStatus(reply, points, &failure).isEmpty());
  EXPECT_TRUE(failure.startsWith("Cannot solve: "));
  // The landmark's three court coordinates come first, then the clicked x and y in the picture.
  const auto command = calibrateCommand({{17, {5, 6}}}, 640, 360);
  EXPECT_EQ(command["points"][0], (nlohmann::json{-11.01, -6.6, 0, 5, 6}));
  EXPECT_EQ(command["size"], (nlohmann::json{640, 360}));
}

TEST_F(ReplayDialogsTest, CalibrationSaveKeepsAStoredSolutionAndWritesThePicture) {
  record(kTen, 10);  // a 64 x 48 still of camera 1
  FlyCamera stored;
  stored.camera = 1;
  stored.K = {50, 0, 32, 0, 50, 24, 0, 0, 1};
  stored.R = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  stored.t = {0, 0, 10};
  stored.width = 64;
  stored.height = 48;
  stored.error = 0.7;
  // A single point: Save is accepted because of the solution already stored, without solving
  // again.
  stored.points = {0, 10, 12};
  FlyCamera record = stored;
  {
    ModalAnswers answers({press("Save")});
    EXPECT_TRUE(openFlyCalibration(nullptr, 1, record));
  }
  EXPECT_EQ(record.K, stored.K);
  EXPECT_EQ(record.t, stored.t);
  EXPECT_EQ(record.error, 0.7);
  EXPECT_EQ(record.points, stored.points);
  const QString picture = QDir(replay->flyFolder()).filePath("camera1_calibration.jpg");
  EXPECT_EQ(record.reference, picture.toStdString());
  // The picture has the size of the still, not of the dialog's view.
  EXPECT_EQ(QImage(picture).size(), QSize(64, 48));
  // Without a solution Save stays open and says so; Cancel keeps the record.
  FlyCamera fresh;
  fresh.camera = 2;
  QString status;
  {
    // Save without a solution leaves the window open, so the same step can read the message and
    // must then cancel.
    ModalAnswers answers({[&](QWidget& m) {
      clickModalButton(m, "Save");
      status = m.findChild<QLabel*>("calibrationStatus")->text();
      clickModalButton(m, "Cancel");
    }});
    EXPECT_FALSE(openFlyCalibration(nullptr, 2, fresh));
  }
  EXPECT_EQ(status, "Solve first.");
  EXPECT_TRUE(fresh.K.empty());
}

// Records the bottom tabs the replay toggle asks for.
class ToggleShell : public UiShell {
 public:
  bool listShown() const override { return false; }
  void showBottomTab(const QString& name) override {
    asked << name;
    // Plays the real shell's part in the Store, which the next toggle reads. An empty name hides
    // the panel but leaves the last tab remembered.
    Store::get().production.ui.replayVisible = name == "Replay";
    if (!name.isEmpty()) Store::get().production.ui.bottomTab = name.toStdString();
  }
  QWidget* openBigPreview(const std::string&) override { return nullptr; }
  QStringList asked;
};

TEST_F(ReplayDialogsTest, ShowHideTogglesAndTheControllerFollowsInputA) {
  ToggleShell shell;
  setUiShell(&shell);
  Store::get().production.ui.replayVisible = true;
  Store::get().production.ui.bottomTab = "Audio";  // visible flag alone: show it
  // The flag says visible, but the tab is Audio, so the first call shows the replay, the second
  // hides it with an empty name and the third shows it again.
  toggleReplayPanel();
  toggleReplayPanel();
  toggleReplayPanel();
  EXPECT_EQ(shell.asked, (QStringList{"Replay", QString(), "Replay"}));
  // The shell is a local object, so the global pointer is cleared before it goes.
  setUiShell(nullptr);
  QWidget parent;
  EXPECT_NE(qobject_cast<ReplayMini*>(replayAfterCard(replay->inputA()->key, &parent)), nullptr);
  EXPECT_EQ(replayAfterCard("cam1", &parent), nullptr);
}

}  // namespace
}  // namespace brv::test
