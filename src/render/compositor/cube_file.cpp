/*
 * Parses a text colour table into 8-bit RGBA texels. Lines are gathered first and the size is
 * judged only after the last one, so the size line may come before or after the data. Every early
 * return leaves size at 0, and a separate stamp function lets file changes be noticed.
 */
#include "render/compositor/cube_file.h"

#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <filesystem>

namespace brv::render {

namespace {

constexpr char kSizeKeyword[] = "LUT_3D_SIZE";

std::uint8_t channel(float v) {
  if (v != v) return 0;  // NaN
  // Clamping before the cast keeps out-of-range floats from an undefined conversion; the fraction
  // is dropped, so 0.5 gives 127.
  return static_cast<std::uint8_t>(std::clamp(v * 255.0f, 0.0f, 255.0f));
}

}  // namespace

CubeTable readCubeFile(const QString& path, int maxTextureSize) {
  CubeTable table;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return table;
  QTextStream in(&file);
  std::int64_t n = 0;
  std::vector<float> numbers;
  QString line;
  while (in.readLineInto(&line)) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'#')) continue;
    if (trimmed.startsWith(QLatin1String(kSizeKeyword))) {
      const QStringList words = trimmed.split(u' ', Qt::SkipEmptyParts);
      bool ok = false;
      n = words.size() > 1 ? words[1].toLongLong(&ok) : 0;
      if (!ok) n = 0;
      continue;
    }
    // Titles, domains and other keywords start with a letter; tab-separated
    // lines stay one part and are not data.
    if (trimmed.at(0).isLetter()) continue;
    const QStringList parts = trimmed.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() <= 2) continue;
    for (int i = 0; i < 3; ++i) numbers.push_back(parts[i].toFloat());  // unreadable: 0
  }
  if (n == 0) return table;
  // A table is drawn as one texture N x N texels wide.
  if (n < 2 || n > maxTextureSize || n * n > maxTextureSize) {
    // Testing n against maxTextureSize first keeps n * n from overflowing.
    table.badSize = true;
    return table;
  }
  const std::int64_t entries = n * n * n;
  // Too few values leave badSize false; surplus ones are ignored.
  if (static_cast<std::int64_t>(numbers.size()) < 3 * entries) return table;
  const std::int64_t width = n * n;
  table.rgba.assign(static_cast<std::size_t>(width * n * 4), 0);
  for (std::int64_t k = 0; k < entries; ++k) {
    // Red varies fastest. With n = 2, k = 5 gives r = 1, g = 0, b = 1: column 3 of row 0, byte 12.
    const std::int64_t r = k % n, g = (k / n) % n, b = k / (n * n);
    std::uint8_t* texel = table.rgba.data() + (g * width + b * n + r) * 4;
    texel[0] = channel(numbers[3 * k]);
    texel[1] = channel(numbers[3 * k + 1]);
    texel[2] = channel(numbers[3 * k + 2]);
    texel[3] = 255;
  }
  table.size = n;
  return table;
}

std::int64_t modificationStamp(const std::string& path) {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(path, error);
  return error ? 0 : static_cast<std::int64_t>(time.time_since_epoch().count());
}

}  // namespace brv::render
