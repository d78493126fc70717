/*
 * Reads one region of a picture file and returns the outcome as JSON. The argument is split into
 * path, region and output; the picture is loaded, read at once and, if an output is named, saved.
 * A file that cannot be loaded goes to the reading as a null image.
 */
#include "show/scoreocr/read_file.h"
#include "state/json_reader.h"

#include <optional>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QString>

#include "app/safe_path.h"

#include "show/scoreocr/frame_image.h"
#include "show/scoreocr/region_reading.h"
#include "show/scoreocr/text_pictures.h"

namespace brv::ocr {

namespace {

// The largest picture file read.
constexpr qint64 kMaxFileBytes = 64LL << 20;

// The picture of a regular file, null when it cannot be read or is too big
// to be a scoreboard still (its size is checked from the header, before any
// pixels are decoded).
QImage loadPicture(const std::string& path) {
  // The whole file is taken into memory first, so the size check and the decoding see the same
  // bytes.
  const std::optional<QByteArray> bytes =
      readRegularFile(QString::fromStdString(path), kMaxFileBytes);
  if (!bytes) return {};
  QBuffer buffer;
  buffer.setData(*bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  // A side of 16384 still passes; 16385 is refused.
  if (size.isValid() && (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide))
    return {};
  QImage image = reader.read();
  if (image.isNull()) return {};
  return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

nlohmann::json readFileDocument(const std::string& value) {
  // Only the first two bars split, so the region's JSON cannot contain one but the output path
  // can. Without any bar the whole value is the path. A region that is missing or not an object
  // keeps its defaults.
  const std::size_t bar = value.find('|');
  const std::string path = value.substr(0, bar);
  OcrRegion region;
  std::string output;
  if (bar != std::string::npos) {
    const std::size_t second = value.find('|', bar + 1);
    const std::string regionText =
        value.substr(bar + 1, second == std::string::npos ? std::string::npos : second - bar - 1);
    const nlohmann::json parsed = brv::readJson(regionText);
    if (parsed.is_object()) region = regionFromJson(parsed);
    if (second != std::string::npos) output = value.substr(second + 1);
  }
  RegionReading reading = readRegionNow(loadPicture(path), region);
  bool accepted = false;
  // A blank region counts as accepted without the plausibility test; any reading error means not
  // accepted.
  if (reading.error.empty()) accepted = reading.blank || plausibleReading(region, reading.raw);
  if (!output.empty() && !reading.picture.isNull()) {
    const QString out = QString::fromStdString(output);
    bool saved = reading.picture.save(out);
    if (region.kind != "Digits") {
      const QImage spaced = respace(reading.picture, 0.25);
      // The save stands before "&& saved" so that the spaced picture is written even when the
      // first save failed. For "out.png" it goes to "out.png.spaced.png".
      if (!spaced.isNull()) saved = spaced.save(out + QStringLiteral(".spaced.png")) && saved;
    }
    // A reading error takes precedence over a failed save, and the failed save does not change
    // "accepted", which is already settled.
    if (!saved && reading.error.empty()) reading.error = "The picture could not be saved: " + output;
  }
  return nlohmann::json{{"text", reading.raw},    {"confidence", reading.confidence},
                        {"error", reading.error}, {"threshold", reading.threshold},
                        {"blank", reading.blank}, {"light", reading.light},
                        {"accepted", accepted}};
}

}  // namespace brv::ocr
