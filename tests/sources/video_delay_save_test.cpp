// Saving video delay clips: the input a call acts on, the recording
// switches, file names, one save at a time per input, the list input that
// receives clips, the file FFmpeg wrote (read back with ffprobe) and a
// folder that cannot be written. The ring is replaced by solid frames.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>

#include "app/remote_disk_room.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "sources/videodelay/clip_name.h"
#include "sources/videodelay/clip_writer.h"
#include "sources/videodelay/video_delay_module.h"
#include "state/api_error.h"
#include "test_support.h"

namespace brv {
namespace {

namespace vd = videodelay;

// Runs the save and recording functions by name through the engine, with a temporary folder as
// HOME and a fake ring of solid frames. SetUp clears the shared Store, installs the notice and
// ring hooks and then starts the module, so the hooks are in place before a call can reach them. A
// save is accepted at once but carried out later: finishSaving emits engine frames, another thread
// reads the ring in batches, and the outcome comes back as a notice and a cleared delaySaving
// param. Tests then look at the folder, the params and the notices. The clip name and clip writer
// tests do without the fixture and call those helpers directly.
class VideoDelaySave : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    // Must precede vd::init and the first save, so that the clips folder, looked for under home by
    // clips(), lands in the temporary directory.
    qputenv("HOME", home.path().toUtf8());
    // Lookups that follow the XDG rules then fall back to .config under HOME, so a setting of the
    // machine running the test does not leak in.
    qunsetenv("XDG_CONFIG_HOME");
    // The Store is one object for the whole process; inputs left by an earlier test would change
    // which delay input comes first and how many lists are counted.
    Store::get().production = ProductionState();
    // Durations turn into frame counts at this rate: 1000 ms is 30 frames, 200 ms is 6.
    engine.setFps(30);
    // Both kinds of notice go into one list in order of arrival, with a prefix that tells them
    // apart, so a test can check both the count and the wording.
    vd::setNotices({[this](const QString& text, const QString& title) {
                      notices << "[error] " + title + " | " + text;
                    },
                    [this](const QString& text, int ms) {
                      notices << QString("[toast %1] %2").arg(ms).arg(text);
                    }});
    // The first hook tells how many frames the ring holds, the second returns count frames
    // starting back frames ago and moving towards the newest. With back 5 and count 3 it paints
    // positions 5, 4 and 3: red, blue, red.
    vd::setRingReader({[this](const std::string&) { return ringFrames.load(); },
                       [this](const std::string&, int back, int count) {
                         reads += count;
                         // Counts reads made on the GUI thread separately, so a test can show that
                         // saving does not do its reading there.
                         if (QThread::currentThread() == qApp->thread()) guiReads += count;
                         std::vector<QImage> images;
                         for (int i = 0; i < count; ++i) {
                           images.emplace_back(64, 36, QImage::Format_RGBA8888_Premultiplied);
                           images.back().fill((back - i) % 2 ? Qt::red : Qt::blue);
                         }
                         return images;
                       }});
    // Kept in the fixture because it must still exist when TearDown calls vd::shutdown; members
    // are destroyed after TearDown.
    context = std::make_unique<ModuleContext>(
        ModuleContext{Store::get(), engine, engine.sourceTypes()});
    vd::init(*context);
  }
  void TearDown() override { vd::shutdown(); }

