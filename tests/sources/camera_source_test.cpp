// The camera source on a scripted back end: choosing the camera and its
// format, forcing the rate, unplugging and plugging back, wrapping platform
// frames, and the permission flow.
#include <gtest/gtest.h>

#include <QTimer>
#include <QVideoFrame>
#include <cstdlib>

#include "app/store.h"
#include "capture_fakes.h"
#include "engine/mix/audio_types.h"
#include "sources/capture/camera_source.h"
#include "sources/capture/video_frame_wrap.h"
#include "sources_test_support.h"
#include "test_support.h"

namespace brv {
namespace {

using capture::CameraDevice;
using F = QVideoFrameFormat;

// The defaults describe an NV12 format from 1 to 30 fps, which gets neither the JPEG cost nor the
// pixel format bonus in the scoring tests.
CameraFormat fmt(int w, int h, double minFps = 1, double maxFps = 30,
                 F::PixelFormat pf = F::Format_NV12) {
  return {w, h, minFps, maxFps, pf};
}

class CameraTest : public ::testing::Test {
 protected:
  // The back ends, the permission provider, the notices and the claimed cameras are shared by the
  // whole process, so each test begins by setting them anew. Otherwise a claim left by an earlier
  // test could change which camera is picked.
  void SetUp() override {
    capture::setCameraBackend(cameras);
    capture::setAudioInputBackend(audio);
    capture::setPermissionProvider(nullptr);
    capture::resetAccessNotices();
    CameraSource::camerasInUse().clear();
    Store::get().production.inputs.clear();
    // Assigned directly, which tells no one of a change; setCameras is used where a test needs the
    // change signal. The first camera lists its larger format first.
    cameras->cameras = {{"/dev/video0", "Desk Cam", {fmt(1920, 1080), fmt(1280, 720)}},
                        {"/dev/video1", "Side Cam", {fmt(640, 480)}}};
  }
  // Runs after the test's own sources are gone, as they are locals of the test body.
  void TearDown() override {
    capture::setCameraBackend(nullptr);
    capture::setAudioInputBackend(nullptr);
    capture::setPermissionProvider(nullptr);
  }

  // Builds a source that is not started yet. `edit` runs after the defaults, so it can replace the
  // key or the frame rate too. `input` is overwritten by each call, and the reports of all sources
  // made in one test land in the same `infos`.
  std::unique_ptr<CameraSource> make(const std::function<void(InputState&)>& edit = {}) {
    input = test::inputOfType("Camera", "cam1");
    input.source.frameRate = "30";
    if (edit) edit(input);
    auto s = std::make_unique<CameraSource>(input);
    // Set before start(), because starting already sends reports that the tests check.
    s->onInfo = [this](const SourceInfo& info) { infos.push_back(info); };
    return s;
  }
  // Goes from the newest report back to the first one that sets or clears an error. Reports that
  // do neither, such as those of a size or rate, are passed over; if nothing is found there is no
  // error.
  std::string lastError() const {
    for (auto it = infos.rbegin(); it != infos.rend(); ++it) {
      if (it->error) return *it->error;
      if (it->clearError) return "";
    }
    return "";
  }

