// Scoreboard OCR reading, each figure against a peer of the same run:
// - a 300 x 90 "Digits" region read by the seven-segment reader against
//   libtesseract reading the same crop (target: at least 10x faster);
// - a "Number" region read through the printed-figure library against
//   libtesseract on the same crop (target: at least 3x faster);
// - a six-region job on a 1080p NV12 frame, each region converted and cut
//   straight from the frame, against the same six reads on crops cut
//   beforehand (target: at most 1.2x, conversion and cutting cost <= 20%);
// - a "Text" region read on quiet cores and beside a busy loop on every core
//   the process may use, as in a live show (target: at most 3x the quiet
//   time; a reading whose library threads spin against the loops takes
//   tens of seconds).
// libtesseract keeps its work on the calling thread everywhere, as the
// readers run it.
//   ./build/bench/scoreocr_read_bench
#include <QGuiApplication>
#include <QPainter>
#include <chrono>
#include <cstdio>

#include <tesseract/baseapi.h>

#include "../tests/show/scoreocr/ocr_pictures.h"
#include "bench_main.h"
#include "busy_loops.h"
#include "engine/sources/video_frame.h"
#include "show/scoreocr/frame_image.h"
#include "show/scoreocr/region_picture.h"
#include "show/scoreocr/region_reading.h"
#include "show/scoreocr/text_engine.h"

