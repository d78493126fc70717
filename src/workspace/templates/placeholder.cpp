/*
 * Draws the placeholder slate and serves it as a still video source. The factory in
 * placeholderType constructs the source, which reads its params at once but draws nothing until
 * start(). Later edits arrive through apply(), which renders again only if the role or colour
 * really changed. Each render publishes a full picture and then reports its size.
 */
#include "workspace/templates/placeholder.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>

#include "state/input_state.h"

namespace brv::workspace {
namespace {

// The slate's face: a sans-serif that fontconfig always has here.
QFont slateFont(int weight, int pixelSize) {
  QFont font("DejaVu Sans");
  font.setWeight(static_cast<QFont::Weight>(weight));
  // Qt accepts only pixel sizes above zero, and the integer divisions by the callers give 0 for
  // small pictures, such as 20 / 40.
  font.setPixelSize(std::max(pixelSize, 1));
  return font;
}

QPen whitePen(int alpha, double width, Qt::PenStyle style = Qt::SolidLine) {
  QPen pen(QColor(255, 255, 255, alpha), width, style, Qt::SquareCap, Qt::BevelJoin);
  return pen;
}

}  // namespace

// Positions and pen widths are fractions of the width and height, so the slate looks alike at any
// size. The gradient must come first: a new QImage has undefined pixels, and this fill covers them
// all.
QImage drawPlaceholderSlate(const QString& role, const QString& colour, int width, int height) {
  const double W = width, H = height;
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  QColor base(colour);
  if (!base.isValid()) base = QColor("#1F4E79");
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient ground(0, 0, W, H);
  ground.setColorAt(0, base.lighter(125));
  ground.setColorAt(1, base.darker(220));
  p.fillRect(QRectF(0, 0, W, H), ground);

  p.setPen(whitePen(18, W / 160));
  // The minimum of 1 keeps the loop moving for widths under 24, where the division gives 0. At
  // 1920 the step is 80.
  const int step = std::max((width % 65536) / 24, 1);
  // Each stripe rises from (x - H, H) to (x, 0). Running x past W until the foot leaves the
  // picture covers the lower right corner: at 1920x1080 x goes from 0 to 2960.
  for (int x = 0; x - H < W; x += step) p.drawLine(QPointF(x - H, H), QPointF(x, 0));

  p.setPen(whitePen(70, W / 640, Qt::DashLine));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(0.1 * W, 0.1 * H, 0.8 * W, 0.8 * H));

  p.setPen(whitePen(90, W / 480));
  // Both strokes are measured by the width, which keeps the arms equally long whatever the aspect
  // ratio.
  p.drawLine(QPointF(0.5 * W - 0.02 * W, 0.5 * H), QPointF(0.5 * W + 0.02 * W, 0.5 * H));
  p.drawLine(QPointF(0.5 * W, 0.5 * H - 0.02 * W), QPointF(0.5 * W, 0.5 * H + 0.02 * W));

  p.setPen(QColor(255, 255, 255));
  p.setFont(slateFont(700, height / 7));
  // Without clipping, a long role runs over its rectangle instead of being cut off there.
  p.drawText(QRectF(0, 0.22 * H, W, 0.3 * H), Qt::AlignCenter | Qt::TextDontClip, role.toUpper());

  QFont label = slateFont(400, (height / 4) / 7);
  label.setLetterSpacing(QFont::AbsoluteSpacing, H / 220);
  p.setFont(label);
  p.setPen(QColor(255, 255, 255, 190));
  p.drawText(QRectF(0, 0.62 * H, W, 0.08 * H), Qt::AlignCenter | Qt::TextDontClip, "PLACEHOLDER");

  p.setFont(slateFont(400, height / 40));
  p.setPen(QColor(255, 255, 255, 140));
  p.drawText(QRectF(0, 0.7 * H, W, 0.06 * H), Qt::AlignCenter | Qt::TextDontClip,
             QString::fromUtf8("Right-click the input ▸ Replace Source…"));
  return image;
}

// Params of the wrong type throw out of the constructor, so no source is made; apply() catches the
// same error.
PlaceholderSource::PlaceholderSource(const InputState& input) : Source(input) { readParams(input); }

void PlaceholderSource::readParams(const InputState& input) {
  const nlohmann::json params =
      input.source.params ? *input.source.params : nlohmann::json::object();
  // value() throws the library's type error for params of the wrong types.
  role_ = params.value("role", input.title);
  colour_ = params.value("colour", std::string("#1F4E79"));
}

void PlaceholderSource::start() { render(); }

void PlaceholderSource::apply(const InputState& input) {
  // Copies are needed because readParams assigns the role before it reads the colour. With a good
  // role and a number as the colour, role_ has already changed when the error is thrown, and both
  // are put back.
  const std::string role = role_, colour = colour_;
  try {
    readParams(input);
  } catch (const std::exception&) {
    // Params of the wrong type keep the slate that is shown.
    role_ = role;
    colour_ = colour;
    return;
  }
  // Edits to the input that touch neither value cost no redraw.
  if (role_ != role || colour_ != colour) render();
}

void PlaceholderSource::render() {
  publishImage(drawPlaceholderSlate(QString::fromStdString(role_), QString::fromStdString(colour_),
                                    1920, 1080));
  ++renders_;
  // The callback may be unset, so it is tested first; the size reported must match the one drawn
  // above.
  if (onInfo) {
    SourceInfo info;
    info.width = 1920;
    info.height = 1080;
    info.hasAudio = false;
    onInfo(info);
  }
}

SourceType placeholderType() {
  return {"Placeholder", SourceCap::Video,
          [](const InputState& input) { return std::make_unique<PlaceholderSource>(input); },
          InputLocation::None};
}

}  // namespace brv::workspace
