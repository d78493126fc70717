// Clip import: the canvas, fitting and timing of the pictures, files
// becoming events in order, the checks before anything is queued (a remote
// caller's paths included), and the music the Replay input plays during
// events.
#include <sys/stat.h>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <chrono>
#include <thread>

#include "engine/mix/audio_types.h"
#include "path_flipper.h"
#include "replay_fixture.h"
#include "show/replay/audio_recorder.h"
#include "show/replay/replay_decoder.h"
#include "show/replay/replay_import.h"
#include "show/replay/replay_input.h"
#include "show/replay/replay_module.h"
#include "state/input_origin.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace brv::test {
namespace {

// Makes small clips and tones with the ffmpeg program, imports them, and checks the events,
// pictures and sound that come out. Most tests go through the ReplayImportClip function, which
// checks every path before it returns and then imports in the background; they therefore wait with
// idle() and process pending work before they read the events. Others call the importer directly
// or run a ReplayInputSource, whose update() they must call over and over. Clips lie in the
// session folder, which a remote caller may import from.
bool ffmpeg(const QStringList& args, const QString& out) {
  QProcess p;
  p.start("ffmpeg", QStringList{"-loglevel", "error", "-y"} + args + QStringList{out});
  return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class ReplayImportTest : public ReplayTest {
 protected:
  // The Replay input must exist first, because cfg() dereferences its settings and session() reads
  // its folder.
  ReplayImportTest() { addReplay(); }
  // A clip in the session folder: `seconds` of a test picture at 25 fps
  // with a 1 kHz tone.
  QString clip(const QString& name, const QString& size = "64x48", double seconds = 0.4) {
    QDir().mkpath(session());
    const QString path = session() + "/" + name;
    // At 25 fps the default 0.4 s gives 10 pictures. The check is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value.
    EXPECT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=" + size + ":r=25", "-f", "lavfi", "-i",
                        "sine=f=1000", "-t", QString::number(seconds), "-c:v", "mpeg4", "-c:a",
                        "aac", "-shortest"},
                       path))
        << name.toStdString();
    return path;
  }
  QString session() { return QString::fromStdString(cfg().folder); }
  // Like run(), but with the caller's origin, which decides the folders a path may lie in. Gives
  // the failure's message, or "" once the files are queued.
  std::string runAs(CallOrigin origin, const std::string& value) {
    FunctionCall call;
    call.set("Function", "ReplayImportClip");
    call.set("Value", value);
    try {
      engine.functions().execute(call, origin);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }
  // Pending work is processed inside the condition, so that results handed to this thread can
  // arrive while it waits. False after 60 s.
  bool idle() {
    return waitFor([&] {
      processPending();
      return !replay->importing();
    }, 60000);
  }
};

TEST(ReplayImportCanvas, SizesReadEvenAndBounded) {
  const struct {
    const char* size;
    // Odd sizes go down to the next even number, so 1921x1081 gives 1920x1080. Sides stay from 16
    // up to 7680 by 4320, and a side that cannot be read takes its default: "1280" keeps its width
    // and gets the height 1080.
    int w, h;
  } cases[] = {{"1000x500", 1000, 500}, {"9999x9999", 7680, 4320}, {"1921x1081", 1920, 1080},
               {"0x0", 16, 16},         {"nonsense", 1920, 1080},  {"1280", 1280, 1080}};
  for (const auto& c : cases)
    EXPECT_EQ(ReplayImporter::canvasSize(c.size), std::make_pair(c.w, c.h)) << c.size;
}

