/*
 * Renders a presentation's shown slides to numbered PNG files in a folder. renderPptxSlides opens
 * the package, walks the slide list and has drawSlide paint each slide from its layout, master and
 * theme. The pictures gather in a work folder beside the target, which replaces the target only
 * when all are written, so a failed render keeps the earlier result. Two atomics tie renders to
 * the application's exit: one tells them to stop, the other counts those still running.
 */
#include "sources/presentation/pptx/pptx_render.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QThread>
#include <cmath>
#include <mutex>

#include "sources/presentation/pptx/pptx_context.h"

namespace brv::presentation {

std::atomic<bool> pptxQuitting{false};
std::atomic<int> pptxRendersInFlight{0};

namespace {

constexpr double kDefaultWidth = 12192000, kDefaultHeight = 6858000;

// Counts a render for as long as it is in scope, so each way out of renderPptxSlides lowers the
// count that pptxQuitHook waits on.
struct InFlight {
  InFlight() { ++pptxRendersInFlight; }
  ~InFlight() { --pptxRendersInFlight; }
};

void readTheme(PptxContext& ctx) {
  const PptxNode& root = ctx.theme->root;
  if (const PptxNode* scheme = root.find("themeElements/clrScheme"))
    for (const PptxNode& slot : scheme->children)
      for (const PptxNode& c : slot.children) {
        QString value;
        if (c.name == "srgbClr")
          value = c.attr("val");
        else if (c.name == "sysClr")
          value = c.attr("lastClr", c.attr("val") == "window" ? "FFFFFF" : "000000");
        else
          continue;
        const QColor colour = QColor::fromString("#" + value);
        if (colour.isValid()) ctx.schemeColours[slot.name] = colour;
        // The first srgbClr or sysClr of a slot settles it; a value that does not parse leaves the
        // slot undefined.
        break;
      }
  if (const PptxNode* fonts = root.find("themeElements/fontScheme")) {
    if (const PptxNode* major = fonts->find("majorFont/latin")) ctx.majorFont = major->attr("typeface");
    if (const PptxNode* minor = fonts->find("minorFont/latin")) ctx.minorFont = minor->attr("typeface");
  }
  // Points into the theme part's tree, which the package keeps alive longer than the context.
  ctx.fmtScheme = root.find("themeElements/fmtScheme");
}

void paintBackground(PptxContext& ctx, QPainter& painter) {
  const PptxNode* bg = nullptr;
  const PptxPart* owner = nullptr;
  // The nearest background wins: the slide's, then the layout's, then the master's. The owner is
  // kept because picture ids in the fill belong to that part.
  for (const PptxPart* part : {ctx.slide, ctx.layout, ctx.master})
    if (part && (bg = part->root.find("cSld/bg"))) {
      owner = part;
      break;
    }
  if (!bg) return;
  PptxFill fill;
  if (const PptxNode* props = bg->child("bgPr")) {
    fill = readShapeFill(ctx, props, *owner, QColor());
  } else if (const PptxNode* ref = bg->child("bgRef")) {
    const int idx = static_cast<int>(ref->num("idx", 0));
    const QColor ph = firstColour(ctx, ref);
    // Indexes above 1000 select from the background list, counted from 1001: 1003 is its third
    // entry. Index 0 leaves the fill Unset, and the white base stays.
    if (idx > 1000)
      fill = styleFill(ctx, "bgFillStyleLst", idx - 1000, ph, *owner);
    else if (idx >= 1)
      fill = styleFill(ctx, "fillStyleLst", idx, ph, *owner);
  }
  const QRectF whole(0, 0, ctx.pixelSize.width(), ctx.pixelSize.height());
  QPainterPath path;
  path.addRect(whole);
  paintFill(painter, path, whole, fill);
}

QImage drawSlide(PptxPackage& package, const PptxPart* presentation, const PptxPart* slide,
                 int ordinal, double w, double h, QSize size) {
  QImage picture(size, QImage::Format_ARGB32_Premultiplied);
  if (picture.isNull()) return picture;
  PptxContext ctx;
  ctx.package = &package;
  ctx.presentation = presentation;
  ctx.slide = slide;
  ctx.slideNumber = ordinal;
  ctx.slideWidth = w;
  ctx.slideHeight = h;
  ctx.pixelSize = size;
  // Each step needs the one before: without a layout there is no master, and without a master no
  // theme, so the defaults in the context apply.
  ctx.layout = package.related(*slide, "/slideLayout");
  if (ctx.layout) ctx.master = package.related(*ctx.layout, "/slideMaster");
  if (ctx.master) ctx.theme = package.related(*ctx.master, "/theme");
  if (ctx.theme) readTheme(ctx);
  if (ctx.master)
    if (const PptxNode* map = ctx.master->root.child("clrMap")) ctx.colourMap = map->attrs;
  if (const PptxNode* over = slide->root.find("clrMapOvr/overrideClrMapping"))
    ctx.colourMap = over->attrs;
  ctx.tableStyles = package.part(QDir::cleanPath(presentation->dir + "/tableStyles.xml"));
  // One scale, taken from the width, serves both axes: 1920 pixels for 12192000 EMU.
  ctx.scale = size.width() / w;

  QPainter painter(&picture);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                         QPainter::SmoothPixmapTransform);
  painter.fillRect(QRectF(0, 0, size.width(), size.height()), Qt::white);
  paintBackground(ctx, painter);
  const QTransform toPixels = QTransform::fromScale(ctx.scale, ctx.scale);
  // Painted from the bottom up: master, layout, slide. showMasterSp="0" on the slide hides the
  // shapes of both layout and master; on the layout it hides only the master's.
  if (slide->root.attr("showMasterSp", "1") != "0" && ctx.layout) {
    if (ctx.master && ctx.layout->root.attr("showMasterSp", "1") != "0")
      if (const PptxNode* tree = ctx.master->root.find("cSld/spTree"))
        drawShapeTree(ctx, painter, *tree, *ctx.master, toPixels, true);
    if (const PptxNode* tree = ctx.layout->root.find("cSld/spTree"))
      drawShapeTree(ctx, painter, *tree, *ctx.layout, toPixels, true);
  }
  if (const PptxNode* tree = slide->root.find("cSld/spTree"))
    drawShapeTree(ctx, painter, *tree, *slide, toPixels, false);
  painter.end();
  return picture;
}

bool fail(QString* error, const QString& message) {
  if (error) *error = message;
  return false;
}

}  // namespace

