// brv-cm: colour chart matching from the command line.
//   brv-cm lut --identity [-n 33] [--title TEXT] -o OUT.cube
//   brv-cm match STILL.png --chart ID [--cube OUT.cube] [--no-exposure]
// `match` finds the chart in the still, fits the transform to the chart's
// reference colours and prints the result as one JSON line; with --cube it
// writes the 33-point LUT. Errors go to stderr with exit status 1.
#include <QFile>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "workspace/colourmatch/detect.h"
#include "workspace/colourmatch/solve.h"

namespace {

using namespace brv::cm;

// Stills larger than this are refused before any pixel is decoded.
constexpr qint64 kMaxPixels = 8192LL * 8192LL;

int fail(const std::string& text) {
  std::fprintf(stderr, "brv-cm: %s\n", text.c_str());
  return 1;
}

// Goes through fail, so wrong arguments end with status 1 like other errors.
int usage() {
  return fail(
      "usage: brv-cm lut --identity [-n N] [--title TEXT] -o OUT.cube\n"
      "       brv-cm match STILL --chart ID [--cube OUT.cube] [--no-exposure]");
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failure leaves an
// existing file at this path as it was.
bool writeText(const std::string& path, const std::string& text, std::string& error) {
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) {
    error = "cannot write " + path + ": " + file.errorString().toStdString();
    return false;
  }
  // A short write counts as a failure and skips commit, and the unfinished temporary file is then
  // dropped.
  if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
      !file.commit()) {
    error = "cannot write " + path + ": " + file.errorString().toStdString();
    return false;
  }
  return true;
}

// Reads a still as video RGB; refuses anything but a regular image file of
// a sane size.
bool loadStill(const std::string& path, Image& out, std::string& error) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    error = "no such file: " + path;
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    error = "not a regular file: " + path;
    return false;
  }
  // If the size can't be read, file_size returns the largest value and not 0, so such a file goes
  // on to the reader's own checks.
  if (std::filesystem::file_size(path, ec) == 0) {
    error = "empty file: " + path;
    return false;
  }
  QImageReader reader(QString::fromStdString(path));
  // The size comes from the picture's header, which allows the pixel limit to be tested before
  // decoding.
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) {
    error = "not a readable picture: " + path + " (" + reader.errorString().toStdString() + ")";
    return false;
  }
  // The cast makes the product 64-bit. A picture of exactly 8192x8192 passes; one more column is
  // refused.
  if (static_cast<qint64>(size.width()) * size.height() > kMaxPixels) {
    error = "picture too large: " + std::to_string(size.width()) + "x" + std::to_string(size.height());
    return false;
  }
  // The limit is in megabytes and applies to every QImageReader in the process. The largest
  // accepted picture takes 512 MB at 8 bytes per pixel, so it fits.
  QImageReader::setAllocationLimit(1024);
  QImage image = reader.read();
  if (image.isNull()) {
    error = "cannot read " + path + ": " + reader.errorString().toStdString();
    return false;
  }
  // With exactly three bytes per pixel and no alpha, the loop below can treat a row as width * 3
  // plain values.
  image = image.convertToFormat(QImage::Format_RGB888);
  out.width = image.width();
  out.height = image.height();
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y) {
    // QImage pads its rows to a multiple of four bytes and the destination doesn't: a row 5 pixels
    // wide has 15 bytes of colour in 16. Each row therefore needs its own start pointer.
    const uchar* row = image.constScanLine(y);
    float* dst = &out.pixels[static_cast<size_t>(y) * out.width * 3];
    for (int i = 0; i < out.width * 3; ++i) dst[i] = row[i] / 255.0f;
  }
  return true;
}

std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

// An option that needs a value but comes last fails its i + 1 test and falls through to usage().
int runLut(const std::vector<std::string>& args) {
  bool identity = false;
  int n = 33;
  std::string out, title = "Identity";
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--identity") identity = true;
    else if ((a == "-n" || a == "--size") && i + 1 < args.size()) n = std::atoi(args[++i].c_str());
    else if ((a == "-o" || a == "--out") && i + 1 < args.size()) out = args[++i];
    else if (a == "--title" && i + 1 < args.size()) title = args[++i];
    else return usage();
  }
  if (!identity || out.empty()) return usage();
  // atoi gives 0 for text that isn't a number, so that is refused here as well.
  if (n < 2 || n > 129) return fail("the grid size must be 2..129");
  std::string error;
  if (!writeText(out, cubeLut(Transform(), n, title), error)) return fail(error);
  return 0;
}

// Runs the steps in a fixed order: load, find the corners, find the orientation, sample the
// patches, solve. Each step uses the result of the one before.
int runMatch(const std::vector<std::string>& args) {
  std::string still, chartId, cube;
  SolveOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--chart" && i + 1 < args.size()) chartId = args[++i];
    else if (a == "--cube" && i + 1 < args.size()) cube = args[++i];
    else if (a == "--no-exposure") options.exposure = false;
    else if (!a.empty() && a[0] != '-' && still.empty()) still = a;
    else return usage();
  }
  if (still.empty()) return usage();
  // Leaving out --chart is not an error; this chart is used instead.
  if (chartId.empty()) chartId = "ColorCheckerClassic";
  // The qualified name is needed because the variable being declared is also called chart and
  // would hide the function in its own initialiser.
  const Chart* chart = brv::cm::chart(chartId);
  if (!chart) return fail("unknown chart: " + chartId);
  Image image;
  std::string error;
  if (!loadStill(still, image, error)) return fail(error);
  Corners corners{};
  double score = 0.0;
  // A still without a chart ends here, before any JSON is printed.
  if (!findChart(image, *chart, corners, &score)) return fail("no chart found in " + still);
  const Orientation orientation = findOrientation(image, *chart, corners);
  const std::vector<Patch> patches = sample(image, *chart, corners, orientation);
  const SolveResult fit = solve(*chart, values(patches), chartTarget(*chart), weights(patches), options);
  // Rotation and mirroring share one number: rotation 1 prints as 1, or as 5 when mirrored.
  std::string json = "{\"found\":true,\"findScore\":" + num(score) + ",\"orientation\":" +
                     std::to_string(orientation.rotation + (orientation.mirrored ? 4 : 0)) + ",\"corners\":[";
  for (size_t i = 0; i < corners.size(); ++i) json += (i ? "," : "") + num(corners[i]);
  json += "],\"ok\":" + std::string(fit.ok ? "true" : "false") + ",\"meanBefore\":" + num(fit.meanBefore) +
          ",\"meanAfter\":" + num(fit.meanAfter) + ",\"maxAfter\":" + num(fit.maxAfter) +
          ",\"noiseGain\":" + num(fit.noiseGain) + ",\"exposureStops\":" + num(fit.exposureStops) + "}";
  // Printed before the fit is checked, so a failed fit still reports its figures with "ok":false.
  // The reason then goes to stderr, the status is 1 and no LUT is written.
  std::printf("%s\n", json.c_str());
  if (!fit.ok) return fail(fit.message);
  if (!cube.empty() && !writeText(cube, cubeLut(fit.transform, 33, chart->title + " chart match"), error))
    return fail(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // image plug-ins
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const std::string command = args.front();
  // The command is removed so that both run functions see only their own options, starting at
  // index 0.
  args.erase(args.begin());
  if (command == "lut") return runLut(args);
  if (command == "match") return runMatch(args);
  return usage();
}
