// Controller template pictures and the script editor's status refresh,
// each against a plain peer in the same run:
// - drawTemplate of 1,000 shortcuts on the keyboard at width 882, against
//   painting 1,000 labelled rectangles on an image of the same size
//   ("draw_ratio", target at most 5);
// - one keystroke in a 10,000-line script with a 500-line output log (the
//   editor's insertion and the two status refreshes it sets off), against
//   QPlainTextEdit::setPlainText of the log alone ("refresh_ratio", target
//   at most 2).
// Medians of 15 rounds. Run by hand: ./build/bench/control_templates_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <cstdio>

#include "bench_main.h"
#include "control/editors/script/ui/code_edit.h"
#include "control/editors/script/ui/script_editor.h"
#include "control/editors/template_drawing.h"
#include "control/scripts/scripting.h"

namespace {

std::vector<brv::Shortcut> thousandShortcuts() {
  static const char* const kKeys[] = {"A", "S", "D",  "F",  "G", "H", "J",
                                      "K", "L", "F1", "F2", "Q", "W", "E"};
  std::vector<brv::Shortcut> list;
  for (int i = 0; i < 1000; ++i) {
    brv::Shortcut s;
    s.key = kKeys[i % 14];
    if (i % 3 == 1) s.modifiers = {"Shift"};
    s.fn = i % 2 ? "Fade" : "PreviewInput";
    s.input = std::to_string(i % 9 + 1);
    s.duration = 500;
    list.push_back(s);
  }
  return list;
}

QImage plainRectangles(const QSize& device) {
  QImage image(device, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  QFont font("Arial");
  font.setPixelSize(10);
  p.setFont(font);
  const int w = device.width() / 2;
  for (int i = 0; i < 1000; ++i) {
    const QRectF r((i % 20) * (w / 20.0), (i / 20) * 14.0, w / 20.0 - 2, 12);
    p.fillRect(r, QColor("#D6D6D6"));
    p.setPen(Qt::black);
    p.drawText(r, Qt::AlignCenter, QString("Key %1").arg(i));
  }
  return image;
}

void BM_TemplatePicture(benchmark::State& state) {
  const std::vector<brv::Shortcut> list = thousandShortcuts();
  const QSize size = brv::drawTemplate(list, "Keyboard", 882).size();
  double drawing = 0, plain = 0;
  qint64 sink = 0;
  for (auto _ : state) {
    drawing = brv::bench::medianMs(
        15, [&](int) { sink += brv::drawTemplate(list, "Keyboard", 882).sizeInBytes(); });
    plain = brv::bench::medianMs(15, [&](int) { sink += plainRectangles(size).sizeInBytes(); });
  }
  benchmark::DoNotOptimize(sink);
  state.counters["draw_ms"] = drawing;
  state.counters["plain_ms"] = plain;
  state.counters["draw_ratio"] = drawing / plain;
  std::printf(
      "1000 shortcuts at 882 (%dx%d device px): drawTemplate %.2f ms, 1000 plain rectangles %.2f "
      "ms, "
      "ratio %.2f (target <= 5)\n",
      size.width(), size.height(), drawing, plain, drawing / plain);
}
BENCHMARK(BM_TemplatePicture)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScriptStatusRefresh(benchmark::State& state) {
  brv::Scripting::get().clearOutput();
  for (int i = 0; i < 500; ++i)
    brv::Scripting::get().print(QString("Script \"Intro\" line %1 printed").arg(i));
  const QString logText = brv::Scripting::get().output().join('\n');
  brv::ScriptEditor editor("", nullptr);
  QString code;
  for (int i = 0; i < 10000; ++i)
    code += QString("API.Function(\"Cut\", Input:=\"%1\")\n").arg(i % 9 + 1);
  editor.code()->setPlainText(code);
  editor.refreshStatus();
  QPlainTextEdit peer;
  double keystroke = 0, plain = 0;
  for (auto _ : state) {
    keystroke = brv::bench::medianMs(15, [&](int) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
      QApplication::sendEvent(editor.code(), &press);
    });
    plain = brv::bench::medianMs(15, [&](int) { peer.setPlainText(logText); });
  }
  state.counters["keystroke_ms"] = keystroke;
  state.counters["log_ms"] = plain;
  state.counters["refresh_ratio"] = keystroke / plain;
  std::printf(
      "keystroke in 10000 lines with a 500-line log %.2f ms, setPlainText of the log %.2f ms, "
      "ratio %.2f (target <= 2)\n",
      keystroke, plain, keystroke / plain);
}
BENCHMARK(BM_ScriptStatusRefresh)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks<QApplication>(argc, argv); }