  // Returns the stored element, not the local copy, so later edits reach the Store. Use the
  // reference before the input list changes again, since growing it may move its elements.
  InputState& add(const std::string& key, const std::string& type, const std::string& title) {
    Store& store = Store::get();
    InputState in;
    in.key = key;
    in.title = title;
    in.type = type;
    store.production.inputs.push_back(in);
    store.renumber();
    return store.production.inputs.back();
  }
  // Gives a null json when the input has no params. The key must belong to an existing input,
  // because the lookup result is dereferenced unchecked.
  json params(const std::string& key) {
    const auto& p = Store::get().input(key)->source.params;
    return p ? *p : json();
  }
  // An empty input or duration is left out of the call, so it tests a missing argument, not an
  // empty one. A refusal comes back as its message, which lets one comparison cover both outcomes.
  std::string run(const std::string& function, const std::string& input,
                  const std::string& duration = {}) {
    FunctionCall call(function);
    if (!input.empty()) call.set("Input", input);
    if (!duration.empty()) call.set("Duration", duration);
    try {
      engine.functions().execute(call);
      return "ok";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  // Engine frames until the input's clip is saved and reported.
  void finishSaving(const std::string& key) {
    QElapsedTimer timer;
    timer.start();
    // One engine frame lets the grabber move on by one batch, and processing events delivers what
    // other threads have posted to this one. Without either the save would not end, hence the 20
    // second limit.
    while (vd::videoDelaySaving(key) && timer.elapsed() < 20000) {
      Q_EMIT engine.frameRendered();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // A failed ASSERT leaves this helper only; the calling test goes on to its own checks.
    ASSERT_FALSE(vd::videoDelaySaving(key));
  }
  // A folder that does not exist yields an empty list, the same as one without clips.
  QStringList clips() {
    return QDir(home.path() + "/Videos/Brivane Video Delay").entryList(QDir::Files, QDir::Name);
  }
  // Frames are counted by reading the stream, not taken from the header, and the result is one
  // line such as "h264,64,36,10". If ffprobe cannot run, the text is empty and the comparison
  // fails.
  static QString probe(const QString& file) {
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                        "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0", file});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }

  // Declared first so that it is destroyed last: the engine and context are gone before the folder
  // is removed.
  QTemporaryDir home;
  Engine engine;
  std::unique_ptr<ModuleContext> context;
  QStringList notices;
  // The ring hooks run on the grabber's thread while the test reads and sets these, so they are
  // atomic.
  std::atomic<int> ringFrames = 10;
  std::atomic<int> reads = 0;
  std::atomic<int> guiReads = 0;  // frames read on the GUI thread
};

// Two refusals are told apart: an unknown key gives "Input not found", while a known input of
// another type, or no delay input at all, gives "Video Delay input not found".
TEST_F(VideoDelaySave, TheInputACallActsOn) {
  EXPECT_EQ(run("VideoDelayStartRecording", ""), "Video Delay input not found");
  add("cam", "Colour", "Camera");
  EXPECT_EQ(run("VideoDelayStartRecording", "cam"), "Video Delay input not found");
  add("d1", "VideoDelay", "Delay");
  add("d2", "VideoDelay", "Delay 2");
  // Another type named: not found even with delay inputs present.
  EXPECT_EQ(run("VideoDelayStopRecording", "cam"), "Video Delay input not found");
  // Empty: the first delay input; an input that is not there: none.
  Store::get().input("d1")->source.params.reset();
  EXPECT_EQ(run("VideoDelayStopRecording", "no such key"), "Input not found");
  // The params were cleared just before, so null here shows that the unknown key did not fall back
  // to the first delay input.
  EXPECT_TRUE(params("d1").is_null());
  EXPECT_EQ(run("VideoDelayStopRecording", ""), "ok");
  EXPECT_EQ(params("d1")["delayRecording"], false);
  EXPECT_EQ(run("VideoDelayStopRecording", "d2"), "ok");
  EXPECT_EQ(params("d2")["delayRecording"], false);
}

TEST_F(VideoDelaySave, RecordingSwitches) {
  add("d", "VideoDelay", "Delay");
  const std::pair<const char*, bool> steps[] = {
      {"VideoDelayStartStopRecording", false},  // on by default
      {"VideoDelayStartStopRecording", true},  {"VideoDelayStopRecording", false},
      {"VideoDelayStopRecording", false},      {"VideoDelayStartRecording", true},
  };
  // The steps build on one another: with no params recording counts as on, so the first toggle
  // gives false and the second true. Stopping twice stays false.
  for (const auto& [function, after] : steps) {
    EXPECT_EQ(run(function, "d"), "ok");
    EXPECT_EQ(params("d")["delayRecording"], after) << function;
  }
  // Params that are not an object become one.
  Store::get().input("d")->source.params = json::array({1});
  EXPECT_EQ(run("VideoDelayStopRecording", "d"), "ok");
  // The array's 1 is dropped, not merged; the flag is all that remains.
  EXPECT_EQ(params("d"), json({{"delayRecording", false}}));
  EXPECT_TRUE(Store::get().production.unsaved);
}

// A replaced character becomes one underscore, so ".#" gives two, and letters of any script stay.
// The codec picks the extension.
TEST(VideoDelayClipName, NamesKeepLettersDigitsSpaceAndDash) {
  const QDateTime when(QDate(2026, 12, 17), QTime(7, 5, 9));
  const struct {
    const char* title;
    const char* codec;
    const char* name;
  } cases[] = {
      {"Cam 1/Wide:Left", "Brivane Video Codec", "Cam 1_Wide_Left 2026-12-17 07-05-09.mp4"},
      {"Käse-Überblick.#2", "MJPEG", "Käse-Überblick__2 2026-12-17 07-05-09.avi"},
      {"相机", "YUV 4:2:2", "相机 2026-12-17 07-05-09.avi"},
      {"a\\b", "DV PAL", "a_b 2026-12-17 07-05-09.avi"},
      {"x", "H.264", "x 2026-12-17 07-05-09.mp4"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vd::clipFileName(c.title, when, c.codec), QString::fromUtf8(c.name)) << c.title;

  QTemporaryDir folder;
  EXPECT_EQ(vd::freeClipPath(folder.path(), "a.mp4"), folder.path() + "/a.mp4");
  for (const char* taken : {"a.mp4", "a (2).mp4"}) {
    QFile f(folder.path() + "/" + taken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // Numbering starts at 2 and takes the first free number: a.mp4 and a (2).mp4 exist, so 3 is
  // next.
  EXPECT_EQ(vd::freeClipPath(folder.path(), "a.mp4"), folder.path() + "/a (3).mp4");
}

TEST(VideoDelayClipWriter, TimeBasesAndContainers) {
  // The base is the length of a frame in seconds. 29.97 and 59.94 get exact 1001 fractions, while
  // 23.976 is rounded to 24.
  const std::tuple<double, int, int> bases[] = {
      {29.97, 1001, 30000}, {59.94, 1001, 60000}, {25, 1, 25}, {50, 1, 50}, {23.976, 1, 24}};
  for (const auto& [fps, num, den] : bases) {
    EXPECT_EQ(vd::clipTimeBase(fps).num, num) << fps;
    EXPECT_EQ(vd::clipTimeBase(fps).den, den) << fps;
  }
  EXPECT_TRUE(vd::clipIsAvi("MJPEG"));
  EXPECT_TRUE(vd::clipIsAvi("DV NTSC"));
  EXPECT_FALSE(vd::clipIsAvi("Brivane Video Codec"));
}

TEST(VideoDelayClipWriter, DvAtFiftyIsPalAndOddSizesRoundDown) {
  QTemporaryDir folder;
  const struct {
    const char* codec;
    double fps;
    int width, height;
    const char* encoder;
  } cases[] = {
      {"DV", 50, 720, 576, "dvvideo"},   {"DV", 30, 720, 480, "dvvideo"},
      {"MJPEG", 30, 64, 36, "mjpeg"},    {"YUV", 30, 64, 36, "rawvideo"},
      {"", 30, 64, 36, "libx264"},
  };
  QImage odd(65, 37, QImage::Format_RGBA8888_Premultiplied);
  odd.fill(Qt::green);
  for (const auto& c : cases) {
    // Codec and rate are both in the name, so the two DV cases write separate files.
    const QString path = folder.path() + "/" + c.codec + QString::number(c.fps) +
                         (vd::clipIsAvi(c.codec) ? ".avi" : ".mp4");
    vd::ClipWriter writer(path, c.codec, c.fps);
    ASSERT_TRUE(writer.write(odd)) << c.codec << ": " << writer.error().toStdString();
    EXPECT_TRUE(writer.write(odd));
    // DV has fixed frame sizes, so the 65x37 picture becomes 720x576 or 720x480; the other codecs
    // drop the odd column and row and give 64x36.
    EXPECT_EQ(writer.width(), c.width) << c.codec;
    EXPECT_EQ(writer.height(), c.height) << c.codec;
    EXPECT_EQ(writer.encoderName(), c.encoder);
    // An empty string means success. The file size is checked after this, once the writer has
    // completed the file.
    EXPECT_EQ(writer.finish(), QString()) << c.codec;
    EXPECT_GT(QFile(path).size(), 0) << c.codec;
  }
  vd::ClipWriter empty(folder.path() + "/none.mp4", "", 30);
  EXPECT_EQ(empty.finish(), "The Video Delay buffer is empty");
}

TEST_F(VideoDelaySave, SavesTheRingOldestFirstIntoAListMadeOnce) {
  add("d", "VideoDelay", "Cam 1/Wide:Left");
  EXPECT_EQ(run("SaveVideoDelay", "d", "1000"), "ok");  // 30 frames asked, 10 kept
  EXPECT_TRUE(vd::videoDelaySaving("d"));
  EXPECT_EQ(params("d")["delaySaving"], true);
  EXPECT_EQ(run("SaveVideoDelay", "d"), "A clip of this Video Delay is already being saved");
  // At most six frames per engine frame, read by the grabber's own thread.
  Q_EMIT engine.frameRendered();
  QElapsedTimer timer;
  timer.start();
  while (reads < 6 && timer.elapsed() < 10000) QThread::msleep(2);
  // The reading happens on another thread, so allow time for a seventh frame to show up if one
  // engine frame could trigger more than six.
  QThread::msleep(50);
  EXPECT_EQ(reads, 6);
  finishSaving("d");
  // The second batch takes the remaining four: 6 + 4 = 10, the whole ring.
  EXPECT_EQ(reads, 10);
  EXPECT_EQ(guiReads, 0);
  EXPECT_EQ(params("d")["delaySaving"], false);
  ASSERT_EQ(clips().size(), 1);
  EXPECT_TRUE(clips()[0].startsWith("Cam 1_Wide_Left ")) << clips()[0].toStdString();
  EXPECT_TRUE(clips()[0].endsWith(".mp4"));
  const QString folder = home.path() + "/Videos/Brivane Video Delay/";
  EXPECT_EQ(probe(folder + clips()[0]), "h264,64,36,10");

  // Once the first has reported, a second save of the same input runs.
  EXPECT_EQ(run("SaveVideoDelay", "d", "200"), "ok");  // six frames
  finishSaving("d");
  // Both files must exist even when the saves fall within the same second, the finest unit in a
  // clip name.
  ASSERT_EQ(clips().size(), 2);
  int lists = 0;
  for (const InputState& in : Store::get().production.inputs)
    if (in.type == "List") {
      ++lists;
      EXPECT_EQ(in.title, "Video Delay Clips");
      ASSERT_TRUE(in.list);
      ASSERT_EQ(in.list->items.size(), 2u);
      for (const ListItem& item : in.list->items) EXPECT_TRUE(item.enabled);
    }
  EXPECT_EQ(lists, 1);
  ASSERT_EQ(notices.size(), 2);
  EXPECT_TRUE(notices[0].startsWith("[toast 2500] Saved Video Delay clip Cam 1_Wide_Left "));
}

TEST_F(VideoDelaySave, MjpegWritesAnAviAndNotToAListWhenAskedNot) {
  InputState& d = add("d", "VideoDelay", "Delay");
  d.source.saveCodec = "MJPEG";
  // No Duration is passed below, so the length comes from these params: 0.2 s at 30 fps is the 6
  // frames probed.
  d.source.params = json{{"delaySaveLocation", "Folder"}, {"delaySaveSeconds", 0.2}};
  EXPECT_EQ(run("SaveVideoDelay", "d"), "ok");
  finishSaving("d");
  ASSERT_EQ(clips().size(), 1);
  EXPECT_TRUE(clips()[0].endsWith(".avi"));
  EXPECT_EQ(probe(home.path() + "/Videos/Brivane Video Delay/" + clips()[0]), "mjpeg,64,36,6");
  for (const InputState& in : Store::get().production.inputs) EXPECT_NE(in.type, "List");
}

TEST_F(VideoDelaySave, UnwritableFolderReportsAndClearsSaving) {
  add("d", "VideoDelay", "Delay");
  // The folder's name is taken by a file: nothing can be created in it.
  ASSERT_TRUE(QDir().mkpath(home.path() + "/Videos"));
  QFile blocker(home.path() + "/Videos/Brivane Video Delay");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The call itself succeeds; the failure comes up while saving and is reported as a notice.
  EXPECT_EQ(run("SaveVideoDelay", "d", "1000"), "ok");
  finishSaving("d");
  EXPECT_EQ(params("d")["delaySaving"], false);
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].startsWith("[error] Brivane | Video Delay: Unable to write " + home.path() +
                                    "/Videos/Brivane Video Delay/Delay "))
      << notices[0].toStdString();
  // The grabber is no longer connected.
  const int before = reads;
  Q_EMIT engine.frameRendered();
  EXPECT_EQ(reads, before);
}

TEST_F(VideoDelaySave, AnEmptyRingReportsIt) {
  add("d", "VideoDelay", "Delay");
  // Set before the save, which is still accepted; the empty buffer is reported afterwards in the
  // same words ClipWriter::finish uses when no frame was written.
  ringFrames = 0;
  EXPECT_EQ(run("SaveVideoDelay", "d"), "ok");
  finishSaving("d");
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0], "[error] Brivane | Video Delay: The Video Delay buffer is empty");
}

