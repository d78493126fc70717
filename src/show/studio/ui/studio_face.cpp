// Painting of the studio clock's face and the data it shows.
#include "show/studio/ui/studio_face.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>

#include "app/module_ext.h"
#include "app/store.h"
#include "show/clocks/ui/clocks_panel.h"
#include "show/rundown/rundown.h"
#include "show/rundown/rundown_texts.h"
#include "show/rundown/ui/show_widgets.h"
#include "show/schedule/scheduler.h"

namespace brv::show {

using nlohmann::json;

namespace {

// The settings key of the clock's options. clockStateJson reads the same key as a literal for the
// web page, so the two must stay equal.
constexpr const char* kKey = "studioClock";

QColor hex(const char* text) { return QColor(QLatin1String(text)); }

// Declared ahead because the tile and card painters use it before its definition. The default
// alignment may stand in this declaration only.
void fit(QPainter& p, const QRectF& rect, const QString& text, int size, bool bold, const QColor& colour,
         Qt::Alignment alignment = Qt::AlignCenter);

// Angles run clockwise from the top, as on a clock: 0 degrees lies above the centre, 90 to its
// right. Cosine is subtracted because y grows downwards. A negative distance gives the opposite
// side, which drawHand uses for the tail.
QPointF onDial(QPointF c, double distance, double degrees) {
  const double a = qDegreesToRadians(degrees);
  return {c.x() + distance * std::sin(a), c.y() - distance * std::cos(a)};
}

void disc(QPainter& p, QPointF centre, double radius, const QColor& colour) {
  // Without this, the pen left by an earlier drawing would outline the disc and make it larger
  // than the radius asked for.
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(centre, radius, radius);
}

// The line runs from the tail behind the centre to the tip. Round caps add half the width at both
// ends, so a hand reaches slightly past its length.
void drawHand(QPainter& p, QPointF c, double angle, double length, double width, double tail,
              const QColor& colour) {
  QPen pen(colour, width);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.drawLine(onDial(c, -tail, angle), onDial(c, length, angle));
}

// A tally tile with two layouts: with a value, a small caption takes the upper 34 % and the value
// the rest; with an empty value the caption fills the tile in larger type. All sizes follow the
// tile's height, with lower limits for border and corner radius.
void drawTallyTile(QPainter& p, const QRectF& rect, const QString& caption, const QString& value,
                   const QColor& base, bool lit) {
  const double h = rect.height();
  // Inset by one pixel so that the border, which is drawn centred on the edge, keeps mostly within
  // the tile.
  const QRectF r = rect.adjusted(1, 1, -1, -1);
  const double radius = std::max(0.08 * h, 3.0);
  p.setPen(QPen(lit ? base.lighter(115) : hex("#262C33"), std::max(0.025 * h, 1.0)));
  p.setBrush(lit ? base : hex("#0B0E11"));
  p.drawRoundedRect(r, radius, radius);
  const QRectF in = rect.adjusted(0.12 * h, 0.08 * h, -0.12 * h, -0.08 * h);
  const double ih = in.height();
  if (!value.isEmpty()) {
    QColor cap = lit ? QColor(255, 255, 255, 220) : hex("#4E5862");
    fit(p, QRectF(in.x(), in.y(), in.width(), 0.34 * ih), caption, int(0.26 * ih), true, cap);
    fit(p, QRectF(in.x(), in.y() + 0.34 * ih, in.width(), 0.66 * ih), value, int(0.5 * ih), true,
            lit ? hex("#FFFFFF") : hex("#5C6670"));
  } else {
    fit(p, in, caption, int(0.42 * h), true, lit ? hex("#FFFFFF") : hex("#5C6670"));
  }
}

// Caption above main text on the left, and one large text on the right. An inactive card gets a
// grey border and greyed texts, while the right text keeps the colour the card carries.
void drawInfoCard(QPainter& p, const QRectF& rect, const InfoCard& card) {
  const double h = rect.height();
  const double radius = std::max(0.08 * h, 3.0);
  p.setPen(QPen(card.active ? card.border : hex("#262C33"), std::max(0.03 * h, 1.0)));
  p.setBrush(hex("#0B0E11"));
  p.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
  const QRectF in = rect.adjusted(0.14 * h, 0.1 * h, -0.14 * h, -0.1 * h);
  const double iw = in.width(), ih = in.height();
  // Without a right-hand text, caption and main text take the full width instead of 60 % of it.
  const double left = card.right.isEmpty() ? iw : 0.6 * iw;
  fit(p, QRectF(in.x(), in.y(), left, 0.36 * ih), card.caption, int(0.24 * ih), true,
          card.active ? hex("#AEB4BA") : hex("#4E5862"), Qt::AlignLeft | Qt::AlignVCenter);
  // The main text keeps one size and is cut with an ellipsis when too long, so a long segment name
  // does not change the look of the card. It is drawn directly and does not pass through the cache
  // of fit.
  const QFont font = displayFont(std::max(6, int(0.4 * ih)), true);
  // On a very narrow card the subtraction could go below zero, and the text rectangle needs a
  // width of at least 0.
  const double width = std::max(0.0, left - 0.2 * ih);
  const QString main = QFontMetricsF(font).elidedText(card.main, Qt::ElideRight, width);
  p.setFont(font);
  p.setPen(card.active ? hex("#FFFFFF") : hex("#5C6670"));
  p.drawText(QRectF(in.x(), in.y() + 0.36 * ih, width, 0.64 * ih),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, main);
  if (!card.right.isEmpty())
    fit(p, QRectF(in.x() + left, in.y(), iw - left, ih), card.right, int(0.78 * ih), true,
            card.rightColour, Qt::AlignRight | Qt::AlignVCenter);
}

// Hours 0 and 12 both show as 12, and 13 as 1; there is no leading zero.
QString twelveHour(const QTime& t) {
  const int h = t.hour() % 12;
  return QString::number(h == 0 ? 12 : h);
}

// Time alone for today, with the weekday in front for any other date. The comparison is by
// calendar date: at 23:59, an event two minutes later already shows its weekday.
QString occurrenceText(const QDateTime& at, const QDateTime& now) {
  const QLocale english(QLocale::English);
  return at.date() == now.date() ? english.toString(at, QStringLiteral("HH:mm:ss"))
                                 : english.toString(at, QStringLiteral("ddd HH:mm:ss"));
}

// The disc, the unlit second dots and the hour markers change only with the
// dial's place, size and colour: they are painted once into an image that
// every repaint then copies.
const QImage& dialBase(const QRectF& dial, const QColor& accent, const QColor& dim) {
  // One image is kept, for the last dial asked for. The returned reference shows that dial until a
  // call with another key repaints it, so draw it before calling again.
  static QImage image;
  static QRectF keyRect;
  static QRgb keyColour = 0;
  // The dim colour is not part of the key, because the caller derives it from the accent. If it
  // ever varies on its own, it must be added here.
  if (!image.isNull() && keyRect == dial && keyColour == accent.rgba()) return image;
  keyRect = dial;
  keyColour = accent.rgba();
  // The margin leaves room for smoothed edges and fractional positions. A dial at x 100.4 with
  // width 300.2 gets origin 98 and side 307, so the image spans 98 to 405 around a dial that ends
  // at 400.6.
  const QPoint origin(static_cast<int>(std::floor(dial.x())) - 2, static_cast<int>(std::floor(dial.y())) - 2);
  const int side = static_cast<int>(std::ceil(dial.width())) + 6;
  image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // The offset is just stored with the image; the caller reads it back to know where to draw.
  image.setOffset(origin);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Shifts the painter so that the code below can use the widget's coordinates.
  p.translate(-origin);
  const double r = dial.width() / 2;
  const QPointF c = dial.center();
  disc(p, c, r, hex("#050607"));
  // Sixty dots at 6 degree steps. Their outer edge, 0.93 + 0.03 = 0.96 of the radius, stays within
  // the disc.
  for (int i = 0; i < 60; ++i) disc(p, onDial(c, 0.93 * r, i * 6), 0.03 * r, dim);
  // Every third marker, at 12, 3, 6 and 9, is larger.
  for (int i = 0; i < 12; ++i)
    disc(p, onDial(c, 0.81 * r, i * 30), (i % 3 == 0 ? 0.052 : 0.038) * r, accent);
  return image;
}

// drawFit through a small cache of the drawn texts: the face repaints ten
// times a second and most of its texts change once a second at most, while
// large glyphs are drawn as outlines every time.
void fit(QPainter& p, const QRectF& rect, const QString& text, int size, bool bold, const QColor& colour,
         Qt::Alignment alignment) {
  static std::unordered_map<QString, QImage> cache;
  // Besides saving work, this keeps images without any area out of the cache.
  if (text.isEmpty() || rect.width() < 1 || rect.height() < 1) return;
  // The key holds everything that affects the pixels. Position is included too, because the image
  // is drawn for one exact place, fractions of a pixel included. A new drawing parameter must be
  // added here, or stale images would be shown.
  const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                          .arg(text)
                          .arg(rect.x(), 0, 'f', 2)
                          .arg(rect.y(), 0, 'f', 2)
                          .arg(rect.width(), 0, 'f', 2)
                          .arg(rect.height(), 0, 'f', 2)
                          .arg(size)
                          .arg(int(bold))
                          .arg(colour.rgba())
                          .arg(int(alignment));
  auto it = cache.find(key);
  if (it == cache.end()) {
    // The running times add new keys every second, so the cache needs a limit. It may reach 257
    // entries; the next new text then empties it, and the texts still in use are drawn again at
    // the next repaint.
    if (cache.size() > 256) cache.clear();
    const QPoint origin(static_cast<int>(std::floor(rect.x())), static_cast<int>(std::floor(rect.y())));
    QImage image(static_cast<int>(std::ceil(rect.right())) - origin.x() + 1,
                 static_cast<int>(std::ceil(rect.bottom())) - origin.y() + 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setOffset(origin);
    {
      // The inner block ends the painter before the image is moved into the cache; an image must
      // not be moved while a painter is still active on it.
      QPainter ip(&image);
      ip.setRenderHint(QPainter::Antialiasing);
      ip.setRenderHint(QPainter::TextAntialiasing);
      ip.translate(-origin);
      drawFit(ip, rect, text, size, bold, colour, alignment);
    }
    it = cache.emplace(key, std::move(image)).first;
  }
  p.drawImage(it->second.offset(), it->second);
}

}  // namespace

// The options are parsed again only when the stored blob differs from the last one seen, since
// each repaint asks for them. A missing field, or one of the wrong type, keeps the default of
// ClockOptions. Names are not checked here: an unknown colour ends up red in clockColour, and any
// style but "LED" is drawn with hands.
ClockOptions loadClockOptions() {
  // Optional, so that "nothing read yet" differs from a blob that is itself null.
  static std::optional<json> seen;
  static ClockOptions cached;
  const json blob = settingsExt(kKey);
  if (seen && *seen == blob) return cached;
  ClockOptions o;
  if (blob.is_object()) {
    auto text = [&](const char* key, QString& out) {
      const auto it = blob.find(key);
      if (it != blob.end() && it->is_string()) out = QString::fromStdString(it->get<std::string>());
    };
    auto flag = [&](const char* key, bool& out) {
      const auto it = blob.find(key);
      if (it != blob.end() && it->is_boolean()) out = it->get<bool>();
    };
    text("style", o.style);
    text("colour", o.colour);
    flag("h24", o.h24);
    flag("secondHand", o.secondHand);
  }
  seen = blob;
  cached = o;
  return o;
}

// Loads, changes and writes back the whole set of options. Nothing has to clear the cache in
// loadClockOptions, because it compares the blob at its next call. A new option must be added both
// there and in the object written here, or it would be lost at the next edit.
void editClockOptions(const std::function<void(ClockOptions&)>& change) {
  ClockOptions o = loadClockOptions();
  change(o);
  setSettingsExt(kKey, json{{"style", o.style.toStdString()},
                            {"colour", o.colour.toStdString()},
                            {"h24", o.h24},
                            {"secondHand", o.secondHand}});
}

QColor clockColour(const QString& name) {
  if (name == QLatin1String("Green")) return hex("#2BE35A");
  if (name == QLatin1String("Blue")) return hex("#2FA8FF");
  if (name == QLatin1String("Amber")) return hex("#FFB000");
  if (name == QLatin1String("White")) return hex("#F0F0F0");
  // Red is also the answer for any name not listed above.
  return hex("#FF2D1F");
}

QString formatElapsed(double ms) {
  // Infinite or NaN input counts as 0, since converting it to an integer is undefined; negative
  // times are held at 0 as well. 3725900 ms gives 3725 s, shown as 01:02:05. Hours do not wrap at
  // 24 and grow past two digits from 100 on.
  const long long s = std::isfinite(ms) ? std::max(0LL, static_cast<long long>(std::floor(ms / 1000))) : 0;
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600, 2, 10, QLatin1Char('0'))
      .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Places dial and panel for a widget of W by H, all in pixels, with a margin of 1/28 of the
// shorter side but at least 8. At 980 x 540 the margin is 19.3 and the dial 451.4 wide, from x
// 28.9 to 480.4; the panel then runs from 499.6 to 960.7, one margin short of the right edge.
FaceLayout faceLayout(double W, double H) {
  FaceLayout l;
  l.m = std::max(std::min(W, H) / 28, 8.0);
  const double m = l.m;
  l.landscape = W >= 1.2 * H;
  if (l.landscape) {
    // Landscape puts the dial in the left half, limited by the height or by half the width, and
    // centres it in the space left over.
    l.diameter = std::min(H - 2 * m, W / 2 - 2 * m);
    l.dial = QRectF(1.5 * m + (W / 2 - 2 * m - l.diameter) / 2, (H - l.diameter) / 2, l.diameter,
                    l.diameter);
    l.panel = QRectF(W / 2 + m / 2, m, W / 2 - 1.5 * m, H - 2 * m);
  } else {
    // Otherwise the dial sits on top and takes at most 52 % of the height, so that the panel below
    // keeps its room. The three margins subtracted from the panel's height are above the dial,
    // between the two and at the bottom.
    l.diameter = std::min(W - 2 * m, 0.52 * H);
    l.dial = QRectF((W - l.diameter) / 2, m, l.diameter, l.diameter);
    l.panel = QRectF(m, 2 * m + l.diameter, W - 2 * m, H - 3 * m - l.diameter);
  }
  return l;
}

// The suffix is filled in 24-hour mode too; the caller decides whether to show it. Five past
// midnight gives "00:05" with h24 and "12:05" with "AM" without it.
QString ledHoursMinutes(const QTime& t, bool h24, QString* suffix) {
  if (suffix) *suffix = t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
  const QString mm = QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0'));
  if (h24) return QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(mm);
  return twelveHour(t) + QLatin1Char(':') + mm;
}

InfoCard nextEventCard(int index, const QString& label, const QDateTime& at, const QDateTime& now,
                       bool schedulerOn) {
  InfoCard card;
  card.caption = QStringLiteral("NEXT EVENT");
  // With no event, the card returns before the time is used, so label and time may be empty here.
  if (index < 0 || !at.isValid()) {
    card.main = QStringLiteral("No scheduled events");
    return card;
  }
  const qint64 in = now.msecsTo(at);
  card.caption = QStringLiteral("NEXT EVENT  ·  ") + occurrenceText(at, now) +
                 (schedulerOn ? QString() : QStringLiteral("  ·  SCHEDULER OFF"));
  card.main = label;
  // Adding 999 ms rounds up to the next full second, so the countdown shows 00:00:01 until the
  // event is due and not 00:00:00 a second early. From one day on it shows whole days, rounded
  // down: 36 hours give "1 d".
  card.right = in < 86400000 ? formatElapsed(double(in + 999))
                             : QStringLiteral("%1 d").arg(in / 86400000);
  card.active = schedulerOn;
  // With the scheduler off the event will not fire by itself, so grey wins over the orange of the
  // last minute.
  if (!schedulerOn) {
    card.rightColour = card.border = hex("#5C6670");
  } else if (in > 60000) {
    card.rightColour = hex("#D8DADD");
    card.border = hex("#3E4854");
  } else {
    card.rightColour = card.border = hex("#FF9500");
  }
  return card;
}

// Picks one of four cards in order: a current segment, no segments, a finished show, and a rundown
// loaded without a current segment.
InfoCard rundownCard() {
  const Rundown& r = Rundown::get();
  InfoCard card;
  const int count = static_cast<int>(r.data.segments.size());
  const int current = r.currentIndex();
  if (!r.finished && current >= 0) {
    const int next = r.nextIndex();
    card.caption = QStringLiteral("RUNDOWN %1/%2%3")
                       .arg(current + 1)
                       .arg(count)
                       .arg(r.running ? QString() : QStringLiteral("  ·  STOPPED"));
    // The last segment has no successor; the index is then negative and the caption ends without a
    // "NEXT" part.
    if (next >= 0)
      card.caption += QStringLiteral("  ·  NEXT ") +
                      QString::fromStdString(r.data.segments[next].name).toUpper();
    card.main = QString::fromStdString(r.data.segments[current].name);
    // A segment without a planned length has nothing to count down to, so it shows the time
    // elapsed instead.
    const bool open = r.plannedMs(current) <= 0;
    const double remaining = r.remaining();
    card.right = open ? fmtDuration(r.segmentElapsed(), false) : fmtCountdown(remaining);
    QColor colour = remainingColour(remaining, open);
    // A stopped rundown keeps its warning colour in a darker shade, so it still tells how much
    // time is left.
    if (!r.running) colour = colour.darker(140);
    card.rightColour = card.border = colour;
    card.active = true;
    return card;
  }
  // This test must stay ahead of the last branch, which takes the first segment and needs a list
  // that is not empty.
  if (count == 0) {
    card.caption = QStringLiteral("RUNDOWN");
    card.main = QStringLiteral("No rundown");
    return card;
  }
  if (r.finished) {
    card.caption = QStringLiteral("RUNDOWN  ·  SHOW FINISHED");
    card.main = QStringLiteral("Ended ") +
                QLocale(QLocale::English).toString(r.projectedEnd(), QStringLiteral("HH:mm:ss"));
    card.right = fmtDuration(r.showElapsed(), false);
  } else {
    card.caption = QStringLiteral("RUNDOWN  ·  %1 SEGMENTS").arg(count);
    card.main = QString::fromStdString(r.data.segments.front().name);
    card.right = fmtDuration(r.plannedTotal(), false);
  }
  card.rightColour = card.border = hex("#5C6670");
  return card;
}

// Collects what one repaint shows. The same "now" serves the dial, the elapsed times and the next
// event, so they cannot differ by a second within one picture.
FaceData faceDataNow() {
  FaceData d;
  Scheduler& scheduler = Scheduler::get();
  d.now = scheduler.wallNow();
  d.options = loadClockOptions();
  const OutputStatus& s = Store::get().production.outputStatus;
  d.recording = s.recording;
  d.recordingStart = s.recordingStart;
  d.streaming = std::any_of(s.streaming.begin(), s.streaming.end(), [](bool b) { return b; });
  d.streamingStart = s.streamingStart;
  d.rundown = rundownCard();
  const auto [index, at] = scheduler.next();
  // The index is tested before the event is read, since it is negative when nothing is scheduled.
  d.next = nextEventCard(index, index >= 0 ? Scheduler::label(scheduler.data.events[index]) : QString(),
                         at, d.now, scheduler.data.enabled);
  return d;
}

// Draws from back to front: black ground, cached dial, lit seconds, digits or hands, then the
// panel from top to bottom. It changes nothing but the painter and the image caches, and takes all
// its data from d.
void paintStudioFace(QPainter& p, double W, double H, const FaceData& d) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.fillRect(QRectF(0, 0, W, H), Qt::black);
  const FaceLayout l = faceLayout(W, H);
  const double r = l.diameter / 2;
  const QPointF c = l.dial.center();
  const QColor accent = clockColour(d.options.colour);
  // The unlit dots are a dark tint of the accent: red 255, 45, 31 becomes 44, 14, 12. Adding 8
  // keeps them visible against the black where a channel is near 0.
  const QColor dim(accent.red() / 7 + 8, accent.green() / 7 + 8, accent.blue() / 7 + 8);
  const QTime t = d.now.time();
  const bool led = d.options.style == QLatin1String("LED");

