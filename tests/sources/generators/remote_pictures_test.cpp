// The picture files a generator draws from (the QR code's logo, the
// visualiser's centre image) when a remote caller made the input: the file
// drawn is the file judged inside the remote callers' folders, whatever a
// local program does to its name meanwhile.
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
#include "sources/generators/qr_draw.h"
#include "sources/generators/visualizer.h"
#include "test_support.h"

namespace brv {
namespace {

QByteArray png(const QColor& colour) {
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The colour at the middle of what `draw` paints with these params.
QColor middle(const std::function<void(QPainter&, int, int, const json&)>& draw,
              const json& params) {
  QImage image(384, 216, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    draw(painter, image.width(), image.height(), params);
  }
  return image.pixelColor(image.width() / 2, image.height() / 2);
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

  const auto qr = [](QPainter& p, int w, int h, const json& params) {
    std::string error;
    gen::paintQr(p, w, h, params, &error);
  };
  const auto visualizer = [](QPainter& p, int w, int h, const json& params) {
    gen::drawVisualizer(gen::VizAnalysis(), p, w, h, gen::view(params));
  };
  using Kind = test::PathFlipper::Kind;
  const struct {
    const char* what;
    std::function<void(QPainter&, int, int, const json&)> draw;
    json params;
    const char* key;
    Kind kind;
    QString named, opened, target;
  } cases[] = {
      {"QR logo, the file",
       qr,
       {{"text", "HELLO"}, {"logoSize", 30}},
       "logo",
       Kind::File,
       dir.filePath("logo.png"),
       dir.filePath("logo.png"),
       outside.filePath("picture.png")},
      {"QR logo, its folder",
       qr,
       {{"text", "HELLO"}, {"logoSize", 30}},
       "logo",
       Kind::Folder,
       dir.filePath("logos"),
       dir.filePath("logos/picture.png"),
       outside.path()},
      {"visualiser image, the file",
       visualizer,
       {{"style", "Circular Spectrum"}},
       "image",
       Kind::File,
       dir.filePath("centre.png"),
       dir.filePath("centre.png"),
       outside.filePath("picture.png")},
      {"visualiser image, its folder",
       visualizer,
       {{"style", "Circular Spectrum"}},
       "image",
       Kind::Folder,
       dir.filePath("centres"),
       dir.filePath("centres/picture.png"),
       outside.path()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json params = c.params;
    params[c.key] = c.opened.toStdString();
    params["origin"] = "tcp";
    int inside = 0, leaked = 0;
    {
      test::PathFlipper flip(c.kind, c.named, png(Qt::red), c.target, "picture.png");
      for (int i = 0; (i < 300 || flip.flips() < 100 || inside == 0) && i < 100000; ++i) {
        const QColor seen = middle(c.draw, params);
        inside += seen.red() > 200 && seen.blue() < 60;
        leaked += seen.blue() > 200 && seen.red() < 60;
      }
    }
    EXPECT_EQ(leaked, 0) << inside << " draws of the picture inside";
    EXPECT_GT(inside, 0);
    // The operator's input draws what a link leads to.
    if (QFileInfo(c.named).isSymLink() || QFileInfo(c.named).isFile())
      QFile::remove(c.named);
    else
      QDir(c.named).removeRecursively();
    ASSERT_TRUE(QFile::link(c.kind == Kind::File ? c.target : outside.path(), c.named));
    params.erase("origin");
    EXPECT_EQ(middle(c.draw, params), QColor(Qt::blue));
  }
}

}  // namespace
}  // namespace brv
