/*
 * Keeps a running account of the operator's states given up since the operator last looked, and
 * words it for display. Each note() widens the time span, adds to the count and rebuilds the
 * notice; seen() clears all of it. Both end by emitting changed(), so listeners read the finished
 * account. status() is worked out at each call, because ages depend on the time given.
 */
#include "app/wayback/given_up.h"

#include <algorithm>

#include "app/gui_thread.h"

namespace brv {

// The instance is never deleted, so no destructor runs for it at program exit.
WaybackGivenUp& WaybackGivenUp::get() {
  static WaybackGivenUp* one = new WaybackGivenUp;
  return *one;
}

QString waybackSize(std::int64_t bytes) {
  if (bytes >= (std::int64_t(1) << 20)) {
    const double mib = double(bytes) / double(1 << 20);
    return bytes % (1 << 20) == 0 ? QStringLiteral("%1 MiB").arg(bytes >> 20)
                                  : QStringLiteral("%1 MiB").arg(mib, 0, 'f', 1);
  }
  // Rounds up, so a single byte shows as "1 KiB", and only zero as "0 KiB".
  return QStringLiteral("%1 KiB").arg((bytes + 1023) >> 10);
}

void WaybackGivenUp::note(const std::vector<QDateTime>& times, std::int64_t bound) {
  BRV_GUI_THREAD_ONLY();
  if (times.empty()) return;
  for (const QDateTime& at : times) {
    // An invalid time means no span yet; `times` may come in any order.
    if (!oldest_.isValid() || at < oldest_) oldest_ = at;
    if (!newest_.isValid() || at > newest_) newest_ = at;
  }
  count_ += static_cast<int>(times.size());
  const QString span = count_ == 1
                           ? QStringLiteral("of %1").arg(oldest_.toString("hh:mm:ss"))
                           : QStringLiteral("of %1 to %2")
                                 .arg(oldest_.toString("hh:mm:ss"), newest_.toString("hh:mm:ss"));
  notice_ = count_ == 1 ? QStringLiteral(
                              "The way back gave up the operator's oldest state (%1) to keep "
                              "within %2")
                              .arg(span, waybackSize(bound))
                        : QStringLiteral(
                              "The way back gave up the operator's %1 oldest states (%2) to "
                              "keep within %3")
                              .arg(count_)
                              .arg(span, waybackSize(bound));
  Q_EMIT changed();
}

QString waybackAge(const QDateTime& at, const QDateTime& now) {
  // A time later than `now` counts as 0 s. Units below round down: 125 minutes give "2 h 5 min",
  // 47 hours "1 day".
  const qint64 secs = std::max<qint64>(0, at.secsTo(now));
  if (secs < 60) return QStringLiteral("%1 s").arg(secs);
  const qint64 minutes = secs / 60;
  if (minutes < 60) return QStringLiteral("%1 min").arg(minutes);
  const qint64 hours = minutes / 60;
  if (hours < 24)
    return minutes % 60 == 0 ? QStringLiteral("%1 h").arg(hours)
                             : QStringLiteral("%1 h %2 min").arg(hours).arg(minutes % 60);
  const qint64 days = hours / 24;
  return days == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(days);
}

QString WaybackGivenUp::status(const QDateTime& now) const {
  if (count_ == 0) return {};
  if (count_ == 1)
    return QString::fromUtf8("\u26A0 Way back gave up a state %1 old")
        .arg(waybackAge(oldest_, now));
  const QString oldest = waybackAge(oldest_, now), newest = waybackAge(newest_, now);
  // Compares the words, not the times: ages of 70 s and 110 s both read "1 min", so one age is
  // told.
  if (oldest == newest)
    return QString::fromUtf8("\u26A0 Way back gave up %1 states, each %2 old")
        .arg(count_)
        .arg(oldest);
  return QString::fromUtf8(
             "\u26A0 Way back gave up %1 states, the oldest %2 old, the newest %3 old")
      .arg(count_)
      .arg(oldest, newest);
}

void WaybackGivenUp::seen() {
  BRV_GUI_THREAD_ONLY();
  // Nothing to clear means no signal.
  if (count_ == 0) return;
  count_ = 0;
  oldest_ = newest_ = QDateTime();
  notice_.clear();
  Q_EMIT changed();
}

}  // namespace brv
