// The photos source in virtual time: listing a folder, the slide show's
// advance and transitions, the image sequence's clock, the caches, and the
// settings read from the input's parameters.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "app/store.h"
#include "path_flipper.h"
#include "sources/still/photos_source.h"
#include "sources/still/slide_show.h"
#include "sources_test_support.h"
#include "state/input_origin.h"
#include "test_support.h"

namespace brv {
namespace {

class PhotosTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  QString solid(const QString& name, const QColor& colour, int w = 8, int h = 4) {
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(colour);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
  }

  // Five pictures of different colours.
  QList<QString> five() {
    QList<QString> files;
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
    for (int i = 0; i < 5; ++i) files << solid(QString("p%1.png").arg(i), colours[i]);
    return files;
  }

  std::unique_ptr<PhotosSource> slides(const QList<QString>& files, json params = json::object()) {
    input = test::inputOfType("Photos");
    input.source.params = std::move(params);
    auto s = std::make_unique<PhotosSource>(input, files, false, 30);
    s->onIndex = [this](int i) { indexes.push_back(i); };
    s->onInfo = [this](const SourceInfo& info) { infos.push_back(info); };
    s->start();
    return s;
  }

  std::unique_ptr<PhotosSource> sequence(int count, bool loop) {
    const QString one = solid("s.png", Qt::red);
    QList<QString> files;
    for (int i = 0; i < count; ++i) files << one;
    input = test::inputOfType("ImageSequence");
    input.loop = loop;
    auto s = std::make_unique<PhotosSource>(input, files, true, 30);
    s->onCompleted = [this] { ++completed; };
    s->onInfo = [this](const SourceInfo& info) { infos.push_back(info); };
    s->start();
    return s;
  }

  QTemporaryDir dir;
  InputState input;
  std::vector<int> indexes;
  std::vector<SourceInfo> infos;
  int completed = 0;
};

TEST_F(PhotosTest, ListImagesMatchesAnyCaseAndSortsCaseSensitively) {
  for (const char* name : {"b.PNG", "a.jpg", "B.png", "notes.txt", "d.TIFF", "c.Webp"})
    ASSERT_TRUE(test::writeFile(dir.filePath(name), "x"));
  QDir().mkpath(dir.filePath("folder.png"));
  QStringList names;
  for (const QString& path : listImages(dir.path())) {
    EXPECT_TRUE(path.startsWith(dir.path() + "/"));
    names << QFileInfo(path).fileName();
  }
  EXPECT_EQ(names, QStringList({"B.png", "a.jpg", "b.PNG", "c.Webp", "d.TIFF"}));
  EXPECT_TRUE(listImages(dir.filePath("missing")).isEmpty());
}

TEST_F(PhotosTest, SlideShowSettingsFromParameters) {
  struct Case {
    const char* type;
    json params;
    double seconds;
    std::string effect;
    double effectMs;
  };
  const Case cases[] = {
      {"Photos", json::object(), 0, "Fade", 1000},
      {"Photos", {{"slideEffectMs", 20000}}, 0, "Fade", 10000},
      {"Photos", {{"slideEffectMs", -5}, {"slideSeconds", -2}}, 0, "Fade", 0},
      {"Photos", {{"slideSeconds", 3}, {"slideEffect", "Wipe"}}, 3, "Wipe", 1000},
      // Values of the wrong JSON type keep the defaults.
      {"Photos", {{"slideSeconds", "3"}, {"slideEffect", 4}, {"slideEffectMs", true}}, 0, "Fade", 1000},
      {"Photos", json::array({1, 2}), 0, "Fade", 1000},
      {"ImageSequence", json::object(), 0, "Cut", 1000},
  };
  for (const Case& c : cases) {
    InputState in = test::inputOfType(c.type);
    in.source.params = c.params;
    const SlideShow s = SlideShow::of(in);
    EXPECT_EQ(s.slideSeconds, c.seconds) << c.params.dump();
    EXPECT_EQ(s.slideEffect, c.effect) << c.params.dump();
    EXPECT_EQ(s.slideEffectMs, c.effectMs) << c.params.dump();
  }
  EXPECT_EQ(SlideShow::effects().size(), 13u);
  EXPECT_EQ(SlideShow::effects().front(), "Cut");
  EXPECT_EQ(SlideShow::effects().back(), "BarnDoor");
}

TEST_F(PhotosTest, APhotoWrittenAgainIsShownOnceItHasSettled) {
  QList<QString> files = five();
  const auto stamp = [](const QString& path, qint64 secs) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        f.setFileTime(QDateTime::fromSecsSinceEpoch(secs), QFileDevice::FileModificationTime));
  };
  auto s = slides(files, {{"slideEffect", "Cut"}});
  double now = 1000;
  s->update(now, input);
  ASSERT_EQ(test::currentPixel(*s, 960, 540), test::rgba(Qt::red));

  // The shown photo: one look sees the new file, the next one takes it.
  solid("p0.png", Qt::white);
  stamp(files[0], 1700000000);
  s->update(now += 300, input);
  EXPECT_EQ(test::currentPixel(*s, 960, 540), test::rgba(Qt::red))
      << "read while it may be written";
  s->update(now += 300, input);
  EXPECT_EQ(test::currentPixel(*s, 960, 540), test::rgba(Qt::white));

  // A photo written while another was shown is read again when it comes
  // back, although it was in the caches.
  s->selectIndex(1);
  s->update(now += 300, input);
  ASSERT_EQ(test::currentPixel(*s, 960, 540), test::rgba(Qt::green));
  solid("p0.png", Qt::black);
  stamp(files[0], 1700000100);
  s->selectIndex(0);
  s->update(now += 300, input);
  EXPECT_EQ(test::currentPixel(*s, 960, 540), test::rgba(Qt::black));
}

