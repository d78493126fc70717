/*
 * Turns copied file URLs into image layers built by newLayer, then sizes each from its decoded
 * picture. readImage gives a null image on any failure, and the factory size then stays. Names can
 * repeat in the result; insertPasted makes them unique on insertion.
 */
#include "titles/designer/pasted_images.h"

#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <cmath>

#include "app/safe_path.h"
#include "titles/designer/layer_rules.h"
#include "titles/title_json.h"

namespace brv::titledesign {
namespace {

QImage readImage(const QString& path) {
  // The path is checked before anything is opened, and the read uses the path the check returned.
  const PathCheck check = checkPathForReading(path, PathCaller::Local);
  if (!check.ok()) return {};
  const std::optional<QByteArray> bytes = readRegularFile(check.path, kMaxPastedImageBytes);
  return bytes ? QImage::fromData(*bytes) : QImage();
}

}  // namespace

bool isPastableImage(const QString& fileName) {
  static const QSet<QString> suffixes = {"png", "jpg", "jpeg", "gif", "bmp", "webp", "tif", "tiff", "svg"};
  return suffixes.contains(QFileInfo(fileName).suffix().toLower());
}

std::vector<json> imageLayersFromUrls(const QList<QUrl>& urls, const json& doc) {
  std::vector<json> out;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (!isPastableImage(path)) continue;
    json layer = newLayer("image", doc);
    layer["src"] = path.toStdString();
    layer["name"] = QFileInfo(path).completeBaseName().toStdString();
    const QImage image = readImage(path);
    if (!image.isNull() && image.width() > 0 && image.height() > 0) {
      const double k = titles::jsonNumber(layer, "w", 400);
      // The smaller ratio keeps the whole picture inside the square: 1920 x 1080 becomes 400 x
      // 225. Small pictures are enlarged, so 100 x 50 becomes 400 x 200.
      const double f = std::min(k / image.width(), k / image.height());
      layer["w"] = double(std::round(f * image.width()));
      layer["h"] = double(std::round(f * image.height()));
    }
    out.push_back(std::move(layer));
  }
  return out;
}

}  // namespace brv::titledesign