  const QImage& base = dialBase(l.dial, accent, dim);
  p.drawImage(base.offset(), base);
  // The lit dots cover the unlit ones; the markers lie clear of their halos.
  QColor halo = accent;
  halo.setAlpha(60);
  // The current second is included, so one dot is lit at second 0 and all sixty at 59.
  for (int i = 0; i <= t.second(); ++i) {
    const QPointF at = onDial(c, 0.93 * r, i * 6);
    // The halo reaches 0.057 of the radius around the dot, so inwards to 0.873, while the largest
    // markers end at 0.862. Changing one of these sizes means checking the other.
    disc(p, at, 1.9 * 0.03 * r, halo);
    disc(p, at, 0.03 * r, accent);
  }

  QString ampm;
  // Needed with hands as well: the panel uses the AM or PM found here.
  const QString hm = ledHoursMinutes(t, d.options.h24, &ampm);
  if (led) {
    fit(p, QRectF(c.x() - 0.62 * r, c.y() - 0.36 * r, 1.24 * r, 0.46 * r), hm, int(0.44 * r), true,
            accent);
    fit(p, QRectF(c.x() - 0.4 * r, c.y() + 0.12 * r, 0.8 * r, 0.28 * r),
            QStringLiteral("%1").arg(t.second(), 2, 10, QLatin1Char('0')), int(0.26 * r), true,
            accent.darker(112));
    if (!d.options.h24)
      fit(p, QRectF(c.x() - 0.3 * r, c.y() + 0.42 * r, 0.6 * r, 0.14 * r), ampm, int(0.11 * r),
              true, accent.darker(140));
  } else {
    // Doubles, so that the divisions below keep their fractions and the hands move on between full
    // minutes and hours.
    const double h = t.hour() % 12, mi = t.minute(), s = t.second(), ms = t.msec();
    const QColor hand = hex("#F2F2F2");
    // At 15:30 the hour is 3, and (3 + 0.5) * 30 gives 105 degrees, halfway between 3 and 4.
    drawHand(p, c, (h + mi / 60 + s / 3600) * 30, 0.47 * r, 0.06 * r, 0.08 * r, hand);
    drawHand(p, c, (mi + s / 60 + ms / 60000) * 6, 0.70 * r, 0.04 * r, 0.10 * r, hand);
    disc(p, c, 0.055 * r, hand);
    if (d.options.secondHand) {
      // The accent hand and its hub are drawn last, so that they lie over the light hands and the
      // larger hub.
      drawHand(p, c, (s + ms / 1000) * 6, 0.76 * r, std::max(0.014 * r, 1.0), 0.16 * r, accent);
      disc(p, c, 0.03 * r, accent);
    }
  }

