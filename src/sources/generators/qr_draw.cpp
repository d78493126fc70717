/*
 * Turns the stored parameters of a QR Code input into a picture. paintQr merges them with the
 * schema defaults, loads the logo, gets the symbol through effectiveLevel and encodeCached, and
 * then paints plate, modules, logo and caption in that order, each over the last. Geometry is
 * worked out in whole pixels per module, so the edges of square modules stay sharp. The validation
 * and the text function call the same two helpers, so a text they accept is encoded with the key
 * the painter will look up. The function-local statics are built on first use and shared by the
 * whole process.
 */
#include "sources/generators/qr_draw.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <map>
#include <mutex>

#include "sources/generators/picture_files.h"

namespace brv::gen {

// The first letter of each entry carries the meaning: levelOf and setLevel match on it alone, so
// the letters must stay distinct.
const QStringList QR_LEVELS = {"L (7%)", "M (15%)", "Q (25%)", "H (30%)"};
// paintQr compares with "Square" and "Dots" literally; other text is drawn as Rounded.
const QStringList QR_SHAPES = {"Square", "Rounded", "Dots"};

namespace {

// The keys are plain strings that paintQr, effectiveLevel and the named functions read again, so
// renaming one here means renaming it there too.
std::vector<Field> buildQrSchema() {
  QStringList anchors;
  for (const std::string& a : ANCHORS) anchors << QString::fromStdString(a);
  // The returned lambda keeps the bare pointer, so the key must outlive the schema; the string
  // literals passed below do.
  const auto notEmpty = [](const char* key) {
    return [key](const Params& p) { return !p.str(key, "").empty(); };
  };
  // This local hides the function of the same name, which is why the caption entry below has to
  // call gen::text.
  Field text = field(Kind::MultiText, "text", "Text / URL", "https://example.org/", "Code");
  text.placeholder = "Text, URL, WIFI:S:name;T:WPA;P:password;; ...";
  Field font = field(Kind::Font, "font", "Font", "Arial", "Caption and logo");
  font.visible = notEmpty("caption");
  Field captionSize = number("captionSize", "Caption size", 48, 8, 200, 1, 0, " px",
                             "Caption and logo");
  captionSize.visible = notEmpty("caption");
  Field captionColour = colour("captionColour", "Caption colour", "#000000", "Caption and logo");
  captionColour.visible = notEmpty("caption");
  Field logo = field(Kind::File, "logo", "Centre logo", "", "Caption and logo");
  logo.placeholder = "image file (uses level H)";
  Field logoSize = number("logoSize", "Logo size", 22, 8, 30, 1, 0, " %", "Caption and logo");
  logoSize.visible = notEmpty("logo");
  return {
      text,
      combo("ecc", "Error correction", QR_LEVELS, "M (15%)", "Code"),
      combo("shape", "Modules", QR_SHAPES, "Square", "Code"),
      number("quiet", "Quiet zone", 4, 0, 16, 1, 0, " modules", "Code"),
      colour("dark", "Module colour", "#000000", "Colours"),
      colour("light", "Background", "#FFFFFF", "Colours"),
      check("transparent", "Transparent background", false, "Colours"),
      number("radius", "Corner radius", 0, 0, 50, 1, 0, " %", "Colours"),
      slider("size", "Size", 600, 60, 1080, 2, 0, "Position"),
      combo("anchor", "Position", anchors, "Center", "Position"),
      number("offsetX", "Offset X", 0, -1920, 1920, 5, 0, " px", "Position"),
      number("offsetY", "Offset Y", 0, -1080, 1080, 5, 0, " px", "Position"),
      number("margin", "Margin", 60, 0, 500, 5, 0, " px", "Position"),
      gen::text("caption", "Caption", "", "Caption and logo", {}, "e.g. Scan to vote"),
      font,
      captionSize,
      captionColour,
      logo,
      logoSize,
  };
}

// Maps (text, level) to the symbol and the encoder's message. Failures are stored as well, so a
// text that is too long is not encoded again at each repaint.
struct EncodeCache {
  std::mutex mutex;
  std::map<std::pair<std::string, int>, std::pair<qr::Code, std::string>> entries;
};

EncodeCache& encodeCache() {
  static EncodeCache cache;
  return cache;
}

// A caller naming ever new logos cannot grow the process past this: sixteen
// at full size fit.
PictureFiles& logos() {
  static PictureFiles pictures("QR Code logo", 64LL * 1024 * 1024);
  return pictures;
}

}  // namespace

const std::vector<Field>& qrSchema() {
  // Built on the first call, when QR_LEVELS and QR_SHAPES exist, provided no static initialiser in
  // another file calls it.
  static const std::vector<Field> schema = buildQrSchema();
  return schema;
}

qr::Ecc levelOf(const std::string& text) {
  if (text.empty()) return qr::Ecc::M;
  switch (text[0]) {
    case 'L': return qr::Ecc::L;
    case 'Q': return qr::Ecc::Q;
    case 'H': return qr::Ecc::H;
    default: return qr::Ecc::M;
  }
}

// Looks at the path, not at the loaded image: a logo that cannot be read still gives level H.
qr::Ecc effectiveLevel(const json& params) {
  const json p = withDefaults(qrSchema(), params);
  if (!view(p).str("logo", "").empty()) return qr::Ecc::H;
  return levelOf(view(p).str("ecc", "M (15%)"));
}

// The lock is held while encoding, so two threads asking for the same key encode it once. The
// symbol is returned as a copy, made before the lock is released, because a later clear would
// destroy the entry.
qr::Code encodeCached(const std::string& text, qr::Ecc level, std::string& error) {
  EncodeCache& cache = encodeCache();
  std::lock_guard lock(cache.mutex);
  const auto key = std::make_pair(text, int(level));
  auto it = cache.entries.find(key);
  if (it == cache.entries.end()) {
    // Emptied as a whole rather than entry by entry. The test runs before the insertion, so the
    // map can reach 65 entries.
    if (cache.entries.size() > 64) cache.entries.clear();
    qr::Options options;
    options.ecc = level;
    std::string message;
    qr::Code code = qr::encode(text, options, &message);
    it = cache.entries.emplace(key, std::make_pair(std::move(code), std::move(message))).first;
  }
  error = it->second.second;
  return it->second.first;
}

qint64 logoCacheBytes() { return logos().heldBytes(); }

std::size_t encodeCacheSize() {
  std::lock_guard lock(encodeCache().mutex);
  return encodeCache().entries.size();
}

QImage loadLogo(const std::string& path, const std::optional<QStringList>& remoteFolders) {
  return logos().load(QString::fromUtf8(path.data(), qsizetype(path.size())), remoteFolders);
}

// Empty text draws nothing and leaves `error` untouched, as does a successful drawing. A failed
// encoding draws a red box with the message instead of the symbol.
void paintQr(QPainter& painter, int width, int height, const json& rawParams, std::string* error,
             const std::optional<QStringList>& logoFolders) {
  const json params = withDefaults(qrSchema(), rawParams);
  const Params& p = view(params);
  const std::string text = p.str("text", "");
  if (text.empty()) return;
  const QImage logo = loadLogo(p.str("logo", ""), logoFolders);
  std::string err;
  const qr::Code code = encodeCached(text, effectiveLevel(params), err);
  const int n = code.size;
  // Pixel settings are meant for a target 1920 wide; at width 960, v is 0.5 and a margin of 60
  // becomes 30.
  const double v = width / 1920.0;
  if (n < 1) {
    if (error) *error = err;
    const QRectF box(0.2 * width, 0.42 * height, 0.6 * width, 0.16 * height);
    painter.fillRect(box, QColor("#8B0000"));
    QFont font("Arial");
    font.setPixelSize(std::max(8, int(v * 28)));
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(err));
    return;
  }
  const int q = int(std::clamp(std::round(p.num("quiet", 4)), 0.0, 16.0));
  const int F = n + 2 * q;
  // Rounded down to whole pixels per module, so the plate may be smaller than asked: 25 modules
  // with a quiet zone of 4 give F = 33, 600 / 33 gives I = 18 and S = 594. The minimum of 1 keeps
  // a tiny target from losing the symbol, which may then exceed the wanted size.
  const int I = std::max(1, int(std::floor(v * p.num("size", 600) / F)));
  const int S = F * I;
  const QColor dark = p.colour("dark", Qt::black);
  const QColor light = p.colour("light", Qt::white);
  const bool transparent = p.flag("transparent", false);

