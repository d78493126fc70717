// What the way back gave up of the operator's states to keep within its
// bound, for the operator: the log names each state as it goes, and this
// keeps the account the status bar shows (workspace/history/ui) until the
// operator has looked at it in the Preset History.
//
// GUI thread only.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

namespace brv {

class WaybackGivenUp : public QObject {
  Q_OBJECT

 public:
  static WaybackGivenUp& get();

  // The operator's states of `times` were given up to keep the way back
  // within `bound` bytes.
  void note(const std::vector<QDateTime>& times, std::int64_t bound);
  // The operator has seen it: the status bar says nothing until the next.
  void seen();

  // How many of the operator's states went since the operator last looked,
  // and the account of them ("The way back gave up the operator's 3 oldest
  // states (of 10:02:11 to 10:04:40) to keep within 256 MiB"); empty when
  // none went.
  int count() const { return count_; }
  QString notice() const { return notice_; }
  // When the oldest and the newest of them were taken.
  QDateTime oldest() const { return oldest_; }
  QDateTime newest() const { return newest_; }
  // The status bar's words at `now`: how many went and how old they are
  // ("⚠ Way back gave up 61 states, the oldest 35 min old, the newest
  // 15 s old"); empty when none went.
  QString status(const QDateTime& now) const;

 Q_SIGNALS:
  void changed();

 private:
  WaybackGivenUp() = default;

  int count_ = 0;
  QDateTime oldest_, newest_;
  QString notice_;
};

// How long before `now` a state of `at` was taken: "15 s", "35 min",
// "2 h 5 min", "3 days".
QString waybackAge(const QDateTime& at, const QDateTime& now);

// A size as the way back's words give it: "256 MiB", "12.5 MiB", "300 KiB".
QString waybackSize(std::int64_t bytes);

}  // namespace brv