  std::shared_ptr<test::FakeCameraBackend> cameras = std::make_shared<test::FakeCameraBackend>();
  std::shared_ptr<test::FakeAudioBackend> audio = std::make_shared<test::FakeAudioBackend>();
  InputState input;
  std::vector<SourceInfo> infos;
};

// The result is an index into the list, or -1. The saved id is tried first, then the first
// unclaimed camera of the name, then the first of that name even if claimed.
TEST(CameraChoice, PickCamera) {
  const std::vector<CaptureDeviceInfo> list = {
      {"a", "Cam", {}}, {"b", "Cam", {}}, {"c", "Other", {}}};
  struct Case {
    std::string id, name;
    std::set<std::string> claimed;
    int want;
  };
  const Case cases[] = {
      {"b", "", {}, 1},
      {"b", "Other", {"b"}, 1},  // a saved id wins even when claimed
      {"zz", "Other", {}, 2},    // an unknown id falls back to the name
      {"zz", "", {}, -1},
      {"", "", {}, -1},
      {"", "Cam", {}, 0},
      {"", "Cam", {"a"}, 1},       // the second camera of the name
      {"", "Cam", {"a", "b"}, 0},  // all claimed: the first of the name
      {"", "Nope", {"a"}, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pickCamera(list, c.id, c.name, c.claimed), c.want) << c.id << "/" << c.name;
}

TEST(CameraChoice, FormatScoring) {
  FormatWish sized;
  sized.width = 1280;
  sized.height = 720;
  const std::vector<CameraFormat> three = {fmt(1920, 1080), fmt(1280, 720), fmt(640, 480)};
  EXPECT_EQ(chooseFormat(three, sized), 1);
  // A format of exactly the wished size scores 100000, far above what the picture area gives, so
  // size outweighs rate and pixel format here.
  EXPECT_EQ(scoreFormat(three[1], sized), 100000);

  const FormatWish none;
  const std::vector<CameraFormat> big = {fmt(3840, 2160), fmt(1920, 1080)};
  EXPECT_EQ(scoreFormat(big[0], none), 0);
  // Without a wished size the area counts in thousands of pixels, cut to a whole number: 1920 *
  // 1080 / 1000 = 2073. 3840x2160 scores 0, so the smaller format wins.
  EXPECT_EQ(scoreFormat(big[1], none), 2073);
  EXPECT_EQ(chooseFormat(big, none), 1);
  // Ties go to the earlier format.
  EXPECT_EQ(chooseFormat({fmt(1280, 720), fmt(1280, 720)}, none), 0);
  // JPEG costs 5; a wanted pixel format adds 8.
  EXPECT_EQ(scoreFormat(fmt(1280, 720, 1, 30, F::Format_Jpeg), none), 921 - 5);
  FormatWish mjpg;
  mjpg.pixelFormat = "MJPG";
  // 1280 * 720 / 1000 = 921, less 5 for JPEG, plus 8 because MJPG names that pixel format.
  EXPECT_EQ(scoreFormat(fmt(1280, 720, 1, 30, F::Format_Jpeg), mjpg), 921 + 3);
  FormatWish yuy2;
  yuy2.pixelFormat = "YUY2";
  // YUY2 is matched to Qt's YUYV format: 921 + 8 = 929.
  EXPECT_EQ(scoreFormat(fmt(1280, 720, 1, 30, F::Format_YUYV), yuy2), 929);
  // A rate outside the range costs |max - wanted| * 10 + 5.
  FormatWish sixty;
  sixty.fps = 60;
  // |30 - 60| * 10 + 5 = 305.
  EXPECT_EQ(scoreFormat(fmt(1280, 720, 1, 30), sixty), 921 - 305);
  // 29.97 lies between 1 and 30, so nothing is taken off.
  EXPECT_EQ(scoreFormat(fmt(1280, 720, 1, 30), FormatWish{0, 0, 29.97, "Default"}), 921);
  // Nothing scoring above -1 is taken.
  EXPECT_EQ(chooseFormat({fmt(3840, 2160, 1, 30, F::Format_Jpeg)}, none), -1);
}

TEST_F(CameraTest, ListCamerasWritesFormatsOnce) {
  // Differs from the first format in pixel format and lowest rate, neither of which is in the
  // text, so both would read "1920x1080 30.00fps".
  cameras->cameras[0].formats.push_back(fmt(1920, 1080, 5, 30, F::Format_Jpeg));
  const auto list = listCameras();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].formats, std::vector<std::string>({"1920x1080 30.00fps", "1280x720 30.00fps"}));
}

TEST_F(CameraTest, NearRateIsNotForcedAndAnotherRateIsForcedAfter300Ms) {
  // 29.97 is close enough to the camera's 30: the source reports 30 and leaves the device alone.
  auto s = make([](InputState& in) { in.source.frameRate = "29.97"; });
  s->start();
  ASSERT_EQ(cameras->opened.size(), 1u);
  EXPECT_EQ(cameras->opened[0].id, "/dev/video0");
  // With no size wished for, 1920x1080 scores 2073 against 921.
  EXPECT_EQ(cameras->opened[0].formatIndex, 0);
  EXPECT_EQ(infos.back().fps, 30);
  EXPECT_EQ(infos.back().width, 1920);
  // The condition never holds, so this just lets the event loop run for 400 ms, past the point at
  // which a rate would have been forced.
  test::waitFor([] { return false; }, 400);
  EXPECT_TRUE(cameras->forced.empty());

  infos.clear();
  auto f = make([](InputState& in) {
    in.key = "cam2";
    in.source.frameRate = "25";
  });
  f->start();
  // The wanted rate is reported at once, before the device has been told to use it.
  EXPECT_EQ(infos.back().fps, 25);
  // Half of the 300 ms delay: nothing may have been forced yet.
  test::waitFor([] { return false; }, 150);
  EXPECT_TRUE(cameras->forced.empty());
  ASSERT_TRUE(test::waitFor([&] { return !cameras->forced.empty(); }));
  // Neither input names a camera, so the second one also opens the first device although `s` has
  // it in use.
  EXPECT_EQ(cameras->forced[0], std::make_pair(std::string("/dev/video0"), 25.0));
  EXPECT_EQ(capture::frameDurationFor(25).denominator, 25u);
  // 29.97 becomes the exact duration 1001/30000 s, not a rounded decimal.
  EXPECT_EQ(capture::frameDurationFor(29.97).numerator, 1001u);
  EXPECT_EQ(capture::frameDurationFor(29.97).denominator, 30000u);
}

TEST_F(CameraTest, UnplugShowsBlackWithTheLabelAndReplugReopens) {
  auto s = make([](InputState& in) {
    in.source.deviceId = "/dev/video1";
    in.source.deviceLabel = "Side Cam";
  });
  s->start();
  EXPECT_EQ(s->currentDeviceId(), "/dev/video1");
  // The claim is stored under the input's key and is what sends other inputs to another camera.
  EXPECT_EQ(CameraSource::camerasInUse()["cam1"], "/dev/video1");
  // A copy, since setCameras replaces the list and the same devices have to come back later.
  const std::vector<CameraDevice> all = cameras->cameras;
  cameras->setCameras({all[0]});  // the device-change signal
  EXPECT_TRUE(s->offline());
  EXPECT_FALSE(s->isOpen());
  EXPECT_EQ(lastError(), "Camera disconnected: Side Cam");
  // Going offline publishes a small opaque black frame, so the feed does not keep showing the
  // camera's last picture.
  const auto frame = s->feed->current();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 64);
  EXPECT_EQ(frame->height, 36);
  EXPECT_EQ(test::currentPixel(*s, 10, 10), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(s->watchTimer()->interval(), 3000);

  // Called by hand so that the test need not wait for the 3 s timer.
  s->watchDevice();  // still gone
  EXPECT_TRUE(s->offline());
  cameras->setCameras(all);
  EXPECT_FALSE(s->offline());
  EXPECT_TRUE(s->isOpen());
  EXPECT_EQ(lastError(), "");
  // The saved id decides again, so the source returns to its own camera even though the other one
  // stayed connected.
  EXPECT_EQ(cameras->opened.back().id, "/dev/video1");
}

TEST_F(CameraTest, MissingSavedDeviceGoesOffline) {
  auto s = make([](InputState& in) { in.source.deviceId = "/dev/video9"; });
  s->start();
  EXPECT_TRUE(s->offline());
  // With no label saved, the id itself stands in the message.
  EXPECT_EQ(lastError(), "Camera not connected: /dev/video9");
  infos.clear();
  auto labelled = make([](InputState& in) {
    in.key = "cam2";
    in.source.deviceId = "/dev/video9";
    in.source.deviceLabel = "Side Cam";
  });
  labelled->start();
  // The unknown id falls back to the label, which finds the camera under its present id.
  EXPECT_EQ(labelled->currentDeviceId(), "/dev/video1");
}

TEST_F(CameraTest, SecondInputOfTheSameLabelGetsTheSecondCamera) {
  cameras->cameras = {{"/dev/video0", "Twin", {fmt(640, 480)}},
                      {"/dev/video1", "Twin", {fmt(640, 480)}}};
  auto a = make([](InputState& in) { in.source.deviceLabel = "Twin"; });
  // Has to start before `b` does, because starting is what claims the first "Twin".
  a->start();
  auto b = make([](InputState& in) {
    in.key = "cam2";
    in.source.deviceLabel = "Twin";
  });
  b->start();
  EXPECT_EQ(a->currentDeviceId(), "/dev/video0");
  EXPECT_EQ(b->currentDeviceId(), "/dev/video1");
  // Destroying the source gives its claim back, which frees the camera for other inputs.
  a.reset();
  EXPECT_EQ(CameraSource::camerasInUse().count("cam1"), 0u);
}

TEST_F(CameraTest, NoCameraFoundIsNotRetried) {
  cameras->cameras.clear();
  auto s = make();
  s->start();
  EXPECT_EQ(lastError(), "No camera found");
  // Unlike a missing saved camera, this is not the offline state: no black frame is published, and
  // a camera that appears later is not opened even by a direct watch call.
  EXPECT_FALSE(s->offline());
  EXPECT_EQ(s->feed->current(), nullptr);
  cameras->setCameras({{"/dev/video0", "Desk Cam", {fmt(640, 480)}}});
  s->watchDevice();
  EXPECT_TRUE(cameras->opened.empty());
}

TEST_F(CameraTest, AudioBesideTheCameraOnlyWithALabel) {
  // An empty label and the word "None" both mean no sound beside the picture.
  for (const char* label : {"", "None"}) {
    auto s = make([&](InputState& in) { in.source.audioDeviceLabel = label; });
    s->start();
    EXPECT_FALSE(s->hasAudioCapture()) << label;
    // value_or(true) makes the check fail as well if the report does not say anything about audio.
    EXPECT_FALSE(infos.back().hasAudio.value_or(true));
  }
  audio->list = {{"USB Mic", 2, false}};
  auto s = make([](InputState& in) { in.source.audioDeviceLabel = "USB Mic"; });
  s->start();
  EXPECT_TRUE(s->hasAudioCapture());
  // No channels were chosen, so the pair "1 + 2" is asked for, and the ring has two channels to
  // match.
  EXPECT_EQ(audio->opens.back(), std::make_pair(std::string("USB Mic"), std::string("1 + 2")));
  EXPECT_EQ(s->audioRing.load()->channels(), 2);
}

TEST_F(CameraTest, DeliveredFramesArePublished) {
  auto s = make();
  s->start();
  QVideoFrame frame(QVideoFrameFormat(QSize(16, 8), F::Format_BGRA8888));
  // The bytes can be reached only while the frame is mapped; it is unmapped before it is handed
  // on.
  ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
  std::memset(frame.bits(0), 0x80, std::size_t(frame.mappedBytes(0)));
  frame.unmap();
  cameras->deliver(frame);
  const auto published = s->feed->current();
  ASSERT_TRUE(published);
  EXPECT_EQ(published->width, 16);
}

// Each of the nine wrapped layouts keeps the platform's pixels; others go
// through QImage.
TEST(FrameFromVideoFrame, WrapsWithoutCopyingAndConvertsTheRest) {
  struct Case {
    F::PixelFormat in;
    PixFmt out;
    int planes;
  };
  const Case cases[] = {
      {F::Format_BGRA8888, PixFmt::Bgra, 1},
      {F::Format_BGRA8888_Premultiplied, PixFmt::BgraPremultiplied, 1},
      {F::Format_BGRX8888, PixFmt::Bgra, 1},
      {F::Format_RGBA8888, PixFmt::Rgba, 1},
      {F::Format_RGBX8888, PixFmt::Rgba, 1},
      {F::Format_YUV420P, PixFmt::I420, 3},
      {F::Format_UYVY, PixFmt::Uyvy, 1},
      {F::Format_YUYV, PixFmt::Yuyv, 1},
      {F::Format_NV12, PixFmt::Nv12, 2},
  };
  for (const Case& c : cases) {
    QVideoFrame frame(QVideoFrameFormat(QSize(32, 16), c.in));
    ASSERT_TRUE(frame.map(QVideoFrame::ReadWrite));
    // Addresses and strides are noted while the frame is mapped. Finding the same ones in the
    // wrapped frame shows that the pixels were not copied.
    const uchar* bits[3] = {frame.bits(0), frame.bits(1), frame.bits(2)};
    const int strides[3] = {frame.bytesPerLine(0), frame.bytesPerLine(1), frame.bytesPerLine(2)};
    frame.unmap();
    const auto wrapped = frameFromVideoFrame(frame);
    ASSERT_TRUE(wrapped) << int(c.in);
    EXPECT_EQ(wrapped->format, c.out);
    EXPECT_EQ(wrapped->width, 32);
    EXPECT_EQ(wrapped->height, 16);
    EXPECT_EQ(wrapped->matrix, 601);  // below 720 lines without a colour space
    EXPECT_TRUE(wrapped->topDown);
    // Goes over the planes the format really has: one for packed layouts, two for NV12, three for
    // I420.
    for (int p = 0; p < c.planes; ++p) {
      EXPECT_EQ(wrapped->data[p], bits[p]) << int(c.in) << " plane " << p;
      EXPECT_EQ(wrapped->stride[p], strides[p]);
    }
  }
  // A layout outside the table is converted to premultiplied RGBA.
  QVideoFrame packed(QVideoFrameFormat(QSize(32, 16), F::Format_ARGB8888));
  ASSERT_TRUE(packed.map(QVideoFrame::WriteOnly));
  std::memset(packed.bits(0), 255, std::size_t(packed.mappedBytes(0)));
  packed.unmap();
  const auto converted = frameFromVideoFrame(packed);
  ASSERT_TRUE(converted);
  EXPECT_EQ(converted->format, PixFmt::RgbaPremultiplied);
  EXPECT_EQ(converted->width, 32);
  // Qt's own buffer of planar 4:2:2 is laid out like 4:2:0: its chroma rows
  // are too short for the picture, so the frame is dropped, not read past.
  QVideoFrame planar(QVideoFrameFormat(QSize(32, 16), F::Format_YUV422P));
  ASSERT_TRUE(planar.map(QVideoFrame::WriteOnly));
  for (int p = 0; p < planar.planeCount(); ++p)
    std::memset(planar.bits(p), 128, std::size_t(planar.mappedBytes(p)));
  planar.unmap();
  EXPECT_EQ(frameFromVideoFrame(planar), nullptr);

  // At 720 lines the matrix changes from 601 to 709. The format also carries a full range and a
  // bottom-up scan, and both must reach the wrapped frame.
  QVideoFrameFormat hd(QSize(1280, 720), F::Format_NV12);
  hd.setColorRange(F::ColorRange_Full);
  hd.setScanLineDirection(F::BottomToTop);
  const auto hdFrame = frameFromVideoFrame(QVideoFrame(hd));
  ASSERT_TRUE(hdFrame);
  EXPECT_EQ(hdFrame->matrix, 709);
  EXPECT_TRUE(hdFrame->fullRange);
  EXPECT_FALSE(hdFrame->topDown);
  // A default QVideoFrame is invalid and gives null.
  EXPECT_EQ(frameFromVideoFrame(QVideoFrame()), nullptr);
}

// Planar 4:2:2 with padded rows: each chroma sample covers two pixels of
// its row; BT.601 limited-range red and mid grey.
TEST(FrameFromVideoFrame, ConvertsPlanarYuv422) {
  // The picture is 4 pixels wide in rows of 8 bytes; the zeros are padding that must not be read
  // as pixels. Luma 81 with chroma 90 and 240 is red. Grey 128 becomes (128 - 16) * 255 / 219,
  // about 130.
  const uchar luma[2][8] = {{81, 81, 128, 128, 0, 0, 0, 0}, {128, 128, 81, 81, 0, 0, 0, 0}};
  const uchar cb[2][4] = {{90, 128, 0, 0}, {128, 90, 0, 0}};
  const uchar cr[2][4] = {{240, 128, 0, 0}, {128, 240, 0, 0}};
  const uchar* const planes[3] = {luma[0], cb[0], cr[0]};
  const int strides[3] = {8, 4, 4};
  const QImage image = imageFromYuv422p(planes, strides, 4, 2, 601, false);
  ASSERT_EQ(image.size(), QSize(4, 2));
  // Allows 2 steps per channel for rounding, but the alpha has to be exactly 255.
  const auto near = [](QRgb c, int r, int g, int b) {
    return std::abs(qRed(c) - r) <= 2 && std::abs(qGreen(c) - g) <= 2 &&
           std::abs(qBlue(c) - b) <= 2 && qAlpha(c) == 255;
  };
  for (int x = 0; x < 4; ++x) {
    // Red is on the left in the top row and on the right in the bottom row, so mixed-up rows or
    // chroma samples would show.
    const bool redTop = x < 2;
    EXPECT_TRUE(redTop ? near(image.pixel(x, 0), 255, 0, 0) : near(image.pixel(x, 0), 130, 130, 130))
        << x << ": " << std::hex << image.pixel(x, 0);
    EXPECT_TRUE(redTop ? near(image.pixel(x, 1), 130, 130, 130) : near(image.pixel(x, 1), 255, 0, 0))
        << x << ": " << std::hex << image.pixel(x, 1);
  }
  // Full range: luma and chroma are not stretched.
  const uchar white[1][8] = {{255, 255, 0, 0, 0, 0, 0, 0}};
  // 128 is neutral chroma, so one row serves as both the Cb and the Cr plane.
  const uchar mid[1][4] = {{128, 0, 0, 0}};
  const uchar* const full[3] = {white[0], mid[0], mid[0]};
  EXPECT_TRUE(near(imageFromYuv422p(full, strides, 2, 1, 709, true).pixel(1, 0), 255, 255, 255));
}

TEST_F(CameraTest, DeniedAccessWaitsPollsAndOpensOnGrant) {
  auto perms = std::make_shared<test::FakePermissions>();
  capture::setPermissionProvider(perms);
  test::WarningLog log;
  auto a = make();
  auto b = make([](InputState& in) { in.key = "cam2"; });
  a->start();
  b->start();
  const std::string denied =
      "Camera access denied (System Settings \u25B8 Privacy & Security \u25B8 Camera)";
  EXPECT_EQ(lastError(), denied);
  // Two sources were refused, yet the log has one line.
  EXPECT_EQ(log.count("Camera access denied"), 1);  // once per kind
  ASSERT_TRUE(a->gate().pollTimer());
  EXPECT_EQ(a->gate().pollTimer()->interval(), 2000);
  EXPECT_TRUE(cameras->opened.empty());

  // The polls are called directly, without waiting for the 2 s timer; a status that is still
  // denied opens nothing.
  a->gate().poll();  // still denied
  EXPECT_TRUE(cameras->opened.empty());
  // An undetermined status makes a poll ask the user. The second poll finds that request still
  // open and does not ask again.
  perms->status = capture::PermissionStatus::Undetermined;
  a->gate().poll();
  a->gate().poll();
  EXPECT_EQ(perms->requests, 1);  // one request while one is pending
  perms->answer(capture::PermissionStatus::Granted);
  EXPECT_FALSE(a->gate().requestPending());
  a->gate().poll();
  EXPECT_FALSE(a->gate().pollTimer()->isActive());
  // One camera has been opened, by `a`; the gate of `b` has not been polled since the grant.
  EXPECT_EQ(cameras->opened.size(), 1u);
  EXPECT_EQ(lastError(), "");
}

TEST_F(CameraTest, UndeterminedAccessAsksOnceAtStart) {
  auto perms = std::make_shared<test::FakePermissions>();
  perms->status = capture::PermissionStatus::Undetermined;
  capture::setPermissionProvider(perms);
  auto s = make();
  s->start();
  EXPECT_EQ(perms->requests, 1);
  perms->answer(capture::PermissionStatus::Granted);
  // The answer itself opens the camera here; no poll is needed in between.
  EXPECT_EQ(cameras->opened.size(), 1u);
}

TEST(CapturePermission, NoticeTexts) {
  using capture::CaptureKind;
  EXPECT_EQ(capture::accessDeniedText(CaptureKind::Microphone),
            "Microphone access denied (System Settings \u25B8 Privacy & Security \u25B8 Microphone)");
  // Given the name of the program that started this one, both the log line and the explanation
  // point at that program, because its permission is the one that applies.
  const capture::AccessNotice fromTerminal = capture::accessNotice(CaptureKind::Camera, "Terminal");
  EXPECT_EQ(fromTerminal.logLine,
            "Camera access denied: macOS applies the permission of Terminal (Brivane was started "
            "from it)");
  EXPECT_EQ(fromTerminal.text, "Brivane is not allowed to use the camera.");
  EXPECT_TRUE(fromTerminal.informative.startsWith(
      "Brivane was started from Terminal, so macOS applies the camera permission of Terminal."));
  // An empty name stands for a normal start, so the text points at the program's own entry in the
  // settings.
  const capture::AccessNotice own = capture::accessNotice(CaptureKind::Microphone, "");
  EXPECT_EQ(own.logLine, "Microphone access denied");
  EXPECT_TRUE(own.informative.startsWith(
      QString::fromUtf8("Turn Brivane on in System Settings \u25B8 Privacy & Security \u25B8 "
                        "Microphone.\n\nBrivane not in that list")));

  struct Case {
    const char* path;
    const char* name;
  };
  // The name is the last part of the path, and a bare name without a directory passes through as
  // it is.
  for (const Case& c : {Case{"/usr/bin/bash", "bash"},
                        Case{"/Applications/Utilities/Terminal.app/Contents/MacOS/Terminal", "Terminal"},
                        Case{"konsole", "konsole"}})
    EXPECT_EQ(capture::appNameFromPath(c.path), c.name);
  // The test runs under ctest or a shell: a parent that is not this program.
  EXPECT_FALSE(capture::responsibleAppName().empty());
}

TEST(CapturePermission, OneNoticePerKind) {
  // Notices an earlier denial queued reach no handler of this test.
  test::processPending();
  // Without this, a kind already reported by an earlier test would stay silent here.
  capture::resetAccessNotices();
  std::vector<capture::CaptureKind> shown;
  capture::setAccessNoticeHandler(
      [&](const capture::AccessNotice& n) { shown.push_back(n.kind); });
  // Six denials of two kinds have to end in two notices.
  for (int i = 0; i < 3; ++i) {
    capture::notifyAccessDenied(capture::CaptureKind::Camera);
    capture::notifyAccessDenied(capture::CaptureKind::Microphone);
  }
  EXPECT_TRUE(shown.empty());  // the notice waits for the next event-loop turn
  test::processPending();
  EXPECT_EQ(shown.size(), 2u);
  // The handler refers to `shown`, a local of this test, so it is removed before the test ends.
  capture::setAccessNoticeHandler(nullptr);
}

}  // namespace
}  // namespace brv