  const QRectF panel = l.panel;
  // A panel this small could not hold readable text, so the dial stands alone.
  if (panel.width() < 80 || panel.height() < 40) return;
  const double PH = panel.height(), PW = panel.width();
  const double g = 0.035 * PH;
  // The unit is chosen so that the rows fill the panel's height. With LED the rows take 0.10 +
  // 0.18 + 0.22 + 0.17 = 0.67 units and three gaps; with hands the time row adds 0.27 and the date
  // shrinks to 0.075, which makes 0.915. A changed row height must be changed in this sum too.
  const double u = led ? (PH - 3 * g) / 0.67 : (PH - 4 * g) / 0.915;
  const QLocale english(QLocale::English);
  double y = panel.y();
  const double x = panel.x();
  // In LED style the dial already shows the time in digits, so the panel starts with the date.
  if (!led) {
    const double th = 0.27 * u;
    const QColor white = hex("#FFFFFF");
    if (d.options.h24) {
      fit(p, QRectF(x, y, PW, th), english.toString(t, QStringLiteral("HH:mm:ss")), int(0.95 * th),
              true, white);
    } else {
      // The hour comes from twelveHour, because "HH" always formats 0 to 23; minutes and seconds
      // are appended. AM or PM takes the right 16 % of the row.
      fit(p, QRectF(x, y, 0.84 * PW, th),
              twelveHour(t) + english.toString(t, QStringLiteral(":mm:ss")), int(0.95 * th), true, white);
      fit(p, QRectF(x + 0.84 * PW, y + 0.2 * th, 0.16 * PW, 0.4 * th), ampm, int(0.3 * th), true,
              hex("#AEB4BA"));
    }
    y += th + g / 2;
  }
  const double dh = (led ? 0.10 : 0.075) * u;
  fit(p, QRectF(x, y, PW, dh), english.toString(d.now.date(), QStringLiteral("dddd d MMMM yyyy")),
          int(0.8 * dh), false, led ? accent : hex("#AEB4BA"));
  y += dh + g;

