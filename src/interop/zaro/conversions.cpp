/*
 * Turns values stored as element text or attributes into fader positions, decibels, rate names and
 * colours, and back again. The level functions come in inverse pairs meeting at amplitude 1, which
 * is fader 100 and 0 dB. Rate conversion tries one fixed table in both directions and falls back
 * to arithmetic on frames per second. The two writers at the end compare before they write, so a
 * value that was only read and converted back keeps its old text.
 */
#include "interop/zaro/conversions.h"

#include <QColor>
#include <cmath>
#include <limits>

#include "state/vocab/frame_rate.h"
#include "state/vocab/picture_tables.h"
#include "interop/zaro/net_text.h"

namespace brv::zaro {

// The fader follows the fourth root of the amplitude: 0.0625 gives 100 * 0.5 = 50, and
// ampFromFader(50) gives 0.5^4 = 0.0625 again.
double faderFromAmp(double amp) { return amp <= 0 ? 0 : 100 * std::pow(amp, 0.25); }

double ampFromFader(double fader) {
  // NaN and negative positions become 0; without the clamp the even power would turn a negative
  // fader into a positive amplitude.
  const double f = std::isnan(fader) ? 0 : std::max(fader, 0.0);
  return std::pow(f / 100, 4);
}

// The floor is both the answer for silence, where the logarithm has no finite value, and the
// lowest result: amplitude 0.5 is about -6.02 dB with floor -100 but 0 dB with floor 0.
double dbFromAmp(double amp, double floor) {
  if (amp <= 0) return floor;
  const double d = 20 * std::log10(amp);
  return floor < d ? d : floor;
}

// Levels at or below -100 dB become exactly 0, so a silence read with floor -100 goes back to
// amplitude 0 and not to 0.00001.
double ampFromDb(double db) { return db <= -100 ? 0 : std::pow(10.0, db / 20); }

namespace {

struct RateRow {
  int ticks;
  const char* progressive;
  const char* interlaced;  // null when the duration has no interlaced name
};

constexpr RateRow kRates[] = {
    {400000, "PAL 25p", "PAL 50i"},
    {200000, "PAL 50p", nullptr},
    {333667, "NTSC 29.97p", "NTSC 59.94i"},
    {333333, "NTSC 30p", "NTSC 60i"},
    {166833, "NTSC 59.94p", nullptr},
    {166667, "NTSC 60p", nullptr},
    {417083, "FILM 23.976p", "FILM 23.976psf"},
    {416667, "FILM 24p", "FILM 24psf"},
    {111111, "90p", nullptr},
    {100000, "100p", nullptr},
    {83333, "120p", nullptr},
    {69444, "144p", nullptr},
    {50000, "200p", nullptr},
    {41667, "240p", nullptr},
};

const char* kDefaultRate = "NTSC 29.97p";

}  // namespace

std::string rateFromTicks(const QString& ticks, bool interlaced) {
  const double t = toDouble(ticks, 0);
  // Written as a negated test so that NaN takes the default as well as zero and negative
  // durations.
  if (!(t > 0)) return kDefaultRate;
  // The window of 60 ticks absorbs rounding yet cannot match two rows, since the closest pair,
  // 166833 and 166667, lies 166 apart. 333700 is 33 away from 333667 and reads as 29.97.
  for (const RateRow& row : kRates)
    if (std::fabs(row.ticks - t) < 60)
      return interlaced && row.interlaced ? row.interlaced : row.progressive;
  const double fps = 10'000'000.0 / t;
  double best = 1'000'000'000.0;
  std::string result = kDefaultRate;
  for (const std::string& name : kFrameRates) {
    const bool progressive = !name.empty() && name.back() == 'p';
    // Only names of the requested kind compete. A final 'p' marks progressive, so a "psf" name
    // counts as interlaced here.
    if (progressive == interlaced) continue;
    const double distance = std::fabs(frameRateToFps(name) - fps);
    // The strict comparison keeps the first of equally near names; if no name qualifies, the
    // default stays.
    if (distance < best) {
      best = distance;
      result = name;
    }
  }
  return result;
}

QString ticksFromRate(const std::string& name, bool* interlaced) {
  for (const RateRow& row : kRates) {
    if (name == row.progressive) {
      if (interlaced) *interlaced = false;
      return QString::number(row.ticks);
    }
    if (row.interlaced && name == row.interlaced) {
      if (interlaced) *interlaced = true;
      return QString::number(row.ticks);
    }
  }
  // Both spellings share the duration of the 23.976 row, so rateFromTicks reads them back under
  // the 23.976 names.
  if (name == "FILM 23.98p" || name == "FILM 23.98psf") {
    if (interlaced) *interlaced = name.back() == 'f';
    return QStringLiteral("417083");
  }
  if (interlaced) *interlaced = !name.empty() && name.back() != 'p';
  const double fps = frameRateToFps(name);
  // A rate that gives no positive number falls back to the duration of kDefaultRate.
  if (!(fps > 0)) return QStringLiteral("333667");
  return QString::number(static_cast<long long>(std::llround(10'000'000.0 / fps)));
}

QString hexFromArgb(std::int64_t argb, int* alpha) {
  // The mask keeps the low 32 bits of a sign-extended number: -65536 becomes 0xFFFF0000, giving
  // alpha 255 and "#FF0000".
  const auto low = static_cast<std::uint32_t>(argb & 0xFFFFFFFFu);
  if (alpha) *alpha = static_cast<int>((low >> 24) & 0xFF);
  return QStringLiteral("#%1").arg(low & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

std::int64_t argbFromHex(const QString& text, int alpha) {
  QColor colour = QColor::fromString(text);
  if (!colour.isValid()) colour = QColor(0, 0, 0);
  const std::uint32_t value = (static_cast<std::uint32_t>(alpha & 0xFF) << 24) |
                              (static_cast<std::uint32_t>(colour.red()) << 16) |
                              (static_cast<std::uint32_t>(colour.green()) << 8) |
                              static_cast<std::uint32_t>(colour.blue());
  // Going through a signed 32-bit value makes alpha 128 and above negative: "#FF0000" with alpha
  // 255 yields -65536, the form hexFromArgb takes apart.
  return static_cast<std::int64_t>(static_cast<std::int32_t>(value));
}

QString hexFromHtml(const QString& text) {
  const QColor colour = QColor::fromString(text.trimmed());
  if (!colour.isValid()) return QStringLiteral("#FFFFFF");
  return QStringLiteral("#%1%2%3")
      .arg(colour.red(), 2, 16, QLatin1Char('0'))
      .arg(colour.green(), 2, 16, QLatin1Char('0'))
      .arg(colour.blue(), 2, 16, QLatin1Char('0'))
      .toUpper();
}

bool isUrl(const QString& text) { return text.contains(QLatin1String("://")); }

QString zaroNativePath(const QString& path) { return path; }

QString fileName(const QString& path) {
  const qsizetype cut =
      std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  // Text without a separator comes back whole, and text ending in one gives an empty name.
  return cut < 0 ? path : path.mid(cut + 1);
}

void putText(XNode& parent, const QString& name, const QString& text) {
  if (const XNode* c = parent.child(name); c && c->text == text && c->children.empty()) return;
  parent.setChildText(name, text);
}

void putTextF(XNode& parent, const QString& name, double value) {
  if (const XNode* c = parent.child(name)) {
    // Unreadable text becomes NaN, which fails the tolerance test below, so it does not pass for a
    // number close to the value.
    const double current = toDouble(c->text, std::numeric_limits<double>::quiet_NaN());
    if (sameFloat(current, value) ||
        std::fabs(current - value) <= std::max(std::fabs(value), 1.0) * 0.000001)
      return;
  }
  parent.setChildText(name, netFloatR(value));
}

}  // namespace brv::zaro