TEST_F(PhotosTest, NoFilesReportsNoImagesAndUpdatesNothing) {
  auto s = slides({});
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].error.value_or(""), "No images found");
  s->update(1000, input);
  EXPECT_EQ(s->feed->current(), nullptr);
}

TEST_F(PhotosTest, SelectMinusOneShowsTheLastAndFadesForOneSecondThenOnce) {
  auto s = slides(five());
  ASSERT_TRUE(infos.back().clearError);
  EXPECT_EQ(infos.back().width, 8);
  s->update(1000, input);
  EXPECT_EQ(test::currentPixel(*s, 960, 540), test::rgba(Qt::red));
  s->selectIndex(-1);
  EXPECT_EQ(s->currentIndex(), 4);
  const int before = s->feed->counter.load();
  double now = 2000;
  s->update(now, input);  // the transition starts here
  // Mid-way the fade mixes red into cyan.
  for (int i = 1; i <= 12; ++i) s->update(now + i * 40, input);
  const auto mid = test::currentPixel(*s, 960, 540);
  ASSERT_TRUE(mid);
  EXPECT_GT((*mid)[0], 50);
  EXPECT_GT((*mid)[2], 50);
  for (int i = 13; i <= 25; ++i) s->update(now + i * 40, input);  // reaches 1000 ms
  const int published = s->feed->counter.load() - before;
  // 25 frames below p = 1, then the last at p = 1.
  EXPECT_EQ(published, 26);
  for (int i = 26; i <= 40; ++i) s->update(now + i * 40, input);
  EXPECT_EQ(s->feed->counter.load() - before, 26);
  EXPECT_EQ(test::currentPixel(*s, 960, 540), test::rgba(Qt::cyan));
}

TEST_F(PhotosTest, TimedAdvanceWrapsAndReportsTheIndex) {
  auto s = slides(five(), {{"slideSeconds", 1}, {"slideEffect", "Cut"}});
  s->update(1000, input);
  s->update(1900, input);
  EXPECT_TRUE(indexes.empty());  // not playing
  s->play();
  for (double t = 2000; t <= 7000; t += 100) s->update(t, input);
  EXPECT_EQ(indexes, std::vector<int>({1, 2, 3, 4, 0}));
  s->pause();
  s->update(9000, input);
  EXPECT_EQ(indexes.size(), 5u);
}

TEST_F(PhotosTest, NoAutomaticAdvanceWithoutSlideSeconds) {
  auto s = slides(five());
  s->play();
  for (double t = 1000; t <= 20000; t += 500) s->update(t, input);
  EXPECT_TRUE(indexes.empty());
  s->selectIndex(2);
  s->update(20100, input);
  s->update(20200, input);
  EXPECT_EQ(s->currentIndex(), 2);
}

TEST_F(PhotosTest, SequenceOfNinetyAtThirtyFpsLastsThreeSecondsAndCompletesOnce) {
  auto s = sequence(90, false);
  EXPECT_EQ(s->duration(), 3000);
  ASSERT_FALSE(infos.empty());
  EXPECT_EQ(infos.back().duration.value_or(0), 3000);
  s->play();
  for (double t = 1000; t <= 5000; t += 10) s->update(t, input);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(s->currentIndex(), 89);
  EXPECT_FALSE(s->playing());
  EXPECT_LE(s->decodedCount(), 91u);

  s->seek(1500);
  EXPECT_EQ(s->currentIndex(), 45);
  EXPECT_NEAR(s->position(), 1500, 0.001);
}

TEST_F(PhotosTest, LoopingSequenceStartsAgainAtZero) {
  auto s = sequence(90, true);
  s->play();
  for (double t = 1000; t < 4000; t += 10) s->update(t, input);
  EXPECT_EQ(completed, 0);
  EXPECT_TRUE(s->playing());
  s->update(4005, input);
  EXPECT_EQ(s->currentIndex(), 0);
}

