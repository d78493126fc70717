// What the Title Designer costs the GUI thread.
//
// Prints, in the 1260 x 780 window: a repaint of the canvas holding a
// 50-layer document against drawing the same document into a picture of
// the canvas's size in the same run (target at most 1.3 times), and one
// committed edit of a 200-layer document (snapshot, layer list, property
// panel, header and repaint) against one dump and parse of that document
// (target at most 3 times): a Duplicate click, and a rename typed into the
// property panel.
// Run by hand: QT_QPA_PLATFORM=offscreen ./build/bench/title_designer_bench
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <cstdio>

#include "app/store.h"
#include "bench_main.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "titles/designer/ui/design_canvas.h"
#include "titles/designer/layer_rules.h"
#include "titles/designer/ui/property_panel.h"
#include "titles/designer/ui/title_designer.h"
#include "titles/title_state_ops.h"
#include "titles/titles_module.h"
#include "ui/kit/window.h"

using namespace brv;

namespace {

json documentOf(int layers) {
  json doc{{"format", "Brivane-title"}, {"name", "Bench"}, {"width", 1920}, {"height", 1080},
           {"layers", json::array()}};
  int selected = -1;
  const auto& types = titledesign::creatableTypes();
  for (int i = 0; i < layers; ++i) {
    titledesign::addLayer(doc, selected, types[i % 3]);  // text, rectangles, ellipses
    doc["layers"][i]["x"] = (i * 37) % 1500;
    doc["layers"][i]["y"] = (i * 53) % 900;
  }
  return doc;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Engine& engine = Engine::get();
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start({{"titles", &titles::init, &titles::shutdown}}, context);
  Window* window = showTitleDesigner(Engine::get().inputList(), QString());
  window->resize(1260, 780);
  auto* canvas = window->findChild<titledesign::DesignCanvas*>("tdCanvas");
  QCoreApplication::processEvents();

  const int rounds = 60;
  *canvas->doc = documentOf(50);
  const QSize size = canvas->size();
  const double draw = bench::medianMs(rounds, [&](int) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const double s = std::min(size.width() / 1920.0, size.height() / 1080.0);
    p.scale(s, s);
    renderCustomTitle(p, 1920, 1080, *canvas->doc, 0, 1, QString());
  });
  const double repaint = bench::medianMs(rounds, [&](int) { canvas->repaint(); });
  std::printf("canvas repaint, 50 layers: %.3f ms; drawing them into a picture of the canvas's "
              "size: %.3f ms; ratio %.2f (target <= 1.3)\n",
              repaint, draw, repaint / draw);

  *canvas->doc = documentOf(200);
  QPushButton* duplicate = nullptr;
  for (QPushButton* b : window->findChildren<QPushButton*>())
    if (b->text() == "Duplicate") duplicate = b;
  *canvas->selected = 0;
  const double edit = bench::medianMs(rounds, [&](int) {
    *canvas->selected = 0;
    duplicate->click();
    canvas->repaint();
  });
  // A rename from the panel: a step of its own, the list and the panel built again.
  auto* props = window->findChild<QScrollArea*>("tdProps");
  const double rename = bench::medianMs(rounds, [&](int i) {
    auto* panel = dynamic_cast<titledesign::PropertyPanel*>(props->widget());
    panel->layerNameEdit->setText(QString("Renamed%1").arg(i));
    panel->layerNameEdit->editingFinished();
    canvas->repaint();
  });
  const double dumpParse = bench::medianMs(rounds, [&](int) {
    const json copy = json::parse(canvas->doc->dump());
    benchmark::DoNotOptimize(copy.size());
  });
  std::printf("one committed edit, 200 layers: %.3f ms; one dump and parse: %.3f ms; ratio %.2f "
              "(target <= 3)\n",
              edit, dumpParse, edit / dumpParse);
  std::printf("one committed rename from the property panel, 200 layers: %.3f ms; ratio %.2f (target <= 3)\n",
              rename, rename / dumpParse);
  std::fflush(stdout);
  std::_Exit(0);  // the window would ask about its unsaved changes
}
