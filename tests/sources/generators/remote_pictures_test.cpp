// The picture files a generator draws from (the QR code's logo, the
// visualiser's centre image) when a remote caller made the input: the file
// drawn is the file judged inside the remote callers' folders, whatever a
// local program does to its name meanwhile. The sources draw on their own
// render threads, as on air.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <functional>

#include "app/store.h"
#include "path_flipper.h"
#include "picture_files.h"
#include "sources/base/frame_pixels.h"
#include "sources/generators/qr_draw.h"
#include "sources/generators/qr_source.h"
#include "sources/generators/visualizer.h"
#include "test_support.h"

namespace brv {
namespace {

QByteArray png(const QColor& colour) {
  return test::pngBytes(colour, QSize(16, 16), QImage::Format_RGB32);
}

// The colour at the middle of the source's next picture.
QColor middle(gen::GenSource& source) {
  const std::int64_t before = source.published();
  source.wake();
  EXPECT_TRUE(test::waitFor([&] { return source.published() > before; }));
  const auto frame = source.feed->current();
  const auto px = frame ? samplePixel(*frame, frame->width / 2, frame->height / 2) : std::nullopt;
  return px ? QColor((*px)[0], (*px)[1], (*px)[2]) : QColor();
}

// While a local program swaps the picture's name (or its folder) between a
// red picture inside and a link to a blue one outside, a remote caller's
// input draws red or nothing, never blue.
TEST(GeneratorRemotePictures, AFileOrFolderSwappedForALinkNeverDrawsWhatTheLinkLeadsTo) {
  QTemporaryDir dir, outside;
  ASSERT_TRUE(test::writeFile(outside.filePath("picture.png"), png(Qt::blue)));
  WebSettings& web = Store::get().settings.web;
  const WebSettings kept = web;
  const auto restore = qScopeGuard([&] { web = kept; });
  web.remoteFolders = {dir.path().toStdString()};
  web.remoteMediaFolders.clear();

  using Make = std::function<std::unique_ptr<gen::GenSource>(const InputState&)>;
  const Make qr = [](const InputState& in) { return std::make_unique<gen::QrSource>(in); };
  const Make visualizer = [](const InputState& in) {
    return std::make_unique<gen::VisualizerSource>(in, nullptr);
  };
  using Kind = test::PathFlipper::Kind;
  const struct {
    const char* what;
    Make make;
    const char* type;
    json params;
    const char* key;
    Kind kind;
    QString named, opened, target;
  } cases[] = {
      {"QR logo, the file",
       qr,
       "QRCode",
       {{"text", "HELLO"}, {"logoSize", 30}},
       "logo",
       Kind::File,
       dir.filePath("logo.png"),
       dir.filePath("logo.png"),
       outside.filePath("picture.png")},
      {"QR logo, its folder",
       qr,
       "QRCode",
       {{"text", "HELLO"}, {"logoSize", 30}},
       "logo",
       Kind::Folder,
       dir.filePath("logos"),
       dir.filePath("logos/picture.png"),
       outside.path()},
      {"visualiser image, the file",
       visualizer,
       "AudioVisualizer",
       {{"style", "Circular Spectrum"}},
       "image",
       Kind::File,
       dir.filePath("centre.png"),
       dir.filePath("centre.png"),
       outside.filePath("picture.png")},
      {"visualiser image, its folder",
       visualizer,
       "AudioVisualizer",
       {{"style", "Circular Spectrum"}},
       "image",
       Kind::Folder,
       dir.filePath("centres"),
       dir.filePath("centres/picture.png"),
       outside.path()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool remote : {true, false}) {
      InputState in;
      in.key = "g";
      in.type = c.type;
      in.source.params = c.params;
      (*in.source.params)[c.key] = c.opened.toStdString();
      if (remote) (*in.source.params)["origin"] = "tcp";
      if (!remote) {
        // The operator's input draws what a link leads to.
        if (QFileInfo(c.named).isSymLink() || QFileInfo(c.named).isFile())
          QFile::remove(c.named);
        else
          QDir(c.named).removeRecursively();
        ASSERT_TRUE(QFile::link(c.kind == Kind::File ? c.target : outside.path(), c.named));
      }
      const std::unique_ptr<gen::GenSource> source = c.make(in);
      source->start();
      if (!remote) {
        EXPECT_EQ(middle(*source), QColor(Qt::blue));
        continue;
      }
      int inside = 0, leaked = 0;
      {
        test::PathFlipper flip(c.kind, c.named, png(Qt::red), c.target, "picture.png");
        for (int i = 0; flip.more(i, 200, 100, inside > 0); ++i) {
          const QColor seen = middle(*source);
          inside += seen.red() > 200 && seen.blue() < 60;
          leaked += seen.blue() > 200 && seen.red() < 60;
        }
      }
      EXPECT_EQ(leaked, 0) << inside << " draws of the picture inside";
      EXPECT_GT(inside, 0);
    }
  }
}

// Each generator's picture cache holds no more than its bound in bytes
// however many files its callers name: the least recently used go, and the
// picture just named is drawn.
TEST(GeneratorRemotePictures, PictureCachesHoldNoMoreThanTheirBound) {
  struct Cache {
    const char* name;
    std::function<QImage(const QString&)> load;
    std::function<qint64()> held;
    qint64 bound;
  };
  const Cache caches[] = {
      {"QR logo", [](const QString& path) { return gen::loadLogo(path.toStdString()); },
       gen::logoCacheBytes, 64LL << 20},
      {"centre image",
       [](const QString& path) {
         gen::VizAnalysis a;
         const gen::Params params =
             gen::view(json{{"style", "Circular Spectrum"}, {"image", path.toStdString()}});
         gen::analyseAudio(a, params, 0.02);
         QImage out(64, 64, QImage::Format_ARGB32_Premultiplied);
         QPainter painter(&out);
         gen::drawVisualizer(a, painter, 64, 64, params);
         return out;
       },
       gen::centreImageCacheBytes, 64LL << 20},
  };
  QTemporaryDir dir;
  for (int i = 0; i < 24; ++i) {  // 4 MB each once decoded
    QImage image(1024, 1024, QImage::Format_RGB32);
    image.fill(QColor(i, 0, 0));
    ASSERT_TRUE(image.save(dir.filePath(QString("p%1.png").arg(i)), "PNG"));
  }
  for (const Cache& cache : caches) {
    for (int i = 0; i < 24; ++i) {
      EXPECT_FALSE(cache.load(dir.filePath(QString("p%1.png").arg(i))).isNull()) << cache.name;
      EXPECT_LE(cache.held(), cache.bound) << cache.name << " " << i;
    }
    EXPECT_GT(cache.held(), cache.bound / 2) << cache.name;
  }
}

}  // namespace
}  // namespace brv