TEST_F(ReplayImportTest, FourThreeIsPillarBoxedAndFramesWithoutARateAreFortyMsApart) {
  const QString white = session() + "/white.avi";
  QDir().mkpath(session());
  ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=white:s=640x480:r=25", "-frames:v", "3",
                      "-c:v", "mjpeg"},
                     white));
  auto rec = std::make_shared<CameraRecorder>(dir.filePath("clips").toStdString(), 0, 4, 0.0);
  // The job names no canvas size, so the pictures come out at 1920 x 1080, as checked below.
  ReplayImportJob job;
  job.path = white.toStdString();
  job.camera = rec;
  std::atomic<bool> stop{false};
  // Called directly, without the queue, so the result is there on return.
  ReplayImportResult r = ReplayImporter::importFile(job, kTen, stop, {});
  ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
  EXPECT_EQ(r.in, kTen);
  // The out point is the end of the last picture, not its start: three pictures of 40 ms, the last
  // at kTen + 80, end at kTen + 120.
  EXPECT_EQ(r.out, kTen + 120);
  const auto entries = rec->entriesBetween(0, 1e18);
  ASSERT_EQ(entries.size(), 3u);
  std::vector<std::uint8_t> packet;
  ASSERT_TRUE(rec->readPacket(entries[0], packet));
  ReplayDecoder decoder;
  AVFrame* picture = av_frame_alloc();
  ASSERT_TRUE(decoder.decode(false, 0, packet.data(), packet.size(), picture));
  EXPECT_EQ(picture->width, 1920);
  EXPECT_EQ(picture->height, 1080);
  // Reads the brightness plane. Rows are linesize apart, which can be more than the width.
  const auto luma = [&](int x, int y) { return picture->data[0][y * picture->linesize[0] + x]; };
  // 640 x 480 grows to 1440 x 1080: 240 black columns on either side.
  for (int x : {0, 100, 232, 1688, 1919}) EXPECT_LT(luma(x, 540), 30) << x;
  // The picture covers columns 240 to 1679. The samples keep 8 or more columns from its edges,
  // where scaling and JPEG blur black into white.
  for (int x : {248, 960, 1670}) EXPECT_GT(luma(x, 540), 200) << x;
  av_frame_free(&picture);

  // A raw JPEG stream has no average frame rate: 40 ms a picture, the next
  // file 1 s after the last picture.
  const QString raw = session() + "/raw.mjpeg";
  ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10", "-frames:v", "4", "-c:v",
                      "mjpeg", "-f", "mjpeg"},
                     raw));
  job.path = raw.toStdString();
  job.width = 64;
  job.height = 48;
  // The start asked for is kTen again, but the recorder already holds pictures up to kTen + 80, so
  // the importer moves the file behind them.
  r = ReplayImporter::importFile(job, kTen, stop, {});
  ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
  EXPECT_EQ(r.in, kTen + 80 + 1000);
  EXPECT_EQ(r.out, r.in + 4 * 40);
  const auto later = rec->entriesBetween(r.in, 1e18);
  ASSERT_EQ(later.size(), 4u);
  EXPECT_EQ(later[1].time - later[0].time, 40);
}

