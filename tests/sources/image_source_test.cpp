// The image input in virtual time: loading, animation, reloading after a
// change on disk has settled, and what a missing or unreadable file does.
// Only the loader thread runs for real; each step waits for it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>

#include "app/store.h"
#include "path_flipper.h"
#include "sources/still/image_source.h"
#include "sources_test_support.h"
#include "state/input_origin.h"
#include "test_support.h"

namespace brv {
namespace {

using test::currentPixel;

const std::array<int, 4> kRed = {255, 0, 0, 255};
const std::array<int, 4> kBlue = {0, 0, 255, 255};
const std::array<int, 4> kGreen = {0, 255, 0, 255};

class ImageSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath("picture.png");
  }

  // Makes, starts and finishes the first load of an image input on `file`.
  std::unique_ptr<ImageSource> startOn(const QString& file) {
    input = test::inputOfType("Image");
    input.source.path = file.toStdString();
    auto source = std::make_unique<ImageSource>(input);
    source->onInfo = [this](const SourceInfo& info) {
      std::lock_guard lock(infoMutex);
      infos.push_back(info);
    };
    source->start();
    source->waitForLoader();
    return source;
  }

  // One engine frame at `nowMs`, then whatever load it started has ended.
  void step(ImageSource& source, double nowMs) {
    source.update(nowMs, input);
    source.waitForLoader();
  }

  static void setModified(const QString& file, qint64 secs) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        f.setFileTime(QDateTime::fromSecsSinceEpoch(secs), QFileDevice::FileModificationTime));
  }

  static QByteArray png(const QColor& colour, int w = 8) {
    QImage image(w, 4, QImage::Format_RGBA8888);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }

  static void writeAt(const QString& file, const QByteArray& bytes, qint64 secs) {
    ASSERT_TRUE(test::writeFile(file, bytes));
    setModified(file, secs);
  }

  std::vector<SourceInfo> takeInfos() {
    std::lock_guard lock(infoMutex);
    return std::exchange(infos, {});
  }

  QTemporaryDir dir;
  QString path;
  InputState input;
  std::mutex infoMutex;
  std::vector<SourceInfo> infos;
};

TEST_F(ImageSourceTest, LoadsAStillImageAndNeverRepublishesIt) {
  writeAt(path, png(Qt::red, 8), 1000);
  auto source = startOn(path);
  EXPECT_EQ(currentPixel(*source, 0, 0), kRed);
  EXPECT_EQ(source->feed->counter, 1);
  const std::vector<SourceInfo> reports = takeInfos();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].width, 8);
  EXPECT_EQ(reports[0].height, 4);
  EXPECT_TRUE(reports[0].clearError);
  EXPECT_FALSE(reports[0].error);

  for (double t = 0; t <= 2000; t += 16) step(*source, t);
  EXPECT_EQ(source->feed->counter, 1);
}

TEST_F(ImageSourceTest, AGifWithoutDelaysAnimatesEvery20Ms) {
  auto source = startOn(test::dataPath("three_frames_no_delay.gif"));
  EXPECT_EQ(currentPixel(*source, 0, 0), kRed);
  step(*source, 1000);  // takes the frames and times the first change
  step(*source, 1019);
  EXPECT_EQ(source->feed->counter, 1);
  step(*source, 1020);
  EXPECT_EQ(currentPixel(*source, 0, 0), kBlue);
  step(*source, 1039);
  step(*source, 1040);
  EXPECT_EQ(currentPixel(*source, 0, 0), kGreen);
  step(*source, 1060);
  EXPECT_EQ(currentPixel(*source, 0, 0), kRed);  // round again
  EXPECT_EQ(source->feed->counter, 4);
}

TEST_F(ImageSourceTest, ReloadsAfterTwoEqualChecksAQuarterSecondApart) {
  writeAt(path, png(Qt::red), 1000);
  auto source = startOn(path);
  step(*source, 0);
  writeAt(path, png(Qt::blue), 2000);
  step(*source, 100);  // no check due yet
  step(*source, 250);  // first sighting of the change
  EXPECT_EQ(currentPixel(*source, 0, 0), kRed);
  step(*source, 500);  // unchanged since: read again
  EXPECT_EQ(currentPixel(*source, 0, 0), kBlue);
  EXPECT_EQ(source->feed->counter, 2);
  step(*source, 750);
  step(*source, 1000);
  EXPECT_EQ(source->feed->counter, 2);
}

