// The return feeds of the meeting kit: the picture's size and pace through
// the compositor's captures, the multiview hold, the mix-minus tap name and
// the sound pump's chunks and backlog trim.
#include <gtest/gtest.h>

#include "engine/compositor.h"
#include "engine/mix/audio_types.h"
#include "meetings/kit/return_audio.h"
#include "meetings/kit/return_video.h"

namespace brv::meet {
namespace {

class CaptureCompositor : public Compositor {
 public:
  bool init(std::string*) override { return true; }
  void startThread() override {}
  void stopThread() override {}
  void setOutputSize(int, int) override {}
  bool threadRunning() const override { return false; }
  int captureAll(const std::string& id, const ViewKind& view, int width, int height, CaptureFormat format,
                 const CaptureCallback& callback, long long) override {
    lastId = id;
    lastView = view;
    lastFormat = format;
    if (!frames) return 0;
    Bytes b(std::size_t(width) * height * 3 / 2, 77);
    callback(b, 0);
    return 1;
  }
  bool frames = true;
  std::string lastId;
  ViewKind lastView;
  CaptureFormat lastFormat = CaptureFormat::Rgba;
};

TEST(MeetKitReturn, PictureSizes) {
  const struct {
    int w, h, wantW, wantH;
  } cases[] = {{1920, 1080, 1280, 720}, {1280, 720, 1280, 720}, {640, 480, 960, 720},
               {2560, 1080, 1280, 540}, {1, 10000, 2, 720},    {0, 0, 720, 720}};
  for (const auto& c : cases) {
    const ReturnSize s = returnSize(c.w, c.h);
    EXPECT_EQ(s.width, c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(s.height, c.wantH) << c.w << "x" << c.h;
  }
}

TEST(MeetKitReturn, AtMostThirtyPicturesASecond) {
  const struct {
    double fps;
    int frames, want;
  } cases[] = {{60, 60, 30}, {25, 25, 25}, {30, 30, 30}, {120, 120, 30}};
  for (const auto& c : cases) {
    CaptureCompositor comp;
    ReturnVideo feed("meet:return", [] { return returnSize(1920, 1080); });
    int sent = 0, w = 0, bytes = 0;
    ViewKind program;
    feed.setTarget(program, [&](media::SendPicture& p) {
      ++sent;
      w = p.width;
      bytes = int(p.data.size());
    });
    for (int i = 0; i < c.frames; ++i) feed.onFrame(comp, c.fps, std::int64_t(i * 1e6 / c.fps));
    // The first frame may go with the budget the feed starts with.
    EXPECT_NEAR(sent, c.want, 1) << c.fps;
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(bytes, 1280 * 720 * 3 / 2);
    EXPECT_EQ(comp.lastFormat, CaptureFormat::Nv12);
    EXPECT_EQ(comp.lastId, "meet:return");
  }
}

// The limit counts the time that passed: a program drawn slower than the
// engine's rate has every frame sent, up to 30 a second.
TEST(MeetKitReturn, AProgramDrawnSlowerThanItsRateHasEveryFrameSent) {
  const struct {
    double fps, drawnFps;
    int want;  // of 60 frames drawn
  } cases[] = {{50, 14, 60}, {60, 25, 60}, {60, 45, 40}, {30, 10, 60}};
  for (const auto& c : cases) {
    CaptureCompositor comp;
    ReturnVideo feed("meet:return", [] { return ReturnSize{}; });
    int sent = 0;
    feed.setTarget(ViewKind{}, [&](media::SendPicture&) { ++sent; });
    for (int i = 0; i < 60; ++i) feed.onFrame(comp, c.fps, std::int64_t(i * 1e6 / c.drawnFps));
    EXPECT_NEAR(sent, c.want, 1) << c.fps << " drawn at " << c.drawnFps;
  }
}

// The sender's status says why fewer pictures than its rate went out; each
// picture carries the program's drawn frames of the last second.
TEST(MeetKitReturn, TheSendersStatusSaysWhyFewerPicturesWentOut) {
  const struct {
    double sent, handed, program;
    int limit;
    const char* note;
  } cases[] = {
      {30, 30, 50, 30, ""},
      {15, 15, 0, 15, ""},
      {14, 14, 14, 30, "the program draws 14 frames a second, under the 30 asked"},
      {9, 16, 16, 30, "the encoder keeps up with 9 of 16 pictures a second"},
      {9, 9, 16, 30, "the return picture reaches the sender 9 times a second of 16"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(media::sendRateNote(c.sent, c.handed, c.program, c.limit), c.note) << c.sent;

  CaptureCompositor comp;
  ReturnVideo feed("meet:return", [] { return ReturnSize{}; });
  double programFps = -1;
  feed.setTarget(ViewKind{}, [&](media::SendPicture& p) { programFps = p.programFps; });
  feed.onFrame(comp, 50, 0);
  EXPECT_EQ(programFps, 0);  // not a whole second seen yet
  for (int i = 1; i <= 40; ++i) feed.onFrame(comp, 50, std::int64_t(i) * 50000);
  EXPECT_NEAR(programFps, 20, 1);
}

TEST(MeetKitReturn, Bt709ToBt601) {
  // Limited-range BT.709 red, green, blue and grey as BT.601.
  const struct {
    std::uint8_t y, cb, cr, wantY, wantCb, wantCr;
  } cases[] = {{63, 102, 240, 81, 90, 240}, {173, 42, 26, 145, 54, 34}, {32, 240, 118, 41, 240, 110},
               {126, 128, 128, 126, 128, 128}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> p{c.y, c.y, c.y, c.y, c.cb, c.cr};
    bt709ToBt601(p.data(), 2, 2);
    EXPECT_NEAR(p[0], c.wantY, 1) << int(c.y);
    EXPECT_EQ(p[3], p[0]);
    EXPECT_NEAR(p[4], c.wantCb, 1) << int(c.y);
    EXPECT_NEAR(p[5], c.wantCr, 1) << int(c.y);
  }
}

TEST(MeetKitReturn, NoCaptureLetsTheBudgetGrowToTwoAndOffSendsNothing) {
  CaptureCompositor comp;
  ReturnVideo feed("r", [] { return ReturnSize{}; });
  int sent = 0;
  feed.setTarget(ViewKind{}, [&](media::SendPicture&) { ++sent; });
  comp.frames = false;
  std::int64_t t = 0;
  for (int i = 0; i < 10; ++i) feed.onFrame(comp, 60, t += 16667);
  comp.frames = true;
  // A burst of two, then the pace.
  for (int i = 0; i < 3; ++i) feed.onFrame(comp, 1000, t += 1000);
  EXPECT_EQ(sent, 2);
  feed.stop();
  feed.onFrame(comp, 25, t += 40000);
  EXPECT_EQ(sent, 2);
  EXPECT_FALSE(feed.active());
}

TEST(MeetKitReturn, MultiviewIsHeldWhileSent) {
  ReturnVideo feed("r", [] { return ReturnSize{}; });
  int held = 0;
  feed.holdMultiview = [&](int change) { held += change; };
  ViewKind mv;
  mv.kind = ViewKind::kMultiView;
  const auto sink = [](media::SendPicture&) {};
  feed.setTarget(mv, sink);
  feed.setTarget(mv, sink);
  EXPECT_EQ(held, 1);
  feed.setTarget(ViewKind{}, sink);
  EXPECT_EQ(held, 0);
  feed.setTarget(mv, sink);
  feed.stop();
  EXPECT_EQ(held, 0);
}

TEST(MeetKitReturn, TapNamesAndThePumpsChunks) {
  EXPECT_EQ(returnTapName({"k1", "k2"}, "Bus A"), "mm:k1,k2:A");
  EXPECT_EQ(returnTapName({"k1"}, "Master"), "mm:k1:M");
  EXPECT_EQ(returnTapName({}, "Bus"), "mm::M");

  AudioTap tap("mm:k:M", 2);
  std::vector<float> in(2 * 3000, 0.5f);
  std::vector<float> buffer;
  std::vector<std::size_t> chunks;
  const ReturnAudio::Sink sink = [&](const float*, std::size_t n) { chunks.push_back(n); };
  tap.ring.write(in.data(), 2500);
  ReturnAudio::drain(tap, buffer, sink);
  EXPECT_EQ(chunks, (std::vector<std::size_t>{960, 960, 580}));
  // Over 100 ms waiting: only the newest 40 ms go.
  chunks.clear();
  tap.ring.write(in.data(), 3000);
  tap.ring.write(in.data(), 3000);
  ReturnAudio::drain(tap, buffer, sink);
  EXPECT_EQ(chunks, (std::vector<std::size_t>{960, 960}));
  chunks.clear();
  ReturnAudio::drain(tap, buffer, sink);
  EXPECT_TRUE(chunks.empty());
}

}  // namespace
}  // namespace brv::meet
