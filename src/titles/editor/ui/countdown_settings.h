// The countdown of a title in the editor: the time entry `HmsEdit`, the
// "Countdown Settings" dialog and the stop-time arithmetic it uses.
#pragma once

#include <QDateTime>
#include <QLineEdit>
#include <string>

namespace brv::titleedit {

// A duration or time of day as "HH:mm:ss"; Up and Down step a second, and
// leaving it rewrites what was typed in that form (unreadable text: zero).
class HmsEdit : public QLineEdit {
 public:
  // `timeOfDay`: the text is a time of day, within its day (below 24:00:00).
  explicit HmsEdit(const QString& text, QWidget* parent = nullptr, bool timeOfDay = false);
  void step(int seconds);
  // Whether the text reads as a time, as every function reads one
  // (readTimeValue; a time of day within its day), or is empty. An
  // unreadable text stays as typed.
  bool readable() const;
  // Why the text is not readable, quoting it; empty when it is.
  QString refusal() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool timeOfDay_ = false;
};

// The edit with "▲" and "▼" buttons beside it.
QWidget* hmsSpinBox(HmsEdit* edit);

// Milliseconds from `now` to the next local time of day `stopMs` after it
// (today's when still ahead, else tomorrow's), counted on the wall clock of
// the local zone, so a change of summer time in between is taken into account.
double stopTimeDuration(const QDateTime& now, double stopMs);

// The modal dialog for the countdown of the title input `key`.
void countdownSettings(QWidget* parent, const std::string& key);

}  // namespace brv::titleedit
