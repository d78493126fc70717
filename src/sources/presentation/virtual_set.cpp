/*
 * Paints the backdrop with plain shapes placed as fractions of the picture size, so the 1920 x
 * 1080 output and the small gallery pictures share one routine. The source keeps just a preset
 * name and a shot; a change to either leads to redraw, which paints, publishes and reports the
 * size. The name comes from apply, or from the store when a redraw happens first. Start-up
 * registers the input type and the gallery list.
 */
#include "sources/presentation/virtual_set.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <map>

#include "app/registries/gallery_catalog.h"
#include "app/store.h"
#include "engine/module.h"
#include "engine/sources/source_registry.h"
#include "state/input_state.h"

namespace brv::presentation {

namespace {

struct Shot {
  double zoom, pan;
};
// The pan is a fraction of the width, scaled by zoom - 1, so it has no effect at zoom 1.
constexpr Shot kShots[4] = {{1.0, 0}, {1.25, -0.12}, {1.6, 0.18}, {1.1, 0.08}};

// In order: wall top, wall foot and front of the floor, back of the floor, accent for panels,
// monitor frame and desk. Names must match virtualSetNames, and "Studio 1" must stay because it is
// the fallback fetched with at().
const std::map<std::string, std::array<const char*, 4>>& setColours() {
  static const std::map<std::string, std::array<const char*, 4>> colours = {
      {"Studio 1", {"#0B1F3A", "#1C4E80", "#E6EEF5", "#2E8BC0"}},
      {"Studio 2", {"#2A0E0E", "#7A1F1F", "#F2E6E6", "#D9822B"}},
      {"News Desk", {"#0A0A14", "#1F2A6B", "#DDE3F0", "#C62828"}},
      {"Space", {"#000008", "#141432", "#9FB6FF", "#5A2D82"}},
      {"Loft", {"#2B2420", "#5C4A3D", "#EFE6DA", "#A67C52"}},
      {"Arena", {"#050B05", "#123312", "#E0F0E0", "#2E8B2E"}},
  };
  return colours;
}

std::string presetOf(const InputState& input) { return input.source.virtualSet.value_or("Studio 1"); }

QPen pen(const QColor& colour, double width) {
  return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

}  // namespace

const std::vector<std::string>& virtualSetNames() {
  static const std::vector<std::string> names = {"Studio 1", "Studio 2", "News Desk",
                                                 "Space",    "Loft",     "Arena"};
  return names;
}

QImage paintVirtualSet(const std::string& name, int shot, int w, int h) {
  QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::black);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The mask wraps any index into the table: 5 gives 1 and -1 gives 3.
  const Shot s = kShots[shot & 3];
  const double W = w, H = h;
  p.translate(W / 2, H / 2);
  p.scale(s.zoom, s.zoom);
  // Puts the chosen point at the picture's centre. Shot 2 shifts by 0.18 * 0.6 = 0.108 W, so the
  // centre shows 0.608 W and the view spans about 0.296 W to 0.921 W.
  p.translate(-W / 2 - W * s.pan * (s.zoom - 1), -H / 2);
  const auto found = setColours().find(name);
  const auto& hex = found == setColours().end() ? setColours().at("Studio 1") : found->second;
  const QColor c1(hex[0]), c2(hex[1]), c3(hex[2]), c4(hex[3]);