  // Three tiles and the two gaps between them add up to the panel's width.
  const double tileH = 0.18 * u, tileW = (PW - 2 * g) / 3;
  const double nowMs = double(d.now.toMSecsSinceEpoch());
  // A start time of 0 means none is known; counting from it would show the hours since 1970. The
  // text is never empty, so the tile keeps its two-line layout when unlit.
  const QString rec = d.recording && d.recordingStart > 0 ? formatElapsed(nowMs - d.recordingStart)
                                                          : QStringLiteral("00:00:00");
  const QString stream = d.streaming && d.streamingStart > 0 ? formatElapsed(nowMs - d.streamingStart)
                                                             : QStringLiteral("00:00:00");
  // The empty value selects the one-line layout. The tile lights up when either recording or
  // streaming runs.
  drawTallyTile(p, QRectF(x, y, tileW, tileH), QStringLiteral("ON AIR"), QString(), hex("#C8102E"),
                d.recording || d.streaming);
  drawTallyTile(p, QRectF(x + tileW + g, y, tileW, tileH), QStringLiteral("REC"), rec, hex("#9B1020"),
                d.recording);
  drawTallyTile(p, QRectF(x + 2 * (tileW + g), y, tileW, tileH), QStringLiteral("STREAM"), stream,
                hex("#9B1020"), d.streaming);
  y += tileH + g;
  drawInfoCard(p, QRectF(x, y, PW, 0.22 * u), d.rundown);
  y += 0.22 * u + g;
  // The last row: in LED style it ends exactly at the panel's bottom, and with hands half a gap
  // above it, since the gap after the time is halved.
  drawInfoCard(p, QRectF(x, y, PW, 0.17 * u), d.next);
}

}  // namespace brv::show
