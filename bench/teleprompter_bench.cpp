// The teleprompter's picture while scrolling an 8 MiB script, with its
// baseline in the same run: one 1080p frame of the input source (the frame
// decision and the picture composed from cached text bands) against
// paintPrompter drawing the same frame's text without the bands (target:
// at least 5x cheaper). The layout of the script is built once, before the
// rounds, for both.
// Runs offscreen:
//   QT_QPA_PLATFORM=offscreen ./build/bench/teleprompter_bench
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "app/store.h"
#include "bench_main.h"
#include "show/prompter/prompter_layout.h"
#include "show/prompter/prompter_paint.h"
#include "show/prompter/prompter_params.h"
#include "show/prompter/prompter_runtime.h"
#include "show/prompter/prompter_source.h"

namespace {

using namespace brv;
using namespace brv::prompter;

// Fills `text` in place (a returned 8 MiB string moved into the parameters
// trips GCC 12's bounds warning about the short-string buffer).
void fillBigScript(std::string& text) {
  const char* words[] = {"the", "presenter", "reads", "every", "line", "of", "this", "script",
                         "at", "a", "steady", "pace", "while", "it", "scrolls", "past"};
  text.clear();
  text.reserve(8 * 1024 * 1024 + 200);
  int i = 0;
  while (text.size() < 8 * 1024 * 1024 - 200) {
    if (i % 40 == 0) text += "# Section " + std::to_string(i / 40) + "\n";
    for (int w = 0; w < 9; ++w) {
      text += words[(i * 7 + w * 3) % 16];
      text += ' ';
    }
    text += '\n';
    ++i;
  }
}

void BM_ScrollingFrame(benchmark::State& state) {
  PrompterParams p;
  fillBigScript(p.text);
  p.countdown = 0;
  p.speed = 120;
  InputState in;
  in.key = "tp";
  in.title = "Teleprompter";
  in.type = "Teleprompter";
  in.source.params = json(p);
  Store::get().production.inputs.push_back(in);
  Store::get().renumber();

  QElapsedTimer built;
  built.start();
  const auto layout = prompterLayout(p, QSize(1920, 1080));
  std::printf("8 MiB script: %zu rows laid out in %.0f ms\n", layout->lines.size(),
              static_cast<double>(built.elapsed()));

  PrompterSource source(*Store::get().input("tp"));
  const json params = *Store::get().input("tp")->source.params;
  prompterSeek("tp", layout->lastLine / 2.0);
  prompterPlay("tp");
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  // The first frame draws the visible bands; scrolling then reuses them.
  source.decide(params, true, source.loopNow());
  source.draw(image, params);
  for (auto _ : state) {
    const double cached = bench::medianMs(60, [&](int) {
      source.decide(params, false, source.loopNow());
      image.fill(Qt::transparent);
      source.draw(image, params);
    });
    const double plain = bench::medianMs(60, [&](int) {
      const double pos = promptPos("tp");
      image.fill(Qt::transparent);
      QPainter painter(&image);
      paintPrompter(painter, image.size(), p, *layout, pos, 0);
    });
    std::printf("1080p frame while scrolling: from cached bands %.2f ms, paintPrompter %.2f ms, "
                "%.1fx cheaper (target >= 5x); bands drawn %lld\n",
                cached, plain, plain / std::max(cached, 1e-6),
                static_cast<long long>(source.bandsDrawn()));
    state.counters["cheaper"] = plain / std::max(cached, 1e-6);
  }
  prompterPause("tp");
}
BENCHMARK(BM_ScrollingFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return brv::bench::runBenchmarks<QGuiApplication>(argc, argv);
}
