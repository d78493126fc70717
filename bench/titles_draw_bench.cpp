// Title drawing, each figure against a baseline of the same run:
// - a shadowed field filling a 1080p picture with blur 60 against blur 12 (target <= 1.3x: the
//   box passes cost the same whatever the radius);
// - drawCustom of a 3-layer document at 1080p against the same shapes and
//   texts drawn with bare QPainter calls (target <= 2x);
// - importing a GT package of 20 images again against the first import
//   (target >= 3x faster: the images are extracted only once).
// Runs offscreen:
//   QT_QPA_PLATFORM=offscreen ./build/bench/titles_draw_bench
#include <QGuiApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <cstdio>

#include "app/bundle/zip_archive.h"
#include "app/paths.h"
#include "bench_main.h"
#include "titles/custom_title.h"
#include "titles/field_text.h"
#include "titles/gt_import.h"

namespace {

using namespace brv;
using namespace brv::titles;

// Median time in milliseconds of 15 drawings of one shadowed field. The picture is allocated once,
// but clearing it, opening the painter and building the text are timed in each round. Two calls
// differ only in blur, so that shared work weighs equally on both figures and pulls their ratio
// towards 1.
double fieldMs(double blur) {
  QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  return bench::medianMs(15, [&](int) {
    img.fill(Qt::transparent);
    QPainter p(&img);
    DrawCtx ctx;
    ctx.painter = &p;
    ctx.width = 1920;
    ctx.height = 1080;
    ctx.text = [](const std::string&) { return std::string(); };
    ctx.vb = Middle;
    TitleTextDefaults d;
    d.size = 96;
    TextFx fx;
    fx.shadowColour = QColor(0, 0, 0, 200);
    fx.shadowBlur = blur;
    fx.shadowDx = fx.shadowDy = 6;
    // A field that fills the picture, so both shadows cover the same area.
    std::string text;
    // Eight numbered lines, each ending in a newline, so the string also ends with one.
    for (int i = 0; i < 8; ++i) text += "Breaking news from the studio, line " + std::to_string(i + 1) + "\n";
    drawFieldText(ctx, "T", text, 20, 540, d, 1.0, fx);
  });
}

void BM_ShadowBlur(benchmark::State& state) {
  double wide = 0, narrow = 0;
  for (auto _ : state) {
    wide = fieldMs(60);
    narrow = fieldMs(12);
  }
  std::printf("shadowed 1080p field: blur 60 %.2f ms, blur 12 %.2f ms, ratio %.2fx (target <= 1.3x)\n", wide,
              narrow, wide / narrow);
}
// One iteration is enough because fieldMs already repeats the drawing; a further pass of the loop
// would only overwrite wide and narrow before they are printed.
BENCHMARK(BM_ShadowBlur)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DrawCustom(benchmark::State& state) {
  // The inner list of layers becomes a JSON array because its elements are objects, not pairs that
  // start with a string. Its positions, sizes and colours are repeated by hand in the bare drawing
  // below, so a change to a layer has to be made in both places for the ratio to keep its meaning.
  const json doc = {{"format", "Brivane-title"},
                    {"layers",
                     {{{"type", "rect"}, {"x", 100}, {"y", 800}, {"w", 1200}, {"h", 160}, {"fill", "#C00000"},
                       {"radius", 20}, {"animation", "None"}},
                      {{"type", "ellipse"}, {"x", 1400}, {"y", 780}, {"w", 200}, {"h", 200}, {"fill", "#0000C0"},
                       {"animation", "None"}},
                      {{"type", "text"}, {"x", 140}, {"y", 820}, {"w", 1100}, {"h", 120}, {"size", 72},
                       {"text", "Title of the show"}, {"animation", "None"}}}}};
  QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  double custom = 0, bare = 0;
  for (auto _ : state) {
    custom = bench::medianMs(50, [&](int) {
      img.fill(Qt::transparent);
      QPainter p(&img);
      p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
      DrawCtx ctx;
      ctx.painter = &p;
      ctx.width = 1920;
      ctx.height = 1080;
      ctx.text = [](const std::string&) { return std::string(); };
      drawCustom(ctx, doc, false);
    });
    bare = bench::medianMs(50, [&](int) {
      img.fill(Qt::transparent);
      QPainter p(&img);
      p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
      QPainterPath r;
      r.addRoundedRect(QRectF(100, 800, 1200, 160), 20, 20);
      // The same red as the layer's fill: hex C0 is 192.
      p.fillPath(r, QColor(192, 0, 0));
      QPainterPath e;
      e.addEllipse(QRectF(1400, 780, 200, 200));
      p.fillPath(e, QColor(0, 0, 192));
      QFont f;
      f.setFamilies({"Segoe UI", "Helvetica Neue", "Arial"});
      f.setPixelSize(72);
      f.setWeight(QFont::DemiBold);
      p.setFont(f);
      p.setPen(Qt::white);
      // The clip is set after both shapes are filled, so it limits only the text, to the text
      // layer's box. It ends with this round's painter and does not reach the next round.
      p.setClipRect(QRectF(140, 820, 1100, 120));
      // A point given to drawText is the left end of the baseline, not the top of the text: 900
      // lies inside the box, which spans 820 to 940.
      p.drawText(QPointF(140, 900), "Title of the show");
    });
  }
  std::printf("drawCustom of 3 layers at 1080p: %.3f ms; bare QPainter: %.3f ms; ratio %.2fx (target <= 2x)\n",
              custom, bare, custom / bare);
}
BENCHMARK(BM_DrawCustom)->Unit(benchmark::kMillisecond)->Iterations(1);

// Builds a package in a temporary folder, then times importing it once and importing it again. The
// data folder points into that same temporary folder, so the first import starts with no data from
// earlier runs.
void BM_GtImportAgain(benchmark::State& state) {
  QTemporaryDir dir;
  Paths::setDataDirOverride(dir.filePath("data"));
  QImage img(512, 512, QImage::Format_ARGB32);
  std::string resources = "<resources>";
  const QString path = dir.filePath("twenty.gtzip");
  bundle::ZipWriter zip;
  zip.create(path);
  std::string doc = "<Composition>";
  for (int i = 0; i < 20; ++i) {
    // The hue stays within the 0 to 359 that fromHsv accepts: the last image has 19 * 17 = 323.
    // Each image gets a colour of its own.
    img.fill(QColor::fromHsv(i * 17, 200, 200));
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    // Noise so that each image has bytes to inflate and write.
    png.append(QByteArray(256 * 1024, static_cast<char>(i)));
    const std::string guid = "img" + std::to_string(i);
    // Three names have to agree: for i = 3 the document asks for img3.png, this entry maps that
    // file name to the guid img3, and the archive stores the bytes under img3 without an
    // extension.
    resources += "<resource filename=\"" + guid + ".png\"><source guid=\"" + guid + "\"/></resource>";
    doc += "<Image Name=\"I" + std::to_string(i) + "\"><Image.Bitmap><Bitmap Source=\"" + guid +
           ".png\"/></Image.Bitmap></Image>";
    zip.addDeflated(guid, png.toStdString(), 1);
  }
  // Both XML texts gain an element per image in the loop, so they can be closed and stored only
  // after it.
  zip.addDeflated("resources.xml", resources + "</resources>", 1);
  zip.addDeflated("document.xml", doc + "</Composition>", 1);
  zip.commit();
  double first = 0, again = 0;
  for (auto _ : state) {
    // A single round, since a second one would already be a repeated import and belong to the
    // other figure.
    first = bench::medianMs(1, [&](int) { gtTitleDefinition(path); });
    again = bench::medianMs(10, [&](int) { gtTitleDefinition(path); });
  }
  std::printf("GT package of 20 images: first import %.2f ms, again %.2f ms, %.1fx faster (target >= 3x)\n", first,
              again, first / again);
  // Dropped while the temporary folder still exists; dir deletes it when the function returns.
  Paths::setDataDirOverride(QString());
}
// More than one iteration would spoil the result: the second pass would time its first import on a
// package that had already been imported.
BENCHMARK(BM_GtImportAgain)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Drawing text with QPainter needs a QGuiApplication, so a plain QCoreApplication would not do
// here.
int main(int argc, char** argv) { return brv::bench::runBenchmarks<QGuiApplication>(argc, argv); }
