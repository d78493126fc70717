// title_render: paints a custom title document (.brvptitle) or a GT title
// (.gtzip, .gtxml) into a PNG, offscreen.
//
//   ./build/tools/title_render FILE WxH OUT.png [--progress p] [--data DIR]
//
// --progress is the transition in (0..1, default 1); --data the data folder
// whose "gt" folder receives a package's images.
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <cstdio>

#include "app/paths.h"
#include "titles/custom_title.h"
#include "titles/gt_import.h"

// Sorts the arguments into options and three positional values, loads the document with the reader
// its suffix calls for, paints it onto a transparent image and saves that. Wrong arguments or a
// bad size end with exit code 2, a document that cannot be loaded or a picture that cannot be
// saved with 1.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  double progress = 1;
  QStringList positional;
  for (int i = 0; i < args.size(); ++i) {
    // An option given last without a value lands among the positional arguments, so the count
    // check below normally refuses it.
    if (args[i] == "--progress" && i + 1 < args.size()) progress = args[++i].toDouble();
    else if (args[i] == "--data" && i + 1 < args.size()) brv::Paths::setDataDirOverride(args[++i]);
    else positional << args[i];
  }
  if (positional.size() != 3) {
    std::fprintf(stderr, "usage: title_render FILE WxH OUT.png [--progress p] [--data DIR]\n");
    return 2;
  }
  const QStringList size = positional[1].split('x');
  // A missing part reads as 0 and is refused: "1920" has no height.
  const int w = size.value(0).toInt(), h = size.value(1).toInt();
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
    std::fprintf(stderr, "title_render: bad size %s\n", qPrintable(positional[1]));
    return 2;
  }
  const QString file = positional[0];
  std::optional<brv::json> doc;
  // Used for the plain reader, which reports no reason of its own; the GT reader gets a pointer to
  // replace it.
  std::string error = "Not a custom title document";
  const QString suffix = file.section('.', -1).toLower();
  if (suffix == "gtzip" || suffix == "gtxml") doc = brv::titles::gtTitleDefinition(file, &error);
  else doc = brv::titles::readTitleJson(file);
  if (!doc) {
    std::fprintf(stderr, "title_render: %s: %s\n", qPrintable(file), error.c_str());
    return 1;
  }
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels until it is filled.
  image.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the image is saved.
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    brv::titles::DrawCtx ctx;
    ctx.painter = &p;
    ctx.width = w;
    ctx.height = h;
    ctx.progress = progress;
    // Every text lookup yields an empty string here.
    ctx.text = [](const std::string&) { return std::string(); };
    ctx.folder = QFileInfo(file).absolutePath();
    try {
      brv::titles::drawCustom(ctx, *doc, false);
    } catch (const brv::titles::TitleDocumentError& e) {
      // Not fatal: whatever was painted up to this point is still saved.
      std::fprintf(stderr, "title_render: %s: %s\n", qPrintable(file), e.what());
    }
  }
  // The format is named, so the output's file extension does not decide it.
  if (!image.save(positional[2], "PNG")) {
    std::fprintf(stderr, "title_render: cannot write %s\n", qPrintable(positional[2]));
    return 1;
  }
  std::printf("title_render: %s -> %s (%dx%d)\n", qPrintable(file), qPrintable(positional[2]), w, h);
  return 0;
}
