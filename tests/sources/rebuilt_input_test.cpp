// An input whose source is rebuilt because its settings changed (another
// picture file, another clip) keeps its picture on the program until the
// new source has one of its own, with the real Image and Video sources on
// files on disk; a new source that fails, or takes too long, does not leave
// the old picture up; and an input that went (an opened show, a removal)
// leaves nothing of its pictures to the input that comes under its key.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <functional>

#include "engine/frame_fixture.h"
#include "media_test_support.h"
#include "sources/base/builtin_rule.h"
#include "sources/sources_module.h"
#include "sources/still/image_source.h"
#include "sources_test_support.h"

namespace brv {
namespace rebuilt_input_cases {

// An Image source that starts loading only when the test lets it: a new
// source that has made no picture yet, for as long as the test wants.
class LateImage : public ImageSource {
 public:
  using ImageSource::ImageSource;
  void start() override {}
  void letLoad() { ImageSource::start(); }
};

// "red", "blue" or "other" at the centre of a picture, RGB or 8-bit YUV.
std::string colourAtCentre(const VideoFrame& frame) {
  const auto s = samplePixel(frame, frame.width / 2, frame.height / 2);
  if (!s) return "other";
  int r = (*s)[0], g = (*s)[1], b = (*s)[2];
  const PixFmt f = frame.format;
  if (f != PixFmt::Rgba && f != PixFmt::RgbaPremultiplied && f != PixFmt::Bgra &&
      f != PixFmt::BgraPremultiplied) {
    const double y = 1.164 * ((*s)[0] - 16), cb = (*s)[1] - 128, cr = (*s)[2] - 128;
    r = static_cast<int>(y + 1.596 * cr);
    g = static_cast<int>(y - 0.392 * cb - 0.813 * cr);
    b = static_cast<int>(y + 2.017 * cb);
  }
  if (r > 180 && g < 90 && b < 90) return "red";
  if (b > 180 && r < 90 && g < 90) return "blue";
  return "other";
}

class RebuiltInput : public test::EngineFrameTest {
 protected:
  RebuiltInput() {
    engine->sourceTypes().add({"Image", std::nullopt, [this](const InputState& in) {
                                 if (!late) return buildBuiltInSource(in);
                                 auto s = std::make_unique<LateImage>(in);
                                 lateImage = s.get();
                                 return std::unique_ptr<Source>(std::move(s));
                               }});
    for (const char* type : {"Video", "List"})
      engine->sourceTypes().add({type, std::nullopt, &buildBuiltInSource});
    sources::registerMediaSources();
  }
  // The media makers go with the test: a later test of this process finds
  // the kinds unattached, as a fresh process does.
  ~RebuiltInput() override {
    setBuiltInMaker(SourceChoice::Kind::Media, nullptr);
    setBuiltInMaker(SourceChoice::Kind::ListMedia, nullptr);
  }

  std::string picture(const char* name, QColor colour) {
    QImage image(64, 36, QImage::Format_RGBA8888);
    image.fill(colour);
    const QString path = folder.filePath(QString::fromUtf8(name));
    return image.save(path) ? path.toStdString() : std::string();
  }
  // The picture the last frame plan gives input `key`.
  const SourceSnap* planned(const std::string& key) {
    if (!compositor->last || !compositor->last->state) return nullptr;
    const auto& sources = compositor->last->state->sources;
    const auto at = sources.find(key);
    return at == sources.end() ? nullptr : &at->second;
  }
  std::string plannedColour(const std::string& key) {
    const SourceSnap* snap = planned(key);
    return !snap ? "no input" : !snap->frame ? "none" : colourAtCentre(*snap->frame);
  }
  // Runs engine frames until the input's planned picture is `colour`.
  bool frameUntil(const std::string& key, const char* colour) {
    return test::waitFor(
        [&] {
          tickAfter(20);
          return plannedColour(key) == colour;
        },
        20000);
  }
  void setPath(const std::string& key, const std::string& path) {
    store().update(
        [&](ProductionState& p) {
          for (InputState& in : p.inputs)
            if (in.key == key) in.source.path = path;
        },
        true);
    test::processPending();
  }
  // An Image input "k" on the program showing a red picture file.
  void redImageOnAir() {
    const std::string red = picture("red.png", Qt::red);
    ASSERT_FALSE(red.empty());
    InputState& in = test::addInput("k", "Picture", "Image");
    in.source.path = red;
    production().active = "k";
    start();
    test::processPending();
    ASSERT_TRUE(frameUntil("k", "red")) << plannedColour("k");
  }