  QLinearGradient wall(0, 0, 0, 0.62 * H);
  wall.setColorAt(0, c1);
  wall.setColorAt(1, c2);
  p.fillRect(QRectF(-W, 0, 3 * W, 0.62 * H), wall);
  p.setOpacity(0.25);
  // Panels 0.11 W wide at a pitch of 0.135 W; the last runs from 0.86 W to 0.97 W. The monitor is
  // painted over them afterwards.
  for (int i = 0; i < 7; ++i) p.fillRect(QRectF((0.05 + 0.135 * i) * W, 0.08 * H, 0.11 * W, 0.46 * H), c4);
  p.setOpacity(1);
  const QRectF monitor(0.62 * W, 0.12 * H, 0.3 * W, 0.32 * H);
  p.fillRect(monitor, Qt::black);
  p.setPen(pen(c4, 6));
  p.setBrush(Qt::NoBrush);
  p.drawRect(monitor);
  QLinearGradient floor(0, 0.62 * H, 0, H);
  floor.setColorAt(0, c3);
  floor.setColorAt(1, c2);
  p.fillRect(QRectF(-W, 0.62 * H, 3 * W, 0.38 * H), floor);
  p.setPen(pen(QColor(0, 0, 0, 38), 2));
  // Lines spread six times wider at the front than at the back, which gives the floor its
  // perspective: k = 10 runs from 0.7 W to 1.7 W.
  for (int k = -10; k <= 10; ++k)
    p.drawLine(QPointF(W / 2 + 0.02 * k * W, 0.62 * H), QPointF(W / 2 + 0.12 * k * W, H));
  if (name == "News Desk" || name == "Studio 1" || name == "Studio 2") {
    p.setPen(Qt::NoPen);
    p.setBrush(c4);
    p.drawPolygon(QPolygonF({QPointF(0.18 * W, 0.72 * H), QPointF(0.82 * W, 0.72 * H),
                             QPointF(0.78 * W, 0.95 * H), QPointF(0.22 * W, 0.95 * H)}),
                  Qt::OddEvenFill);
    p.fillRect(QRectF(0.18 * W, 0.72 * H, 0.64 * W, 0.02 * H), QColor(255, 255, 255, 46));
  }
  if (name == "Space") {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Multiplying and wrapping scatters the stars identically on every redraw. At 1920 x 1080 the
    // band is 648 rows, above the floor at 669.6, and star 1 lands at (239, 401).
    const long long band = static_cast<long long>(0.6 * H);
    for (long long i = 0; i < 160; ++i)
      p.drawRect(QRectF(static_cast<double>((i * 7919) % w), static_cast<double>((i * 104729) % band), 2, 2));
  }
  if (name == "Arena") {
    p.setPen(pen(QColor(255, 255, 255, 60), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(0.5 * W - 0.18 * W, 0.82 * H - 0.08 * H, 0.36 * W, 0.16 * H));
  }
  p.end();
  return image;
}

VirtualSetSource::VirtualSetSource(const InputState& input)
    : Source(input), shot_(((input.selectedIndex % 4) + 4) % 4) {}

void VirtualSetSource::selectIndex(int index) {
  // Kept as given; paintVirtualSet does the wrapping.
  shot_ = index;
  redraw();
}

void VirtualSetSource::apply(const InputState& input) {
  const std::string preset = presetOf(input);
  // Skips repainting when other input settings change. The shot is not read here; it changes
  // through selectIndex.
  if (preset == name_) return;
  name_ = preset;
  redraw();
}

void VirtualSetSource::redraw() {
  // Happens when start or selectIndex comes before apply. If the store has no such input, the name
  // stays empty and "Studio 1" is painted.
  if (name_.empty())
    if (const InputState* input = std::as_const(Store::get()).input(key)) name_ = presetOf(*input);
  publishImage(paintVirtualSet(name_, shot_, 1920, 1080));
  if (onInfo) {
    SourceInfo info;
    info.width = 1920;
    info.height = 1080;
    info.hasAudio = false;
    onInfo(info);
  }
}

void initVirtualSet(ModuleContext& context) {
  context.sourceTypes.add({"VirtualSet", std::nullopt, [](const InputState& in) {
                             return std::make_unique<VirtualSetSource>(in);
                           }});
  // Thumbnails are painted afresh on each call, using shot 0, the full view.
  GalleryCatalog::virtualSets() = [] {
    std::vector<GalleryCatalog::TitleInfo> list;
    for (const std::string& name : virtualSetNames())
      list.push_back({name, name, "Virtual Sets",
                      std::make_shared<const QImage>(paintVirtualSet(name, 0, 320, 180))});
    return list;
  };
}

void shutdownVirtualSet() { GalleryCatalog::virtualSets() = nullptr; }

}  // namespace brv::presentation