TEST_F(ImageSourceTest, WaitsWhileTheSizeStillChanges) {
  writeAt(path, png(Qt::red), 1000);
  auto source = startOn(path);
  step(*source, 0);
  writeAt(path, png(Qt::blue, 8), 2000);
  step(*source, 250);
  writeAt(path, png(Qt::green, 64), 2000);  // same time, another size: still being written
  step(*source, 500);
  EXPECT_EQ(currentPixel(*source, 0, 0), kRed);
  step(*source, 750);
  EXPECT_EQ(currentPixel(*source, 0, 0), kGreen);
}

TEST_F(ImageSourceTest, ADeletedFileKeepsThePicture) {
  writeAt(path, png(Qt::red), 1000);
  auto source = startOn(path);
  ASSERT_TRUE(QFile::remove(path));
  for (double t = 0; t <= 1500; t += 250) step(*source, t);
  EXPECT_EQ(currentPixel(*source, 0, 0), kRed);
  EXPECT_EQ(source->feed->counter, 1);
}

TEST_F(ImageSourceTest, AFailedReloadIsRetriedOnceTheFileSettles) {
  writeAt(path, png(Qt::red), 1000);
  auto source = startOn(path);
  takeInfos();
  step(*source, 0);
  // A damaged file of the very size and time of the good one that follows.
  const QByteArray blue = png(Qt::blue);
  QByteArray damaged = blue;
  damaged.replace(0, 8, QByteArray(8, 'x'));
  writeAt(path, damaged, 2000);
  step(*source, 250);
  step(*source, 500);  // the reload reads nothing and keeps the picture
  EXPECT_EQ(currentPixel(*source, 0, 0), kRed);
  EXPECT_TRUE(takeInfos().empty());  // a failed reload reports nothing

  writeAt(path, blue, 2000);  // time and size as seen before
  step(*source, 750);
  step(*source, 1000);
  EXPECT_EQ(currentPixel(*source, 0, 0), kBlue);
}

TEST_F(ImageSourceTest, UnreadableFilesReportAnErrorAndLoadOnceCreated) {
  const QString fifo = dir.filePath("pipe.png");
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  for (const QString& file : {path, fifo, dir.path(), QString()}) {
    SCOPED_TRACE(file.toStdString());
    auto source = startOn(file);  // returns: a pipe is never opened
    EXPECT_FALSE(source->feed->current());
    const std::vector<SourceInfo> reports = takeInfos();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].error, "Unable to load image");
  }

  auto source = startOn(path);
  takeInfos();
  step(*source, 0);
  writeAt(path, png(Qt::green), 3000);
  step(*source, 250);
  step(*source, 500);
  EXPECT_EQ(currentPixel(*source, 0, 0), kGreen);
  const std::vector<SourceInfo> reports = takeInfos();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].clearError);
}

// A remote caller's picture is the file read: while a local program swaps
// its name (or its folder) between the picture and a link to one outside
// the folders remote callers' media may lie in, each load shows the picture
// inside or nothing. The operator's input still follows such a link.
TEST_F(ImageSourceTest, ARemoteCallersPictureSwappedForALinkNeverShowsWhatTheLinkLeadsTo) {
  QTemporaryDir outside;
  ASSERT_TRUE(test::writeFile(outside.filePath("picture.png"), png(Qt::blue, 16)));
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
      {"the file", Kind::File, dir.filePath("flip.png"), dir.filePath("flip.png"),
       outside.filePath("picture.png")},
      {"its folder", Kind::Folder, dir.filePath("deck"), dir.filePath("deck/picture.png"),
       outside.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int inside = 0, leaked = 0;
    {
      test::PathFlipper flip(c.kind, c.named, png(Qt::red, 8), c.target, "picture.png");
      for (int i = 0; flip.more(i, 300, 100, inside > 0); ++i) {
        InputState remote = test::inputOfType("Image");
        remote.source.path = c.opened.toStdString();
        setInputOrigin(remote.source, CallOrigin::Tcp);
        ImageSource source(remote);
        std::atomic<int> width = 0;
        source.onInfo = [&](const SourceInfo& info) { width = info.width; };
        source.start();
        source.waitForLoader();
        inside += width == 8;
        leaked += width == 16;
      }
    }
    EXPECT_EQ(leaked, 0) << inside << " loads of the picture inside";
    EXPECT_GT(inside, 0);
  }
  // The operator's own input shows what a link leads to.
  ASSERT_TRUE(QFile::link(outside.filePath("picture.png"), dir.filePath("alias.png")));
  auto source = startOn(dir.filePath("alias.png"));
  EXPECT_EQ(currentPixel(*source, 0, 0), kBlue);
}

}  // namespace
}  // namespace brv