  QTemporaryDir folder;
  bool late = false;
  LateImage* lateImage = nullptr;
};

TEST_F(RebuiltInput, AnImageGivenAnotherFileKeepsItsPictureUntilTheNewOnesFirstFrame) {
  redImageOnAir();
  // A plan reads the feed's counter before its picture, so the plan that
  // first shows red may still carry the count from before it (0). The held
  // picture is named by the count at the rebuild: compare with a plan whose
  // count has caught up with its picture.
  ASSERT_TRUE(test::waitFor(
      [&] {
        tickAfter(20);
        const SourceSnap* snap = planned("k");
        return snap && snap->feed && snap->generation > 0 &&
               snap->generation == static_cast<std::uint64_t>(snap->feed->counter.load());
      },
      20000));
  const SourceSnap before = *planned("k");
  const std::string blue = picture("blue.png", Qt::blue);

  late = true;
  setPath("k", blue);
  ASSERT_NE(lateImage, nullptr) << "the new file built no new source";
  for (int frame = 0; frame < 10; ++frame) {
    tickAfter(40);
    const SourceSnap* now = planned("k");
    ASSERT_NE(now, nullptr);
    ASSERT_EQ(now->frame, before.frame) << "frame " << frame << " shows " << plannedColour("k");
    EXPECT_EQ(now->feedSerial, before.feedSerial) << "the old picture under another name";
    EXPECT_EQ(now->generation, before.generation);
  }

  // The new source's first frame goes on air in the next frame.
  lateImage->letLoad();
  ASSERT_TRUE(test::waitFor([&] { return lateImage->feed->counter.load() > 0; }));
  tickAfter(40);
  EXPECT_EQ(plannedColour("k"), "blue");
  EXPECT_EQ(planned("k")->feedSerial, lateImage->feed->serial);
}

TEST_F(RebuiltInput, ANewSourceThatMakesNoPictureLetsTheOldOneGoInTime) {
  redImageOnAir();
  late = true;
  setPath("k", picture("blue.png", Qt::blue));
  ASSERT_NE(lateImage, nullptr);
  for (int frame = 0; frame < 25; ++frame) tickAfter(40);
  EXPECT_EQ(plannedColour("k"), "red") << "a second after the change";
  // Long after: what the new source shows, which is nothing yet.
  for (int frame = 0; frame < 150; ++frame) tickAfter(40);
  EXPECT_EQ(plannedColour("k"), "none");
}

TEST_F(RebuiltInput, ARebuildThatFailsDoesNotLeaveTheOldPictureUp) {
  const bool ffmpeg = test::haveFfmpeg();
  const std::string redClip =
      ffmpeg
          ? test::mediaFixture("held_red.mkv", {"-f", "lavfi", "-i", "color=c=red:s=64x36:r=25:d=2",
                                                "-c:v", "mpeg4", "-q:v", "2"})
          : std::string();
  const std::string missing = folder.filePath("missing").toStdString();
  using Change = std::function<void(InputState&)>;
  const struct {
    const char* what;
    const char* type;
    std::string first;  // the file it shows first
    Change change;
    const char* shows;  // what the input shows after the change
  } cases[] = {
      {"an Image of a missing file", "Image", picture("red.png", Qt::red),
       [&](InputState& in) { in.source.path = missing + ".png"; }, "none"},
      {"a Video of a missing file", "Video", redClip,
       [&](InputState& in) { in.source.path = missing + ".mkv"; }, "none"},
      {"a List left with nothing to play", "List", redClip,
       [](InputState& in) { in.list->items[0].enabled = false; }, "none"},
      // The new source's own card says why it has no picture.
      {"a Video with no file", "Video", redClip, [](InputState& in) { in.source.path.reset(); },
       "other"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.first.empty()) {
      ASSERT_FALSE(ffmpeg) << "no first file";
      continue;
    }
    const std::string key = "k" + std::to_string(++n);
    store().update(
        [&](ProductionState& p) {
          InputState in;
          in.key = key;
          in.title = c.what;
          in.type = c.type;
          if (in.type == "List") {
            in.list = ListState{};
            in.list->items = {ListItem{c.first, true, std::nullopt}};
          } else {
            in.source.path = c.first;
          }
          p.inputs.push_back(in);
          p.active = key;
        },
        true);
    if (!started) start();
    test::processPending();
    ASSERT_TRUE(frameUntil(key, "red")) << plannedColour(key);

    store().update(
        [&](ProductionState& p) {
          for (InputState& in : p.inputs)
            if (in.key == key) c.change(in);
        },
        true);
    test::processPending();
    // Engine time stands still: the old picture goes because the new source
    // said it failed (or showed its card), not because the hold ran out.
    const bool gone = test::waitFor(
        [&] {
          tickAfter(0);
          return plannedColour(key) != "red";
        },
        20000);
    EXPECT_TRUE(gone) << "the old picture stayed up";
    EXPECT_EQ(plannedColour(key), c.shows);
    if (std::string(c.shows) == "none") {
      EXPECT_TRUE(input(key).error.has_value()) << "no error reported";
    }
  }
}

TEST_F(RebuiltInput, AVideoGivenAnotherClipIsNeverBlankBetweenTheTwo) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  auto clip = [](const char* colour) {
    return test::mediaFixture(
        QStringLiteral("held_%1.mkv").arg(colour),
        {"-f", "lavfi", "-i", QStringLiteral("color=c=%1:s=64x36:r=25:d=2").arg(colour), "-c:v",
         "mpeg4", "-q:v", "2"});
  };
  const std::string red = clip("red"), blue = clip("blue");
  ASSERT_FALSE(red.empty() || blue.empty());
  InputState& in = test::addInput("v", "Clip", "Video");
  in.source.path = red;
  production().active = "v";
  start();
  test::processPending();
  ASSERT_TRUE(frameUntil("v", "red")) << plannedColour("v");