namespace {

using namespace brv;
using namespace brv::ocr;

OcrRegion wholeRegion(const char* kind) {
  OcrRegion r;
  r.x = r.y = 0;
  r.w = r.h = 1;
  r.kind = kind;
  return r;
}

// Milliseconds of one libtesseract read of the picture (grey, one block),
// on the calling thread as the readers run it.
double tesseractMs(const QImage& picture, int rounds) {
  keepRecognitionOnCallingThread();
  tesseract::TessBaseAPI api;
  std::vector<std::string> names{"debug_file"}, values{"/dev/null"};
  if (api.Init(nullptr, "eng", tesseract::OEM_DEFAULT, nullptr, 0, &names, &values, false) != 0)
    return -1;
  api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
  const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
  return bench::medianMs(rounds, [&](int) {
    api.SetImage(grey.constBits(), grey.width(), grey.height(), 1,
                 static_cast<int>(grey.bytesPerLine()));
    api.SetSourceResolution(300);
    std::unique_ptr<char[]> text(api.GetUTF8Text());
    benchmark::DoNotOptimize(text.get());
  });
}

void BM_DigitsAgainstTesseract(benchmark::State& state) {
  const QImage crop = test::segmentDisplay("12:34", test::Face::Led)
                          .scaled(300, 90, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const OcrRegion region = wholeRegion("Digits");
  std::string text;
  double ours = 0;
  for (auto _ : state)
    ours = bench::medianMs(21, [&](int) { text = readRegion(crop, region).raw; });
  const double theirs = tesseractMs(crop, 11);
  std::printf("Digits 300x90 (%s): %.2f ms, libtesseract %.2f ms, %.1fx faster (target >= 10x)\n",
              text.c_str(), ours, theirs, theirs / ours);
}
BENCHMARK(BM_DigitsAgainstTesseract)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NumberAgainstTesseract(benchmark::State& state) {
  const QImage crop = test::printedText("87", "DejaVu Sans", 70, true);
  const OcrRegion region = wholeRegion("Number");
  std::string text = readRegion(crop, region).raw;  // builds the reference glyphs once
  double ours = 0;
  for (auto _ : state)
    ours = bench::medianMs(21, [&](int) { text = readRegion(crop, region).raw; });
  const double theirs = tesseractMs(crop, 11);
  std::printf("Number %dx%d (%s): %.2f ms, libtesseract %.2f ms, %.1fx faster (target >= 3x)\n",
              crop.width(), crop.height(), text.c_str(), ours, theirs, theirs / ours);
}
BENCHMARK(BM_NumberAgainstTesseract)->Unit(benchmark::kMillisecond)->Iterations(1);

// A 1080p board: two clocks, two scores in seven segments, two printed
// figures; as an NV12 frame (BT.709, limited range).
struct Board {
  QImage picture;
  std::vector<OcrRegion> regions;
  std::vector<std::uint8_t> luma, chroma;
  VideoFrame frame;
};

Board makeBoard() {
  Board b;
  b.picture = QImage(1920, 1080, QImage::Format_RGB32);
  b.picture.fill(QColor(30, 30, 34));
  QPainter p(&b.picture);
  const auto place = [&](const QImage& image, int x, int y, const char* kind) {
    p.drawImage(x, y, image);
    OcrRegion r = wholeRegion(kind);
    r.x = (x - 6) / 1920.0;
    r.y = (y - 6) / 1080.0;
    r.w = (image.width() + 12) / 1920.0;
    r.h = (image.height() + 12) / 1080.0;
    b.regions.push_back(r);
  };
  place(test::segmentDisplay("12:34", test::Face::Led), 100, 100, "Digits");
  place(test::segmentDisplay("24", test::Face::Led), 900, 100, "Digits");
  place(test::segmentDisplay("07", test::Face::LedDots), 100, 500, "Digits");
  place(test::segmentDisplay("3", test::Face::Led), 900, 500, "Digits");
  place(test::printedText("87", "DejaVu Sans", 70, true), 100, 800, "Number");
  place(test::printedText("65", "DejaVu Sans", 70, true), 900, 800, "Number");
  p.end();
  b.luma.resize(1920 * 1080);
  b.chroma.resize(1920 * 540);
  for (int y = 0; y < 1080; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(b.picture.constScanLine(y));
    for (int x = 0; x < 1920; ++x) {
      const double r = qRed(line[x]), g = qGreen(line[x]), bl = qBlue(line[x]);
      const double Y = 0.2126 * r + 0.7152 * g + 0.0722 * bl;
      b.luma[y * 1920 + x] = static_cast<std::uint8_t>(16 + Y * 219 / 255 + 0.5);
      if (y % 2 == 0 && x % 2 == 0) {
        const double cb = (bl - Y) / 1.8556, cr = (r - Y) / 1.5748;
        b.chroma[(y / 2) * 1920 + x] = static_cast<std::uint8_t>(128 + cb * 224 / 255 + 0.5);
        b.chroma[(y / 2) * 1920 + x + 1] = static_cast<std::uint8_t>(128 + cr * 224 / 255 + 0.5);
      }
    }
  }
  b.frame.format = PixFmt::Nv12;
  b.frame.width = 1920;
  b.frame.height = 1080;
  b.frame.data[0] = b.luma.data();
  b.frame.data[1] = b.chroma.data();
  b.frame.stride[0] = b.frame.stride[1] = 1920;
  return b;
}

void BM_SixRegionJob(benchmark::State& state) {
  Board board = makeBoard();
  std::vector<QImage> crops;
  for (const OcrRegion& r : board.regions)
    crops.push_back(frameToImage(board.frame, regionRect(r, 1920, 1080), 1));
  for (const QImage& c : crops) readRegion(c, board.regions[0]);  // warm-up
  std::string texts;
  double job = 0, cut = 0;
  for (auto _ : state) {
    // The two are timed in turns, so a busy machine slows both alike.
    std::vector<double> jobs, cuts;
    for (int round = 0; round < 31; ++round) {
      jobs.push_back(bench::medianMs(1, [&](int) {
        texts.clear();
        for (const OcrRegion& r : board.regions) {
          const QImage crop = frameToImage(board.frame, regionRect(r, 1920, 1080), 1);
          texts += readRegion(crop, r).raw + " ";
        }
      }));
      cuts.push_back(bench::medianMs(1, [&](int) {
        for (std::size_t i = 0; i < crops.size(); ++i)
          benchmark::DoNotOptimize(readRegion(crops[i], board.regions[i]));
      }));
    }
    job = bench::median(jobs);
    cut = bench::median(cuts);
  }
  std::printf(
      "Six regions of a 1080p NV12 frame (%s): %.2f ms, on pre-cut crops %.2f ms, %.2fx (target <= "
      "1.2x)\n",
      texts.c_str(), job, cut, job / cut);
}
BENCHMARK(BM_SixRegionJob)->Unit(benchmark::kMillisecond)->Iterations(1);

// The median of readings taken until `rounds` are done or `budget` has
// passed (a slow reading can take tens of seconds), with the count taken.
std::pair<double, int> readingMs(const QImage& crop, const OcrRegion& region, int rounds,
                                 std::chrono::seconds budget, std::string& text) {
  std::vector<double> times;
  const auto until = std::chrono::steady_clock::now() + budget;
  while (static_cast<int>(times.size()) < rounds && std::chrono::steady_clock::now() < until)
    times.push_back(bench::medianMs(1, [&](int) { text = readRegion(crop, region).raw; }));
  return {bench::median(times), static_cast<int>(times.size())};
}

void BM_TextBesideBusyLoops(benchmark::State& state) {
  const QImage crop = test::printedText("HOME 3", "DejaVu Sans", 48, true);
  OcrRegion region = wholeRegion("Text");
  region.language = "English";
  std::string quietText, busyText;
  readRegion(crop, region);  // loads the recogniser
  std::pair<double, int> quiet, busy;
  int loops = 0;
  for (auto _ : state) {
    quiet = readingMs(crop, region, 11, std::chrono::seconds(20), quietText);
    bench::BusyLoops busyCores(std::chrono::seconds(150));
    loops = busyCores.count();
    busy = readingMs(crop, region, 11, std::chrono::seconds(60), busyText);
  }
  std::printf(
      "Text %dx%d (%s / %s): quiet %.1f ms, beside %d busy loops %.1f ms (%d readings), %.1fx "
      "(target <= 3x)\n",
      crop.width(), crop.height(), quietText.c_str(), busyText.c_str(), quiet.first, loops,
      busy.first, busy.second, busy.first / quiet.first);
}
BENCHMARK(BM_TextBesideBusyLoops)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return brv::bench::runBenchmarks<QGuiApplication>(argc, argv);
}