TEST_F(PhotosTest, CachesStayBounded) {
  QList<QString> files;
  for (int i = 0; i < 20; ++i) files << solid(QString("c%1.png").arg(i, 2, 10, QChar('0')), Qt::red);
  auto s = slides(files);
  for (int i = 0; i < 20; ++i) s->fitted(i);
  EXPECT_EQ(s->decodedCount(), 7u);
  EXPECT_EQ(s->fittedCount(), 5u);
  EXPECT_EQ(s->fitted(19).size(), QSize(1920, 1080));
  // An unreadable index gives a null image and a black fitted picture.
  EXPECT_TRUE(s->image(99).isNull());
}

TEST_F(PhotosTest, ComposeSlidesEdges) {
  QImage from(40, 20, QImage::Format_RGBA8888_Premultiplied);
  from.fill(Qt::red);
  QImage to(40, 20, QImage::Format_RGBA8888_Premultiplied);
  to.fill(Qt::blue);
  auto px = [](const QImage& image, int x) { return QColor(image.pixel(x, 10)); };
  EXPECT_EQ(px(composeSlides(from, to, "BarnDoor", 0), 0), QColor(Qt::red));
  EXPECT_EQ(px(composeSlides(from, to, "BarnDoor", 0), 39), QColor(Qt::red));
  EXPECT_EQ(px(composeSlides(from, to, "Wipe", 0), 0), QColor(Qt::red));
  const QImage wipe = composeSlides(from, to, "Wipe", 0.5);  // e = 0.5: 20 columns
  EXPECT_EQ(px(wipe, 19), QColor(Qt::blue));
  EXPECT_EQ(px(wipe, 20), QColor(Qt::red));
  EXPECT_EQ(px(composeSlides(from, to, "Cut", 0.2), 5), QColor(Qt::blue));
  EXPECT_EQ(px(composeSlides(from, to, "Fade", 1), 5), QColor(Qt::blue));
  const QColor fade = px(composeSlides(from, to, "NoSuchEffect", 0.5), 5);
  EXPECT_NEAR(fade.red(), 128, 2);
  EXPECT_NEAR(fade.blue(), 128, 2);
}

TEST_F(PhotosTest, FitSlideCentresAndLetterboxes) {
  QImage tall(10, 20, QImage::Format_RGBA8888);
  tall.fill(Qt::green);
  const QImage fit = fitSlide(tall, 200, 100, Qt::black);
  EXPECT_EQ(fit.size(), QSize(200, 100));
  EXPECT_EQ(QColor(fit.pixel(100, 50)), QColor(Qt::green));
  EXPECT_EQ(QColor(fit.pixel(10, 50)), QColor(Qt::black));
  EXPECT_EQ(QColor(fitSlide(QImage(), 20, 10, Qt::black).pixel(5, 5)), QColor(Qt::black));
}

// A remote caller's pictures are the files read: while a local program
// swaps its folder (or one picture) between the real one and a link to one
// outside the folders remote callers' media may lie in, each picture shown
// is the one inside or none.
TEST_F(PhotosTest, ARemoteCallersFolderSwappedForALinkNeverShowsWhatTheLinkLeadsTo) {
  QTemporaryDir outside;
  QImage blue(16, 4, QImage::Format_RGBA8888);
  blue.fill(Qt::blue);
  ASSERT_TRUE(blue.save(outside.filePath("p.png")));
  QImage red(8, 4, QImage::Format_RGBA8888);
  red.fill(Qt::red);
  QByteArray inside;
  {
    QBuffer buffer(&inside);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
  }
  WebSettings& web = Store::get().settings.web;
  const WebSettings kept = web;
  const auto restore = qScopeGuard([&] { web = kept; });
  web.remoteFolders = {dir.path().toStdString()};
  web.remoteMediaFolders.clear();
  using Kind = test::PathFlipper::Kind;
  struct Case {
    const char* what;
    Kind kind;
    QString named, opened, target;
  } cases[] = {
      {"the folder", Kind::Folder, dir.filePath("deck"), dir.filePath("deck/p.png"),
       outside.path()},
      {"a picture", Kind::File, dir.filePath("p.png"), dir.filePath("p.png"),
       outside.filePath("p.png")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int shown = 0, leaked = 0;
    {
      test::PathFlipper flip(c.kind, c.named, inside, c.target, "p.png");
      for (int i = 0; flip.more(i, 300, 100, shown > 0); ++i) {
        input = test::inputOfType("Photos");
        setInputOrigin(input.source, CallOrigin::Tcp);
        PhotosSource source(input, {c.opened}, false, 30);
        int width = 0;
        source.onInfo = [&](const SourceInfo& info) { width = info.width; };
        source.start();
        shown += width == 8;
        leaked += width == 16;
      }
    }
    EXPECT_EQ(leaked, 0) << shown << " showings of the picture inside";
    EXPECT_GT(shown, 0);
  }
}

}  // namespace
}  // namespace brv
