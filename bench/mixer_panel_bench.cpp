// What the audio mixer panel costs the GUI thread with 100 input strips.
//
// Prints: the rebuild and strip refresh that follow a volume change (the
// signature unchanged) beside a full rebuild that makes every strip anew
// (target: at most 1/20 of it); and one repaint of every strip's meter
// beside filling the same bar rectangles with QPainter::fillRect (target:
// at most 3 times as long). Medians of the rounds, in the same run.
// Run by hand: QT_QPA_PLATFORM=offscreen ./build/bench/mixer_panel_bench
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/store.h"
#include "bench_main.h"
#include "engine/engine.h"
#include "ui/kit/meters.h"
#include "ui/mixer/audio_mixer.h"
#include "ui/mixer/strip.h"

using namespace brv;

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Store& store = Store::get();
  store.setSettingsSaveDelayMs(1 << 30);
  auto status = std::make_shared<RunTimeStatus>();
  for (int i = 0; i < 100; ++i) {
    InputState in;
    in.key = "k" + std::to_string(i);
    in.title = "Input " + std::to_string(i + 1);
    in.number = i + 1;
    in.type = "AudioFile";
    in.hasAudio = true;
    store.production.inputs.push_back(in);
    status->meters.inputs[in.key] = {0.5f, 0.25f};
  }
  Engine::get().frameLoop().publish(status);
  AudioMixer panel(Engine::get(), true);
  panel.setAttribute(Qt::WA_DontShowOnScreen);
  panel.resize(1800, 900);
  panel.show();
  QCoreApplication::processEvents();

  const double refreshMs = bench::medianMs(200, [&](int round) {
    store.production.inputs[50].audio.volume = 50 + round % 40;
    panel.rebuild();
    for (Strip* strip : panel.strips()) strip->refresh();
  });
  const double fullMs = bench::medianMs(20, [&](int) {
    panel.clearSignature(true);
    panel.rebuild();
    for (Strip* strip : panel.strips()) strip->refresh();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  });
  std::printf("volume change: rebuild + refresh of 100 strips %.3f ms, full rebuild %.3f ms, "
              "ratio 1/%.1f (target at most 1/20)\n",
              refreshMs, fullMs, fullMs / refreshMs);

  std::vector<Meter*> meters;
  for (Strip* strip : panel.strips())
    if (strip->meter()) meters.push_back(strip->meter());
  QImage canvas(panel.size(), QImage::Format_ARGB32_Premultiplied);
  const double meterMs = bench::medianMs(200, [&](int) {
    QPainter p(&canvas);
    for (Meter* m : meters) {
      p.save();
      p.translate(m->mapTo(&panel, QPoint(0, 0)));
      m->paintBars(p);
      p.restore();
    }
  });
  const double fillMs = bench::medianMs(200, [&](int) {
    QPainter p(&canvas);
    for (Meter* m : meters) {
      const QPoint at = m->mapTo(&panel, QPoint(0, 0));
      const int left = at.x() + (m->width() - 2 * m->barWidth - m->gap) / 2;
      p.fillRect(QRect(left, at.y(), m->barWidth, m->height()), Qt::green);
      p.fillRect(QRect(left + m->barWidth + m->gap, at.y(), m->barWidth, m->height()), Qt::green);
    }
  });
  std::printf("meters of %zu strips: repaint %.3f ms, fillRect of the same bars %.3f ms, "
              "ratio %.2fx (target at most 3x)\n",
              meters.size(), meterMs, fillMs, meterMs / fillMs);
  return 0;
}
