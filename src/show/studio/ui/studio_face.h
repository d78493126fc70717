// The studio clock's face: a dial with second dots and hour markers, the
// time as hands or LED digits, and a panel with the time, the date, the
// ON AIR / REC / STREAM tallies, the rundown on air and the next scheduled
// event. Painting works on a snapshot (`FaceData`), so the same numbers
// serve the window, the full screen and the benchmark. GUI thread only.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <functional>

class QPainter;

namespace brv::show {

// The look, kept in the application settings under "studioClock".
struct ClockOptions {
  QString style = QStringLiteral("Analogue");  // "Analogue" or "LED"
  QString colour = QStringLiteral("Red");
  bool h24 = true;
  bool secondHand = false;

  bool operator==(const ClockOptions&) const = default;
};

// The options (decoded again only when the stored blob changed).
ClockOptions loadClockOptions();
// Applies `change` to the current options and stores all four keys.
void editClockOptions(const std::function<void(ClockOptions&)>& change);
// The accent of a colour name; red for any other name.
QColor clockColour(const QString& name);
// "HH:MM:SS" of whole seconds (negative as zero); hours may be longer.
QString formatElapsed(double ms);

// One information card of the panel.
struct InfoCard {
  QString caption;
  QString main;
  QString right;
  QColor rightColour;
  QColor border;
  bool active = false;
};

// Everything one paint shows.
struct FaceData {
  QDateTime now;  // local
  ClockOptions options;
  bool recording = false;
  double recordingStart = 0;
  bool streaming = false;
  double streamingStart = 0;
  InfoCard rundown;
  InfoCard next;
};

// Where the dial and the panel go in a W x H area.
struct FaceLayout {
  bool landscape = false;
  double m = 0;
  double diameter = 0;
  QRectF dial;
  QRectF panel;
};
FaceLayout faceLayout(double width, double height);

// The LED digits of hours and minutes: "HH:mm", or in 12-hour time the
// hour 1-12 without a leading zero; `suffix` gets "AM" or "PM".
QString ledHoursMinutes(const QTime& time, bool h24, QString* suffix);
// The next-event card: `index` < 0 when nothing is scheduled.
InfoCard nextEventCard(int index, const QString& label, const QDateTime& at, const QDateTime& now,
                       bool schedulerOn);
// The rundown card from the rundown's state now.
InfoCard rundownCard();
// The snapshot of this moment (engine wall clock, outputs, rundown, scheduler).
FaceData faceDataNow();

void paintStudioFace(QPainter& painter, double width, double height, const FaceData& data);

}  // namespace brv::show