TEST_F(ReplayImportTest, FilesBecomeEventsInOrderAfterEveryCheck) {
  const QString a = clip("a.mp4");
  const QString b = clip("b c.mp4");
  EXPECT_EQ(run("ReplayImportClip"), "No file to import");
  // The missing file stands in the middle, which shows that the good one before it is not queued
  // either.
  EXPECT_EQ(run("ReplayImportClip", a.toStdString() + "|" + session().toStdString() + "/none.mp4|" +
                                        b.toStdString()),
            "File not found: " + session().toStdString() + "/none.mp4");
  EXPECT_FALSE(replay->importing());
  EXPECT_TRUE(cfg().events.empty());

  // New events go to the list selected at the time, checked below as first.list.
  cfg().selectedList = 3;
  // Spaces around the separator and quotes around a path are dropped; the space inside "b c.mp4"
  // stays.
  EXPECT_EQ(run("ReplayImportClip", " \"" + a.toStdString() + "\" | \"" + b.toStdString() + "\" "),
            "");
  ASSERT_TRUE(idle());
  ASSERT_TRUE(waitFor([&] {
    processPending();
    return cfg().events.size() == 2;
  }));
  const ReplayEvent& first = cfg().events[0];
  const ReplayEvent& second = cfg().events[1];
  EXPECT_EQ(first.id, 1);
  EXPECT_EQ(second.id, 2);
  EXPECT_EQ(replay->lastEventId, 2);
  // Imported clips carry the camera number 17, apart from the two recorded cameras.
  EXPECT_EQ(first.camera, 17);
  EXPECT_EQ(first.cameras, std::vector<int>{17});
  EXPECT_EQ(first.text, "a");
  EXPECT_EQ(second.text, "b c");
  EXPECT_EQ(second.clip, "b c.mp4");
  EXPECT_EQ(first.list, 3);
  EXPECT_EQ(first.inPoint, kTen);
  EXPECT_EQ(first.outPoint, kTen + 400);
  EXPECT_EQ(first.clipStart, first.inPoint);
  // The gap of 1 s counts from the start of the last picture, 40 ms before the out point: kTen +
  // 400 - 40 + 1000 puts the second clip at kTen + 1360.
  EXPECT_EQ(second.inPoint, first.outPoint - 40 + 1000);
  // The tone lies on the Clips track from the clip's first picture.
  const auto sound = replay->audioRecorder(ReplayEngine::kClips)->index();
  ASSERT_FALSE(sound.empty());
  EXPECT_NEAR(sound.front().time, kTen, 1);
  // 48 * 300 frames are 300 ms at 48 kHz, a low bar for two tones of 0.4 s that leaves room for
  // codec padding and cuts.
  EXPECT_GT(replay->audioRecorder(ReplayEngine::kClips)->framesWritten(), 48 * 300);

  // A file FFmpeg cannot read adds no event and shows in the status.
  QFile junk(session() + "/junk.mp4");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a video");
  junk.close();
  // The file exists, so the call itself succeeds; the failure only appears once the import tries
  // to open it.
  EXPECT_EQ(run("ReplayImportClip", junk.fileName().toStdString()), "");
  ASSERT_TRUE(idle());
  processPending();
  EXPECT_EQ(replay->importStatus(), "Unable to open junk.mp4");
  EXPECT_EQ(cfg().events.size(), 2u);
}

TEST_F(ReplayImportTest, AnImportedClipPlaysOnTheReplayInput) {
  EXPECT_EQ(run("ReplayImportClip", clip("p.mp4").toStdString()), "");
  ASSERT_TRUE(idle());
  ASSERT_TRUE(waitFor([&] {
    processPending();
    return cfg().events.size() == 1;
  }));
  // The source gets a copy of the input, so later changes to the settings reach it only through a
  // new copy.
  const InputState input = *replay->inputA();
  ReplayInputSource source(input);
  source.start();
  replay->playLastEvent(false);
  EXPECT_EQ(replay->channels[0].camera, ReplayEngine::kClips);
  ASSERT_TRUE(waitFor([&] {
    source.update(0, input);
    // The feed is read under its mutex, and latest is null until the first picture has been
    // decoded.
    std::lock_guard lock(source.feed->mutex);
    return source.feed->latest && source.feed->latest->width == 64;
  }, 10000));
}

TEST_F(ReplayImportTest, PathsAreCheckedBeforeAnythingIsQueued) {
  const QString good = clip("good.mp4");
  const QString fifo = session() + "/pipe.mp4";
  // Opening a pipe that has no writer would block, so it has to be refused by its type before
  // anything opens it.
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  const std::string g = good.toStdString();
  // The error is the expected start of the message. A remote caller gets "File not found" for a
  // file that exists outside its folders too, the same words as for a missing one, while a local
  // caller is told that it cannot be imported.
  const struct {
    CallOrigin origin;
    std::string value;
    std::string error;
  } cases[] = {
      {CallOrigin::Remote, "/etc/passwd", "File not found: /etc/passwd"},
      {CallOrigin::Remote, "rel.mp4", "File not found: rel.mp4"},
      {CallOrigin::Remote, fifo.toStdString(), "File not found: " + fifo.toStdString()},
      {CallOrigin::Remote, g + "|/etc/shadow", "File not found: /etc/shadow"},
      {CallOrigin::Remote, "a.mp4|" + g, "File not found: a.mp4"},
      {CallOrigin::Local, fifo.toStdString(), "Cannot import " + fifo.toStdString() + ": "},
      {CallOrigin::Local, session().toStdString(), "Cannot import " + session().toStdString()},
  };
  for (const auto& c : cases) {
    const std::string error = runAs(c.origin, c.value);
    // Only the start is compared, since a reason may follow the path.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.value << ": " << error;
    EXPECT_FALSE(replay->importing()) << c.value;
  }
  EXPECT_TRUE(cfg().events.empty());
  // A remote caller may import a file of the session folder.
  EXPECT_EQ(runAs(CallOrigin::Remote, g), "");
  ASSERT_TRUE(idle());
  ASSERT_TRUE(waitFor([&] {
    processPending();
    return cfg().events.size() == 1;
  }));
}

