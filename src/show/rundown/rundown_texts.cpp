/*
 * Turns the rundown's times, input references and transition values into display text, and typed
 * durations back into seconds. Countdowns go through the duration format after rounding, so both
 * share one layout. Input labels are looked up in the store at each call, while the transition
 * choices are built once, at first use, and then shared. ClockTexts keeps the zone offsets it has
 * looked up, so one instance should serve a whole list of times.
 */
#include "show/rundown/rundown_texts.h"

#include <QDateTime>
#include <cmath>
#include <optional>

#include "app/store.h"
#include "engine/params.h"
#include "state/vocab/picture_tables.h"

namespace brv::show {

QString fmtDuration(double ms, bool plus) {
  if (!std::isfinite(ms)) ms = 0;
  // The magnitude is cut to whole seconds and the sign added afterwards, so -1500 ms gives
  // "-00:01" while -500 ms gives "00:00" with no sign.
  const auto s = static_cast<long long>(std::floor(std::fabs(ms) / 1000.0));
  const auto two = [](long long v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
  QString text = s >= 3600 ? QStringLiteral("%1:%2:%3")
                                 .arg(s / 3600)
                                 .arg(two((s / 60) % 60), two(s % 60))
                           : QStringLiteral("%1:%2").arg(two(s / 60), two(s % 60));
  if (ms < 0 && s >= 1) return QLatin1Char('-') + text;
  if (plus && s >= 1) return QLatin1Char('+') + text;
  return text;
}

QString fmtCountdown(double ms) {
  // Rounding up keeps "00:01" showing until the time is really up: 1 ms left becomes 1000 ms. Zero
  // and negative values pass on unrounded.
  return fmtDuration(ms > 0 ? std::ceil(ms / 1000.0) * 1000.0 : ms, false);
}

double parseDuration(const QString& text) {
  // A segment's duration is whole seconds: a fraction is rounded, halves
  // away from zero (12.5 s is 13 s).
  const std::optional<double> ms = readTimeValue(text.toStdString());
  return ms ? std::round(*ms / 1000) : -1;
}

QString inputLabel(const std::string& key) {
  if (key.empty()) return {};
  if (const InputState* in = std::as_const(Store::get()).resolve(key))
    return QStringLiteral("%1 %2").arg(in->number).arg(QString::fromStdString(in->title));
  return QStringLiteral("\u26A0 %1").arg(QString::fromStdString(key));
}

const std::vector<TransitionChoice>& transitionChoices() {
  static const std::vector<TransitionChoice> list = [] {
    std::vector<TransitionChoice> l{{QStringLiteral("Cut"), "Cut"}, {QStringLiteral("Fade"), "Fade"}};
    for (int i = 1; i <= 4; ++i)
      l.push_back({QStringLiteral("Transition %1").arg(i), "Transition" + std::to_string(i)});
    l.push_back({QStringLiteral("Preview only"), "Preview"});
    // Cut and Fade already head the list, so they are skipped here to keep each value single.
    for (const std::string& effect : kTransitionEffects)
      if (effect != "Cut" && effect != "Fade") l.push_back({QString::fromStdString(effect), effect});
    for (int i = 1; i <= 8; ++i)
      l.push_back({QStringLiteral("Stinger %1").arg(i), "Stinger" + std::to_string(i)});
    return l;
  }();
  return list;
}

QString transitionLabel(const std::string& value) {
  for (const TransitionChoice& c : transitionChoices())
    if (c.value == value) return c.label;
  // A value without a choice is shown as it is stored.
  return QString::fromStdString(value);
}

QString ClockTexts::text(qint64 epochMs) {
  // Division rounds toward zero, so negative instants need their own branch to land in the hour
  // they lie in: -1 ms gives hour -1, not 0.
  const qint64 hour = epochMs >= 0 ? epochMs / 3600000 : -((-epochMs + 3599999) / 3600000);
  auto it = offsets_.find(hour);
  // The offset at the start of the hour is kept and used for every instant within it.
  if (it == offsets_.end())
    it = offsets_.emplace(hour, QDateTime::fromMSecsSinceEpoch(hour * 3600000).offsetFromUtc()).first;
  qint64 day = (epochMs + qint64(it->second) * 1000) % 86400000;
  // The remainder is negative when the local time falls before the epoch's day: instant 0 at an
  // offset of -18000 s gives -18000000, which becomes 68400000, or 19:00:00.
  if (day < 0) day += 86400000;
  const qint64 s = day / 1000;
  const auto two = [](qint64 v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
  return two(s / 3600) + QLatin1Char(':') + two((s / 60) % 60) + QLatin1Char(':') + two(s % 60);
}

QColor remainingColour(double ms, bool open) {
  if (open) return QColor(QStringLiteral("#D8DADD"));
  if (ms < 0) return QColor(QStringLiteral("#FF3B30"));
  if (ms > 30000) return QColor(QStringLiteral("#3CDC5A"));
  return QColor(QStringLiteral("#FF9500"));
}

}  // namespace brv::show