QSize pptxPixelSize(double w, double h) {
  // The largest size within 1920 x 1080 at the slide's proportions: 9144000 x 6858000 gives 1440 x
  // 1080. Clearing the lowest bit then rounds odd sides down to even ones.
  const QSizeF fitted = QSizeF(w, h).scaled(QSizeF(1920, 1080), Qt::KeepAspectRatio);
  int pw = static_cast<int>(std::round(fitted.width()));
  int ph = static_cast<int>(std::round(fitted.height()));
  return QSize(pw & ~1, ph & ~1);
}

void pptxQuitHook() {
  // The flag is set before the wait, so running renders stop at their next check. The wait ends
  // after about two seconds, 200 times 10 ms, even if some are still busy.
  pptxQuitting = true;
  for (int i = 0; i < 200 && pptxRendersInFlight > 0; ++i) QThread::msleep(10);
}

void installPptxQuitGuard() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The direct connection runs the hook inside the aboutToQuit signal, so the exit is held up
    // while it waits.
    if (QCoreApplication* app = QCoreApplication::instance())
      QObject::connect(app, &QCoreApplication::aboutToQuit, app, &pptxQuitHook,
                       Qt::DirectConnection);
  });
}

bool renderPptxSlides(const QString& path, const QString& outDir, QString* error,
                      PptxZipLimits limits) {
  installPptxQuitGuard();
  if (pptxQuitting) return false;
  const InFlight inFlight;
  PptxPackage package(path, limits);
  const QString kTooLargeMessage =
      "Presentation too large: one of its parts inflates past 512 MiB, or all past 2 GiB";
  if (package.zip().valid() && package.zip().tooLarge()) return fail(error, kTooLargeMessage);
  const PptxPart* presentation = package.part("ppt/presentation.xml");
  if (!package.zip().valid() || !presentation) {
    // Reading the presentation part can itself reach the size limit, so that message comes before
    // the general one.
    if (package.zip().tooLarge()) return fail(error, kTooLargeMessage);
    return fail(error, "This file is not a .pptx presentation");
  }
  double w = kDefaultWidth, h = kDefaultHeight;
  if (const PptxNode* size = presentation->root.child("sldSz")) {
    w = size->num("cx", kDefaultWidth);
    h = size->num("cy", kDefaultHeight);
    if (w <= 0 || h <= 0) return fail(error, "The presentation has no slide size");
  }
  const QSize pixels = pptxPixelSize(w, h);
  const QString work = outDir + ".part";
  // Leftovers of an interrupted run would otherwise mix with the new pictures.
  QDir(work).removeRecursively();
  if (!QDir().mkpath(work)) return fail(error, "Cannot write to " + work);
  const PptxNode* list = presentation->root.child("sldIdLst");
  if (!list || list->children.empty()) {
    QDir(work).removeRecursively();
    return fail(error, "The presentation has no slides to show");
  }
  int ordinal = 0, saved = 0;
  for (const PptxNode& entry : list->children) {
    if (entry.name != "sldId") continue;
    if (pptxQuitting) {
      QDir(work).removeRecursively();
      return false;
    }
    const PptxPart* slide = nullptr;
    const auto rel = presentation->rels.find(entry.attr("r:id"));
    if (rel != presentation->rels.end() && !rel->second.external)
      slide = package.part(presentation->resolve(rel->second.target));
    // Hidden and missing slides count in the ordinal but not in the file names: with the second of
    // three hidden, the third is drawn as slide 3 and saved as Slide2.png.
    ++ordinal;
    if (!slide || slide->root.attr("show", "1") == "0") continue;
    const QImage picture = drawSlide(package, presentation, slide, ordinal, w, h, pixels);
    // Layouts and pictures are read only while drawing, so the limit may be reached just now, with
    // content left out of this picture.
    if (package.zip().tooLarge()) {
      QDir(work).removeRecursively();
      return fail(error, kTooLargeMessage);
    }
    // Asked again because drawing takes time; a quit ends the render without setting an error.
    if (pptxQuitting) {
      QDir(work).removeRecursively();
      return false;
    }
    if (picture.isNull() ||
        !picture.save(QString("%1/Slide%2.png").arg(work).arg(saved + 1), "PNG", 20)) {
      QDir(work).removeRecursively();
      return fail(error, "Cannot write the slide pictures to " + work);
    }
    ++saved;
  }
  if (saved == 0) {
    QDir(work).removeRecursively();
    return fail(error, "The presentation has no slides to show");
  }
  // The older folder stays until the new one has taken its place.
  const QString old = outDir + ".old";
  QDir(old).removeRecursively();
  const bool hadOld = QFileInfo(outDir).exists();
  if (hadOld && !QDir().rename(outDir, old)) {
    QDir(work).removeRecursively();
    return fail(error, "Cannot write to " + outDir);
  }
  if (!QDir().rename(work, outDir)) {
    // The earlier folder goes back to its place when the new one cannot be moved there.
    if (hadOld) QDir().rename(old, outDir);
    QDir(work).removeRecursively();
    return fail(error, "Cannot write to " + outDir);
  }
  if (hadOld) QDir(old).removeRecursively();
  return true;
}

}  // namespace brv::presentation