// A remote caller's clip is the file decoded: while a local program swaps
// its name (or its folder) between the clip and a link to a longer one
// outside the session and Videos folders, each import adds the clip inside
// or nothing.
TEST_F(ReplayImportTest, ARemoteCallersClipSwappedForALinkNeverImportsWhatTheLinkLeadsTo) {
  cfg().size = "64x48";
  QTemporaryDir outside;
  // 0.2 s gives 5 pictures and an event of 200 ms, 0.6 s gives 15 and 600 ms. The limit of 400 ms
  // below lies between them, so an event's length tells which clip was decoded.
  const QString shortClip = clip("short.mp4", "64x48", 0.2);
  const QString longClip = clip("long.mp4", "64x48", 0.6);
  ASSERT_TRUE(QFile::rename(longClip, outside.filePath("clip.mp4")));
  QFile in(shortClip);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray inside = in.readAll();
  using Kind = PathFlipper::Kind;
  // named is the path that gets swapped and opened is the path the caller asks for; they differ
  // when the folder is swapped and the clip lies inside it.
  const struct {
    const char* what;
    Kind kind;
    QString named, opened, target;
  } cases[] = {
      {"the file", Kind::File, session() + "/flip.mp4", session() + "/flip.mp4",
       outside.filePath("clip.mp4")},
      {"its folder", Kind::Folder, session() + "/deck", session() + "/deck/clip.mp4",
       outside.path()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int shortOnes = 0, longOnes = 0;
    {
      // The flipper lives only in this block, so it is gone before the counts are checked.
      PathFlipper flip(c.kind, c.named, inside, c.target, "clip.mp4");
      for (int i = 0; flip.more(i, 3000, 0, shortOnes > 0); ++i) {
        const std::size_t before = cfg().events.size();
        // A refusal is a valid outcome, as the name may lead outside at that moment.
        if (!runAs(CallOrigin::Tcp, c.opened.toStdString()).empty()) continue;
        ASSERT_TRUE(idle());
        processPending();
        // So is an import that was queued but added no event.
        if (cfg().events.size() == before) continue;
        const ReplayEvent& e = cfg().events.back();
        (e.outPoint - e.inPoint < 400 ? shortOnes : longOnes)++;
      }
    }
    EXPECT_EQ(longOnes, 0) << shortOnes << " imports of the clip inside";
    // Without one real import, the count of zero above would hold even if every call had been
    // refused.
    EXPECT_GT(shortOnes, 0);
  }
}

TEST_F(ReplayImportTest, MusicPlaysDuringEventsAtTheVolumeToTheFourthPower) {
  const QString music = dir.filePath("music.wav");
  // The sine is mono. Copying its channel to both sides keeps the amplitude at 1/8, which the
  // level below is worked out from.
  ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=20", "-af", "pan=stereo|c0=c0|c1=c0"}, music));
  cfg().music = true;
  cfg().musicFile = music.toStdString();
  cfg().musicVolume = 50;
  replay->channels[0].eventsActive = true;
  // Taken after the music settings are made, because the source sees only what this copy holds.
  const InputState input = *replay->inputA();
  ReplayInputSource source(input);
  source.start();
  const auto ring = source.audioRing.load();
  ASSERT_TRUE(ring);
  std::vector<float> block(48000 * 2);
  float peak = 0;
  // Empties the ring and keeps the loudest sample of what it held, or 0 if it held nothing.
  const auto drain = [&] {
    peak = 0;
    const std::size_t n = ring->read(block.data(), 48000);
    for (std::size_t i = 0; i < n * 2; ++i) peak = std::max(peak, std::abs(block[i]));
  };
  // FFmpeg's sine has the amplitude 1/8; the volume 50 gives 0.5^4.
  ASSERT_TRUE(waitFor([&] {
    source.update(0, input);
    drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return peak > 0.004f;
  }, 20000));
  // Past the start, over half a second of blocks.
  float loudest = 0;
  // 25 rounds of 20 ms. The loudest of them is kept, since a single round may find the ring empty
  // or only partly filled.
  for (int i = 0; i < 25; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    source.update(0, input);
    drain();
    loudest = std::max(loudest, peak);
  }
  // 0.125 * 0.0625 is about 0.0078. The tolerance of a tenth rules out other curves: a linear
  // volume would give 0.0625 and a squared one about 0.031.
  EXPECT_NEAR(loudest, 0.125 * 0.0625, 0.0008);
  // Between events the music pauses.
  replay->channels[0].eventsActive = false;
  source.update(0, input);
  // Throws away what was mixed before the pause; only the blocks after it must be silent.
  drain();
  for (int i = 0; i < 5; ++i) {
    source.update(0, input);
    drain();
    EXPECT_EQ(peak, 0.0f);
  }
}

// The music of a remote caller's Replay input is opened by the remote
// callers' media rule, judged as it stands open: a link to a tone outside
// their folders is never heard. The operator's input plays it, which shows
// the link leads to a tone that plays.
TEST_F(ReplayImportTest, TheMusicOfARemoteCallersReplayInputNeverPlaysAFileOutsideItsFolders) {
  QTemporaryDir outside;
  const QString tone = outside.filePath("tone.wav");
  ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=20"}, tone));
  const QString inside = dir.filePath("inside");
  QDir().mkpath(inside);
  // The name lies in the allowed folder and only its target lies outside, so a check of the name
  // alone would let it through.
  ASSERT_TRUE(QFile::link(tone, inside + "/music.wav"));
  WebSettings& web = Store::get().settings.web;
  web.remoteFolders = {inside.toStdString()};
  // Leaves the folder named above as the only one these two settings allow.
  web.remoteMediaFolders.clear();
  cfg().music = true;
  cfg().musicFile = (inside + "/music.wav").toStdString();
  cfg().musicVolume = 100;
  replay->channels[0].eventsActive = true;
  qint64 heardAfterMs = 0;
  // The operator's input goes first, because its time to the first sound sets how long the remote
  // one is listened to.
  for (const bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "a remote caller's input" : "the operator's input");
    // The origin is set on the input before it is copied, so the source carries it from its start.
    setInputOrigin(replay->inputA()->source, remote ? CallOrigin::Tcp : CallOrigin::Local);
    const InputState input = *replay->inputA();
    ReplayInputSource source(input);
    source.start();
    const auto ring = source.audioRing.load();
    ASSERT_TRUE(ring);
    std::vector<float> block(48000 * 2);
    // One round of about 20 ms: update, empty the ring, and tell whether anything in it was above
    // 0.004. At volume 100 the tone peaks near 0.125, far above that.
    const auto heard = [&] {
      source.update(0, input);
      const std::size_t n = ring->read(block.data(), 48000);
      float peak = 0;
      for (std::size_t i = 0; i < n * 2; ++i) peak = std::max(peak, std::abs(block[i]));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return peak > 0.004f;
    };
    QElapsedTimer clock;
    clock.start();
    if (!remote) {
      ASSERT_TRUE(waitFor(heard, 20000));
      // If the operator's tone took 1.5 s to be heard, the remote input must stay silent for 4.5
      // s; after 0.4 s the minimum of 3 s applies.
      heardAfterMs = clock.elapsed();
      continue;
    }
    // Three times as long as the operator's took, and at least three seconds.
    while (clock.elapsed() < std::max<qint64>(3000, 3 * heardAfterMs)) ASSERT_FALSE(heard());
  }
}

}  // namespace
}  // namespace brv::test
