// What the UI kit's self-painted widgets and its theme cost the GUI thread.
//
// Prints: the time to paint 100 meters and to flip and paint 100 buttons'
// states, each as a fraction of a 60 fps frame period (target under 10 %);
// and an unchanged applyTheme beside a Blue <-> Charcoal8 switch with 1,000
// widgets that have sheets of their own (the unchanged call should be at
// least 100 times cheaper).
// Run by hand: QT_QPA_PLATFORM=offscreen ./build/bench/uikit_bench
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "ui/kit/button.h"
#include "ui/kit/meters.h"
#include "ui/kit/theme.h"

using namespace brv;

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double averageMs(int rounds, F&& body) {
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) body(i);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / rounds;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  app.setStyleSheet(theme::styleSheet());
  theme::applyTheme("Charcoal8", "#FF8C00", "#006400");
  const double frameMs = 1000.0 / 60;

  // 100 meters of a mixer's size, painted as a frame would.
  float level = 0;
  std::vector<std::unique_ptr<Meter>> meters;
  for (int i = 0; i < 100; ++i) {
    meters.push_back(std::make_unique<Meter>([&level] { return Meter::Levels{level, level}; }));
    meters.back()->resize(11, 160);
  }
  QImage canvas(1200, 160, QImage::Format_ARGB32_Premultiplied);
  const double meterMs = averageMs(200, [&](int round) {
    level = static_cast<float>((round % 50) / 50.0);
    QPainter p(&canvas);
    for (auto& m : meters) {
      p.save();
      m->paintBars(p);
      p.restore();
    }
  });

  // 100 buttons on a panel; each frame flips every button's live state and
  // paints the panel.
  QWidget panel;
  panel.setAttribute(Qt::WA_DontShowOnScreen);
  auto* layout = new QVBoxLayout(&panel);
  std::vector<Btn*> buttons;
  for (int i = 0; i < 100; ++i) {
    buttons.push_back(new Btn(QString("Input %1").arg(i), "", &panel));
    layout->addWidget(buttons.back());
  }
  panel.show();
  QCoreApplication::processEvents();
  QImage buttonCanvas(panel.size(), QImage::Format_ARGB32_Premultiplied);
  const double buttonMs = averageMs(100, [&](int round) {
    for (Btn* b : buttons) b->setLive(round % 2 == 0);
    panel.render(&buttonCanvas);
  });

  std::printf("100 meters per frame: %.3f ms = %.1f %% of a 60 fps frame\n", meterMs,
              100 * meterMs / frameMs);
  std::printf("100 button flips + paint per frame: %.3f ms = %.1f %% of a 60 fps frame\n",
              buttonMs, 100 * buttonMs / frameMs);

  // 1,000 widgets with sheets of their own.
  std::vector<std::unique_ptr<QWidget>> widgets;
  for (int i = 0; i < 1000; ++i) {
    widgets.push_back(std::make_unique<QWidget>());
    widgets.back()->setStyleSheet("background:#1E2328;color:#D8DADD;border:1px solid #3E4854;");
  }
  const double switchMs = averageMs(10, [](int round) {
    theme::applyTheme(round % 2 == 0 ? "Blue" : "Charcoal8", "#FF8C00", "#006400");
  });
  const double unchangedMs = averageMs(10000, [](int) {
    theme::applyTheme("Charcoal8", "#FF8C00", "#006400");
  });
  std::printf("applyTheme, Blue <-> Charcoal8 with 1000 widgets: %.3f ms\n", switchMs);
  std::printf("applyTheme, unchanged: %.6f ms (%.0fx cheaper)\n", unchangedMs,
              switchMs / unchangedMs);
  return 0;
}