  const QString caption = qstr(p, "caption", "");
  QFont captionFont(qstr(p, "font", "Arial"));
  captionFont.setPixelSize(std::max(4, int(std::round(v * p.num("captionSize", 48)))));
  captionFont.setWeight(QFont::Bold);
  // Extra plate height for the caption, 0 without one; anchoring uses S + B so that symbol and
  // caption move as one.
  const double B =
      caption.isEmpty() ? 0 : 1.25 * QFontMetricsF(captionFont).height() + I * std::max(1, q / 2);

  const QPointF at = anchorPos(p.str("anchor", "Center"), S, S + B, width, height,
                               v * p.num("margin", 60), v * p.num("offsetX", 0),
                               v * p.num("offsetY", 0));
  // Rounded so that the module grid starts on a whole pixel.
  const int X = int(std::round(at.x()));
  const int Y = int(std::round(at.y()));

  if (!transparent) {
    // The setting is a percentage of a quarter of the side: 50 on a plate of 594 gives 74.25
    // pixels.
    const double R = S * std::clamp(p.num("radius", 0), 0.0, 50.0) / 100 * 0.25;
    painter.setRenderHint(QPainter::Antialiasing, R > 0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(light);
    if (R > 0)
      painter.drawRoundedRect(QRectF(X, Y, S, S + B), R, R);
    else
      painter.fillRect(QRectF(X, Y, S, S + B), light);
  }
  const int x0 = X + q * I;
  const int y0 = Y + q * I;
  const std::string shape = p.str("shape", "Square");
  if (shape == "Square") {
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n;) {
        if (!code.dark(r, c)) {
          ++c;
          continue;
        }
        // Neighbouring dark modules of a row become one rectangle, which saves many fill calls.
        int k = c;
        while (k < n && code.dark(r, k)) ++k;
        painter.fillRect(QRect(x0 + c * I, y0 + r * I, (k - c) * I, I), dark);
        c = k;
      }
  } else {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark);
    // The three 7 x 7 finder patterns are left out of the module loop and drawn as whole shapes
    // afterwards.
    const auto inFinder = [n](int r, int c) {
      return (r < 7 && c < 7) || (r < 7 && c >= n - 7) || (r >= n - 7 && c < 7);
    };
    // The bounds come first because the callers ask for r + 1 and c + 1; column n would otherwise
    // read the start of the next row, or past the end.
    const auto darkModule = [&](int r, int c) {
      return r < n && c < n && code.dark(r, c) && !inFinder(r, c);
    };
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        if (!darkModule(r, c)) continue;
        const double x = x0 + c * I;
        const double y = y0 + r * I;
        if (shape == "Dots") {
          painter.drawEllipse(QRectF(x + 0.06 * I, y + 0.06 * I, 0.88 * I, 0.88 * I));
          continue;
        }
        painter.drawRoundedRect(QRectF(x, y, I, I), 0.45 * I, 0.45 * I);
        // Bridges from the middle of this module to the middle of the next, covering the rounded
        // corners where they meet. Looking right and down is enough, as each pair is met once.
        if (darkModule(r, c + 1)) painter.drawRect(QRectF(x + 0.5 * I, y, I, I));
        if (darkModule(r + 1, c)) painter.drawRect(QRectF(x, y + 0.5 * I, I, I));
      }
    for (const QPointF f : {QPointF(x0, y0), QPointF(x0 + (n - 7) * I, y0),
                            QPointF(x0, y0 + (n - 7) * I)}) {
      QPainterPath outer;
      outer.addRoundedRect(QRectF(f.x(), f.y(), 7 * I, 7 * I), 2 * I, 2 * I);
      QPainterPath inner;
      inner.addRoundedRect(QRectF(f.x() + I, f.y() + I, 5 * I, 5 * I), 1.3 * I, 1.3 * I);
      // The ring is cut out as a path, not overpainted with the light colour, so a transparent
      // background shows through.
      painter.fillPath(outer.subtracted(inner), dark);
      QPainterPath centre;
      centre.addRoundedRect(QRectF(f.x() + 2 * I, f.y() + 2 * I, 3 * I, 3 * I), 0.9 * I, 0.9 * I);
      painter.fillPath(centre, dark);
    }
  }
  if (!logo.isNull()) {
    // The percentage applies to the symbol without its quiet zone: 29 modules of 16 pixels are
    // 464, and 22 % of that is about 102.
    const double L = n * I * std::clamp(p.num("logoSize", 22), 8.0, 30.0) / 100;
    const QRectF box(x0 + (n * I - L) / 2, y0 + (n * I - L) / 2, L, L);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    // A transparent plate still gets a white patch here, to keep the modules from showing through
    // the logo.
    painter.setBrush(transparent ? QColor(Qt::white) : light);
    painter.drawRoundedRect(box, 1.2 * I, 1.2 * I);
    const QRectF inner = box.adjusted(0.6 * I, 0.6 * I, -0.6 * I, -0.6 * I);
    QSizeF size = logo.size();
    size.scale(inner.size(), Qt::KeepAspectRatio);
    const QRectF target(inner.center().x() - size.width() / 2,
                        inner.center().y() - size.height() / 2, size.width(), size.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, logo);
  }
  if (!caption.isEmpty()) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(captionFont);
    painter.setPen(p.colour("captionColour", Qt::black));
    // Starts half a quiet zone above the plate's lower symbol edge. The box reaches one target
    // width past both sides, so a caption wider than the plate stays centred.
    painter.drawText(QRectF(X - width, Y + S - (q * I) / 2.0, 2.0 * width + S, B),
                     Qt::AlignCenter | Qt::TextSingleLine, caption);
  }
}

}  // namespace brv::gen
