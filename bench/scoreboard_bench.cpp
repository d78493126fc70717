// The scoreboard's drawing and its per-frame decision, with baselines in the
// same run:
// - paintScoreboard of each layout at 1920 x 1080 against drawing the same
//   texts and rectangles with bare QPainter calls into the same image
//   (target <= 3x);
// - the decision a scoreboard input takes on every engine frame (comparing
//   its params and building its signature) against one renderScoreboard
//   (target <= 0.02x).
// Runs offscreen:
//   QT_QPA_PLATFORM=offscreen ./build/bench/scoreboard_bench
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "bench_main.h"
#include "show/scoreboard/score_paint.h"
#include "show/scoreboard/score_params.h"
#include "show/scoreboard/score_rules.h"
#include "show/scoreboard/scoreboard_source.h"

namespace {

using namespace brv;
using namespace brv::scoreboard;

// The scores, the clock and the home fouls reappear as literal strings in plainOf: 47300 ms is
// "47.3" there and 4200 ms is "4.2". Change a value here and there together, or the two sides of
// the ratio draw different texts.
ScoreParams game(const char* layout) {
  ScoreParams p = defaultScoreParams("Basketball");
  p.layout = layout;
  p.title = "City Cup Final";
  p.home.score = 58;
  p.away.score = 61;
  p.home.fouls = 5;
  p.possession = "Home";
  p.clockMs = 47300;
  p.shotMs = 4200;
  return p;
}

// Texts and rectangles at the places and sizes the layout gives them, drawn
// plainly: one family, no gradients, shadows, clipping or fitting.
struct PlainText {
  QRectF rect;
  QString text;
  // In pixels, since drawPlain passes it to setPixelSize.
  int size;
};
// Rectangles and texts are kept apart so that drawPlain can fill every box before it writes a
// text; a box added late in plainOf therefore can't cover an earlier label.
struct Plain {
  std::vector<QRectF> rects;
  std::vector<PlainText> texts;
};

Plain plainOf(const char* layout) {
  Plain plain;
  // A box always adds a rectangle, and a text only when one is given; label adds a text with no
  // fill behind it.
  const auto box = [&](double x, double y, double w, double h, const QString& text = {},
                       int size = 30) {
    plain.rects.emplace_back(x, y, w, h);
    if (!text.isEmpty()) plain.texts.push_back({QRectF(x, y, w, h), text, size});
  };
  const auto label = [&](double x, double y, double w, double h, const QString& text, int size) {
    plain.texts.push_back({QRectF(x, y, w, h), text, size});
  };
  const QString layoutName(layout);
  if (layoutName == "Bar") {
    // The strip is centred on x = 960 and ends at y = 1024. Its cells meet without gaps: 408 + 330
    // + 112 = 850, which is 960 - 110, where the clock cell starts, and the last cell ends at 1182
    // + 330 = 1512 = 408 + 1104.
    const double left = 960 - 552, top = 1024 - 116;
    box(left, top, 1104, 116);
    box(left, top, 330, 82, "HOME", 36);
    box(left + 330, top, 112, 82, "58", 58);
    box(960 - 110, top, 220, 82, "47.3", 44);
    box(960 + 110, top, 112, 82, "61", 58);
    box(960 + 222, top, 330, 82, "AWAY", 36);
    box(960 - 62, top + 85, 124, 28, "4.2", 24);
    box(960 - 190, 1024 - 146, 380, 36, "CITY CUP FINAL", 18);
    label(left + 18, top + 84, 300, 30, "FOULS 5  T.O.", 17);
    label(960 + 200, top + 84, 300, 30, "FOULS 0  T.O.  BONUS", 17);
    label(960 - 110, top + 52, 220, 26, "1ST QUARTER", 17);
  } else if (layoutName == "Full") {
    box(190, 170, 1540, 740);
    box(190, 170, 1540, 6);
    label(260, 186, 1400, 58, "CITY CUP FINAL", 46);
    label(260, 242, 1400, 40, "1ST QUARTER", 30);
    // The two team columns are centred 500 pixels either side of 960, and both carry the home
    // side's strings.
    for (const double u : {460.0, 1460.0}) {
      box(u - 82, 306, 164, 164, "HOM", 54);
      label(u - 240, 478, 480, 60, "HOME", 48);
      box(u - 200, 548, 400, 270, "58", 220);
      label(u - 150, 834, 300, 40, "FOULS 5  T.O.", 24);
    }
    box(750, 306, 420, 132, "47.3", 104);
    box(865, 452, 190, 112, "4.2", 86);
    label(810, 566, 300, 26, "SHOT CLOCK", 18);
    label(810, 722, 300, 26, "POSSESSION", 18);
  } else {
    // Any name other than "Bar" and "Full" lands here. The seven cell widths add up to the 612 of
    // this background strip, and the three arrays are read by the same index, so they must stay
    // equally long.
    box(64, 64, 612, 54);
    const char* cells[] = {"HOM", "58", "61", "AWY", "47.3", "Q1", "4.2"};
    const double widths[] = {112, 68, 68, 112, 128, 66, 58};
    const int sizes[] = {31, 40, 40, 31, 34, 25, 31};
    double x = 64;
    for (int i = 0; i < 7; ++i) {
      box(x, 64, widths[i], 54, cells[i], sizes[i]);
      x += widths[i];
    }
    box(64, 34, 200, 36, "CITY CUP FINAL", 18);
    box(64, 121, 420, 28, "FOULS 5  T.O.  FOULS 0  T.O.  BONUS", 16);
  }
  return plain;
}

// The font is taken by value, so the size set for each text doesn't reach the caller's font.
void drawPlain(QPainter& painter, const Plain& plain, QFont font) {
  painter.setPen(Qt::white);
  for (const QRectF& r : plain.rects) painter.fillRect(r, QColor(30, 30, 40, 230));
  for (const PlainText& t : plain.texts) {
    font.setPixelSize(t.size);
    painter.setFont(font);
    painter.drawText(t.rect, Qt::AlignCenter | Qt::TextSingleLine, t.text);
  }
}

// One iteration is enough because medianMs repeats the drawing itself, 40 times per side. Clearing
// the image and opening a painter sit inside both callbacks, so both figures include them.
void BM_Layouts(benchmark::State& state) {
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  QFont font("Arial");
  font.setBold(true);
  for (auto _ : state) {
    for (const char* layout : {"Bug", "Bar", "Full"}) {
      const ScoreParams p = game(layout);
      ScoreLive live;
      live.clockMs = p.clockMs;
      live.shotMs = p.shotMs;
      const Plain plain = plainOf(layout);
      const double drawn = bench::medianMs(40, [&](int) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintScoreboard(painter, 1920, 1080, p, live);
      });
      const double bare = bench::medianMs(40, [&](int) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        drawPlain(painter, plain, font);
      });
      std::printf("%s at 1080p: paintScoreboard %.2f ms, bare QPainter %.2f ms, ratio %.2fx "
                  "(target <= 3x)\n",
                  layout, drawn, bare, drawn / std::max(bare, 1e-6));
      // Stored per layout, for example as "Bug_ratio"; the lower bound of 1e-6 keeps the division
      // finite.
      state.counters[std::string(layout) + "_ratio"] = drawn / std::max(bare, 1e-6);
    }
  }
}
BENCHMARK(BM_Layouts)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FrameDecision(benchmark::State& state) {
  const ScoreParams p = game("Bug");
  const json params = p;
  const json copy = params;
  ScoreLive live;
  live.clockMs = 47300;
  live.shotMs = 4200;
  std::size_t sink = 0;
  for (auto _ : state) {
    // The two json values are equal, so the comparison can't stop early at a difference and has to
    // go through all the params.
    const double decide = bench::medianMs(200, [&](int i) {
      // The render thread's share of a frame without a picture: the params
      // compared, the clock sampled into the live values, the score texts
      // and the signature.
      sink += copy == params;
      // Moves the live clock with the round index, so i = 100 gives 47200 ms, and the signature is
      // built from changing input while p stays as it was.
      live.clockMs = 47300 - i;
      sink += bigScore(p, true).size() + bigScore(p, false).size();
      sink += scoreSignature(p, live).size();
    });
    const double render = bench::medianMs(20, [&](int) {
      sink += renderScoreboard(p, 1920, 1080).width();
    });
    std::printf("per-frame decision %.4f ms, renderScoreboard %.2f ms, ratio %.4fx "
                "(target <= 0.02x)\n",
                decide, render, decide / std::max(render, 1e-6));
    state.counters["ratio"] = decide / std::max(render, 1e-6);
  }
  // Marks the sum as used, so the compiler can't drop the work that feeds it.
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_FrameDecision)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the application object exists, because Qt picks its platform plugin while
  // constructing it. A non-empty value from the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return brv::bench::runBenchmarks<QGuiApplication>(argc, argv);
}