  setPath("v", blue);
  // Engine time stands still while the new clip opens, so the wait for it
  // does not use up the hold however slowly it opens: a frame a millisecond
  // of engine time used the hold's three seconds up in a few thousand turns
  // of the loop, which a loaded machine makes before the clip is open.
  std::vector<std::string> shown;
  const bool reached = test::waitFor(
      [&] {
        tickAfter(0);
        const std::string now = plannedColour("v");
        if (shown.empty() || shown.back() != now) shown.push_back(now);
        return now == "blue";
      },
      20000);
  std::string seen;
  for (const std::string& s : shown) seen += s + " ";
  EXPECT_TRUE(reached) << seen;
  EXPECT_EQ(shown, (std::vector<std::string>{"red", "blue"})) << seen;
}

TEST_F(RebuiltInput, AnInputThatWentLeavesNothingToTheOneUnderItsKey) {
  const struct {
    const char* what;
    bool open;  // an open of a show, else a removal and a new input
  } cases[] = {{"a show opened over it", true}, {"removed, then another added", false}};
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    late = false;
    if (first) {
      redImageOnAir();
      first = false;
    } else {
      setPath("k", picture("red.png", Qt::red));
      ASSERT_TRUE(frameUntil("k", "red")) << plannedColour("k");
    }
    late = true;
    lateImage = nullptr;
    InputState next;
    next.key = "k";
    next.title = "Another";
    next.type = "Image";
    next.source.path = picture("blue.png", Qt::blue);
    if (c.open) {
      // As an open does: the old show's sources go, then the new show comes.
      engine->disposeAll();
      store().update(
          [&](ProductionState& p) {
            ProductionState opened;
            opened.inputs.push_back(next);
            opened.active = "k";
            p = opened;
          },
          false);
    } else {
      store().update([](ProductionState& p) { p.inputs.clear(); }, true);
      test::processPending();
      tickAfter(40);
      store().update(
          [&](ProductionState& p) {
            p.inputs.push_back(next);
            p.active = "k";
          },
          true);
    }
    test::processPending();
    ASSERT_NE(lateImage, nullptr);
    for (int frame = 0; frame < 3; ++frame) {
      tickAfter(40);
      EXPECT_EQ(plannedColour("k"), "none") << "frame " << frame;
    }
    lateImage->letLoad();
    ASSERT_TRUE(test::waitFor([&] { return lateImage->feed->counter.load() > 0; }));
    tickAfter(40);
    EXPECT_EQ(plannedColour("k"), "blue");
  }
}

}  // namespace rebuilt_input_cases
}  // namespace brv