// A burst of a remote caller's saves just above the free-space floor: each
// clip takes its room as it is accepted, so the saves that fit run and the
// rest are refused with the floor, before any clip lands. The room is let
// go once the clips are written; the operator's saves are not held to it.
TEST_F(VideoDelaySave, ABurstOfRemoteSavesStopsAtTheFloor) {
  Store& store = Store::get();
  const int keptFloor = store.settings.web.remoteFreeSpaceMB;
  // Restores the floor and the probe even when an ASSERT returns early, since both outlast this
  // test within the process.
  const auto restore = qScopeGuard([&store, keptFloor] {
    store.settings.web.remoteFreeSpaceMB = keptFloor;
    setFreeSpaceProbe(test::diskWithRoom);
  });
  store.settings.web.remoteFreeSpaceMB = 1000;
  const std::int64_t floor = 1000LL * 1000 * 1000;
  // A second of H.264 at 30 fps and 1920x1080 is counted as about 5.2 MB:
  // two fit above the floor.
  const std::uint64_t clip = vd::clipBytesAtMost("Brivane Video Codec", 1920, 1080, 30, 30);
  ASSERT_GT(clip, 5'000'000u);
  ASSERT_LT(clip, 6'000'000u);
  // The reported space stays the same whatever is written, so the third save can be refused only
  // because of room already taken: two clips need 10 to 12 MB, three at least 15.
  setFreeSpaceProbe([floor](const QString&) { return floor + 12'000'000; });
  const std::vector<std::string> keys = {"d1", "d2", "d3", "d4", "d5"};
  for (const std::string& key : keys) add(key, "VideoDelay", key);
  const QString folder = home.path() + "/Videos/Brivane Video Delay";
  std::vector<std::string> accepted;
  std::string refusal;
  for (const std::string& key : keys) {
    FunctionCall call("SaveVideoDelay");
    call.set("Input", key);
    call.set("Duration", "1000");
    try {
      // The origin marks the call as remote; run() passes none and so acts as the operator.
      engine.functions().execute(call, CallOrigin::Tcp);
      accepted.push_back(key);
    } catch (const ApiError& e) {
      refusal = e.what();
    }
  }
  EXPECT_EQ(accepted, (std::vector<std::string>{"d1", "d2"}));
  EXPECT_EQ(refusal.rfind("Unable to save Video Delay clip: ", 0), 0u) << refusal;
  EXPECT_NE(refusal.find("leave 1000 MB free"), std::string::npos) << refusal;
  // The room taken is the estimate for 1920x1080, although the ring's frames are 64x36.
  EXPECT_EQ(pendingWriteBytes(folder), 2 * clip);
  for (const std::string& key : accepted) finishSaving(key);
  ASSERT_TRUE(test::waitFor([&] { return pendingWriteBytes(folder) == 0; }));
  EXPECT_EQ(clips().size(), 2);
  // The operator's save is not held to the floor.
  EXPECT_EQ(run("SaveVideoDelay", "d3", "1000"), "ok");
  finishSaving("d3");
  EXPECT_EQ(clips().size(), 3);
}

}  // namespace
}  // namespace brv
