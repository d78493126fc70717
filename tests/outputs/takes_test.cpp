/*
 * Records sets of files, called takes, and single inputs through the process-wide Outputs object,
 * and checks their names, indices, sound and lengths. The fixture points the settings at a
 * temporary folder, fixes the clock so that file names are predictable, and replaces the take
 * export callbacks with ones that note each call in events, files and ready. Most checks read the
 * entries right after a start; the last test feeds synthetic pictures and sound and measures the
 * finished files with ffprobe. Outputs and Store are shared by all tests, so TearDown must stop
 * everything before it removes the callbacks.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/store.h"
#include "outputs/manager/outputs.h"
#include "outputs/record/file_names.h"
#include "outputs/record/take_export.h"
#include "state/api_error.h"
#include "ffmpeg_helpers.h"
#include "synthetic_feed.h"
#include "test_support.h"

using namespace brv;

namespace {

InputState takeInput(const std::string& key, int number, const std::string& title, bool busB = false) {
  InputState in;
  in.key = key;
  in.number = number;
  in.title = title;
  in.hasAudio = true;
  // Routing an input to bus B is what gives a take with recordBuses on a WAV file for that bus.
  in.audio.buses.B = busB;
  return in;
}

class Takes : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = Store::get().settings;
    s.recording.folder = dir.path().toStdString();
    s.ziredAvazoz = {};
    s.ziredAvazoz.hwEncoder = false;
    s.ziredAvazoz.recordBuses = false;
    s.display.outputSize = "320x180";
    s.display.frameRate = "PAL 25p";
    // The first title holds characters that a file name must not keep, and the second input is the
    // one routed to bus B.
    Store::get().production.inputs = {takeInput("k1", 1, "A/B: Cam"), takeInput("k2", 2, "Two", true)};
    out::recordingClock() = [] { return QDateTime(QDate(2026, 12, 15), QTime(9, 5, 0)); };
    auto& take = nle::takeExport();
    take.beginTake = [this](double, int, int, const std::string&, const std::string& name) { events.push_back("begin " + name); };
    take.addFile = [this](const nle::TakeFile& f) { files.push_back(f); };
    take.discardTake = [this] { events.push_back("discard"); };
    // The parameter hides the member of the same name, hence this->ready. Keeping the function
    // lets a test ask later whether the files of the take are finished.
    take.endTake = [this](bool, std::function<bool()> ready) {
      events.push_back("end");
      this->ready = std::move(ready);
    };
  }
  // The order matters: the callbacks capture this fixture, so they may only be cleared once the
  // stopped outputs have drained, which is given up to 10 seconds.
  void TearDown() override {
    Outputs::get().stopZiredAvazoz();
    Outputs::get().stopInputRecording("");
    test::waitFor([] { return Outputs::get().stopping().empty(); }, 10000);
    nle::takeExport() = {};
    out::recordingClock() = nullptr;
  }
  // Joins index and name, such as "0 ZiredAvazoz 1", so that one comparison covers both as well as
  // the order.
  static std::vector<std::string> names(const std::vector<Outputs::EntryPtr>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(std::to_string(e->index) + " " + e->name);
    return out;
  }

  QTemporaryDir dir;
  std::vector<std::string> events;
  std::vector<nle::TakeFile> files;
  std::function<bool()> ready;
};

}  // namespace

TEST_F(Takes, LabelsIndicesAndFileNames) {
  auto& o = Outputs::get();
  auto& z = Store::get().settings.ziredAvazoz;
  // The last name matches no input or output and is left out without an error, so four selections
  // give three files.
  z.selected = {"Output", "Output 3", "A/B: Cam", "nothing by that name"};
  o.startZiredAvazoz();
  const auto take = o.entriesOf("ziredavazoz");
  EXPECT_EQ(names(take), (std::vector<std::string>{"0 ZiredAvazoz 1", "1 ZiredAvazoz 2", "2 ZiredAvazoz 3"}));
  const std::string date = " - 15 December 2026 - 09-05-00 AM.mp4";
  EXPECT_EQ(take[0]->file, dir.filePath("Output").toStdString() + date);
  EXPECT_EQ(take[1]->file, dir.filePath("Output 3").toStdString() + date);
  // The slash and the colon each become a dash, so "A/B: Cam" is written as "A-B- Cam".
  EXPECT_EQ(take[2]->file, dir.filePath("A-B- Cam").toStdString() + date);
  EXPECT_EQ(take[2]->input, "k1");
  EXPECT_EQ(take[2]->source, "1 A/B: Cam");
  EXPECT_EQ(take[0]->audio, "Input");
  ASSERT_EQ(files.size(), 3u);
  EXPECT_TRUE(files[0].program);
  EXPECT_FALSE(files[1].program);
  // Compares the whole list, so a second begin or an early discard would fail here too.
  EXPECT_EQ(events, std::vector<std::string>{"begin 15 December 2026 - 09-05-00 AM"});
  EXPECT_TRUE(o.recordsPicture("k1"));
  EXPECT_TRUE(Store::get().production.outputStatus.ziredAvazoz);

  const auto before = o.entries().size();
  o.startZiredAvazoz();  // a take runs: nothing changes
  EXPECT_EQ(o.entries().size(), before);

  o.stopZiredAvazoz();
  EXPECT_EQ(events.back(), "end");
  ASSERT_TRUE(ready);
  // endTake is called while the files may still be closing. Pending events are processed on each
  // round so that their completion can be delivered.
  EXPECT_TRUE(test::waitFor([&] {
    test::processPending();
    return ready();
  }, 10000));
}

TEST_F(Takes, WavSidecarsBusWavsAndSilentTakes) {
  auto& o = Outputs::get();
  auto& z = Store::get().settings.ziredAvazoz;
  z.selected = {"1", "2"};
  z.wavRecord = true;
  z.recordBuses = true;
  o.startZiredAvazoz();
  const auto take = o.entriesOf("ziredavazoz");
  // Indices run on over all files, while the number in a picture file's name is its index + 1. The
  // WAV files take up indices as well, so the second picture file has index 2 and is called
  // ZiredAvazoz 3; a sidecar repeats the number of its picture file.
  EXPECT_EQ(names(take), (std::vector<std::string>{"0 ZiredAvazoz 1", "1 ZiredAvazoz 1 (WAV)", "2 ZiredAvazoz 3",
                                                   "3 ZiredAvazoz 3 (WAV)", "4 ZiredAvazoz Master (WAV)",
                                                   "5 ZiredAvazoz Bus B (WAV)"}));
  EXPECT_EQ(take[5]->audio, "BusB");
  EXPECT_EQ(take[1]->resolution, "-");
  EXPECT_EQ(take[1]->file, dir.filePath("A-B- Cam - 15 December 2026 - 09-05-00 AM.wav").toStdString());
  // files is filled in the order of the entries, so position 5 is the bus B file; at() throws if
  // fewer were reported.
  EXPECT_EQ(files.at(5).bus, "BusB");
  // A start during a running take does nothing, so this take must end before the changed settings
  // can apply.
  o.stopZiredAvazoz();

  // wavRecord is still on, but with no sound to write it adds nothing: two inputs give two picture
  // files.
  z.audio = "None";
  z.recordBuses = false;
  o.startZiredAvazoz();
  const auto silent = o.entriesOf("ziredavazoz");
  ASSERT_EQ(silent.size(), 2u);  // no sidecars without sound
  EXPECT_EQ(silent[0]->audio, "None");
}

TEST_F(Takes, NothingToRecordOrAFailedStartDiscardsTheTake) {
  auto& o = Outputs::get();
  auto& z = Store::get().settings.ziredAvazoz;
  z.selected = {"missing"};
  try {
    o.startZiredAvazoz();
    // Reached only if the start did not throw; FAIL also leaves the test here.
    FAIL();
  } catch (const ApiError& e) {
    // It says where the inputs are chosen.
    EXPECT_STREQ(e.what(),
                 "No inputs selected for ZiredAvazoz: tick the inputs and outputs to record in "
                 "the Input column of the ZiredAvazoz window (the gear beside the ZiredAvazoz "
                 "button)");
  }
  EXPECT_EQ(events.back(), "discard");

  z.selected = {"1", "Output 2"};
  // Only the second selection throws, so the first file has already started and the failed start
  // has to undo it.
  o.hooks.viewKind = [](const std::string& name, int) {
    if (name == "Output 2") throw ApiError("broken view");
    return ViewKind{};
  };
  EXPECT_THROW(o.startZiredAvazoz(), ApiError);
  // Hooks belong to the shared Outputs object, and one left in place would break the starts of
  // later tests.
  o.hooks.viewKind = nullptr;
  EXPECT_TRUE(o.entriesOf("ziredavazoz").empty()) << "the first file was stopped again";
  EXPECT_EQ(events.back(), "discard");
  EXPECT_FALSE(Store::get().production.outputStatus.ziredAvazoz);
}

TEST_F(Takes, InputRecordingsReuseTheFirstFreeIndex) {
  auto& o = Outputs::get();
  Store::get().production.inputs.push_back(takeInput("k3", 3, "Three"));
  // Input k2 loses its sound, so its recording must report "None" instead of failing.
  Store::get().production.inputs[1].hasAudio = false;
  o.startInputRecording("k1");
  o.startInputRecording("k2");
  o.startInputRecording("k1");  // already recorded: nothing happens
  auto recs = o.entriesOf("inputrec");
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0]->index, 0);
  EXPECT_EQ(recs[1]->index, 1);
  EXPECT_EQ(recs[1]->audio, "None");
  EXPECT_EQ(recs[0]->name, "Input Recording 1");
  // Frees index 0 while k2 keeps index 1. The next recording must fill the gap and not take index
  // 2.
  o.stopInputRecording("k1");
  EXPECT_FALSE(o.inputRecording("k1"));
  // Inputs can be named by title as well as by key.
  o.startInputRecording("Three");
  EXPECT_EQ(o.entriesOf("inputrec").back()->index, 0);
  EXPECT_THROW(o.startInputRecording("nobody"), ApiError);
}

TEST_F(Takes, FilesOfOneTakeHoldTheSameFrames) {
  // A steady feed; one that stands still for 700 ms and then renders the
  // frames and the sound it missed back to back, as on a busy machine; and
  // an audio engine slow to let go of each file's tap at the stop.
  struct Case {
    const char* name;
    int stallMs;
    int tapRemovalMs;
  } cases[] = {{"steady", 0, 0}, {"stalled", 700, 0}, {"slow to let go of its taps", 0, 150}};
  auto& o = Outputs::get();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = dir.filePath(c.name);
    Store::get().settings.recording.folder = folder.toStdString();
    // Made anew for each case; its destructor clears the hooks, so all files must have finished
    // before the loop body ends.
    test::SyntheticFeed feed(o);
    // The capture copies the feed's own hook before the assignment replaces it. The wrapper sleeps
    // first, so the tap stays registered that much longer.
    if (c.tapRemovalMs > 0)
      o.hooks.removeTap = [remove = o.hooks.removeTap, ms = c.tapRemovalMs](const auto& tap) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        remove(tap);
      };
    auto& z = Store::get().settings.ziredAvazoz;
    z.selected = {"Output", "1", "2"};
    z.wavRecord = true;
    o.startZiredAvazoz();
    // The take starts once every file's encoder is open: its pictures run
    // from there, however long the opening took.
    feed.run(20000, 25, [&] {
      // The list of pending entries is read under the manager's mutex, held only for this check.
      std::lock_guard lock(o.mutex());
      return o.pendingLocked().empty();
    });
    // A stall of 0 ms is ignored by run. The 700 ms one begins about 400 ms in and ends well
    // within the 1500 ms run, leaving time to catch up on 700 / 40, about 17 frames.
    feed.stallOnce(400, c.stallMs);
    feed.run(1500, 25);
    o.stopZiredAvazoz();
    // Pictures and sound keep coming while the files close, as they would in a live program.
    feed.run(20000, 25, [] { return Outputs::get().stopping().empty(); });
    auto probe = [&](const char* name, const char* extension, const char* stream,
                     const char* entries) {
      const QString path = folder + "/" + name + " - 15 December 2026 - 09-05-00 AM." + extension;
      // nb_read_frames is filled in only with -count_frames, and csv=p=0 prints the bare value.
      // Empty output converts to 0, which fails the lower limits below.
      return test::ffprobe({"-count_frames", "-select_streams", stream, "-show_entries", entries,
                            "-of", "csv=p=0", path})
          .trimmed();
    };
    // The program file's length is the yardstick for the rest; 1.2 s leaves some slack against the
    // 1.5 s fed.
    const double pictures = probe("Output", "mp4", "v:0", "stream=duration").toDouble();
    EXPECT_GT(pictures, 1.2);
    for (const char* name : {"Output", "A-B- Cam", "Two"}) {
      SCOPED_TRACE(name);
      // The same span of pictures in every file (a busy machine may leave
      // some out, so it is the span that is compared, not the count).
      EXPECT_GT(probe(name, "mp4", "v:0", "stream=nb_read_frames").toInt(), 20);
      // 0.05 s is just over one frame at 25 fps (0.04 s), so the files may differ by one picture
      // at most.
      EXPECT_NEAR(probe(name, "mp4", "v:0", "stream=duration").toDouble(), pictures, 0.05);
      // The sound of each file, and its WAV file, spans the time of its
      // pictures (a busy machine drops pictures, not time).
      EXPECT_NEAR(probe(name, "mp4", "a:0", "stream=duration").toDouble(), pictures, 0.2);
      // Sound gets a wider margin of 0.2 s, the length of five pictures.
      EXPECT_NEAR(probe(name, "wav", "a:0", "stream=duration").toDouble(), pictures, 0.2);
    }
  }
}
