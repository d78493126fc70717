// One take: what a multi-source recording wrote and which input was on
// program when. While a take runs the module keeps its description; when it
// ends (or later, on request) the description becomes editing timelines
// next to the recordings. Everything here runs on the GUI thread.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "outputs/record/take_export.h"

class QObject;

namespace brv::nle {

struct ProgramSwitch {
  double atMs = 0;       // take clock time from which the input was on program
  std::string inputKey;  // empty when no input was active
};

struct Take {
  double startMs = 0;
  double endMs = 0;
  double fps = 29.97;
  int width = 1920;
  int height = 1080;
  QString folder;
  QString name;
  std::vector<TakeFile> files;
  std::vector<ProgramSwitch> switches;
};

void beginTake(double fps, int width, int height, const QString& folder, const QString& name);
void addFile(const TakeFile& file);
bool hasTake();
void discardTake();
// Closes the take. With `write` the timelines are written once `ready`
// says the recordings are complete (or, without it, once every picture
// file can be measured), polling every half second; never blocks.
void endTake(bool write, std::function<bool()> ready);
QStringList exportLastTake(QString* error);

// The take open now, or null; the last closed take, or null.
const Take* currentTake();
const Take* lastTake();

// Logs a program change of the production; run on every store change.
void recordSwitch();

// Test seams: the take clock (absolute milliseconds; a take's times are
// relative to the clock at beginTake), the deferral of write attempts and
// what a finished write reports. Null restores the defaults.
void setTakeClock(std::function<double()> clock);
void setAttemptScheduler(std::function<void(int delayMs, std::function<void()> run)> schedule);
// The object that owns the store connection and the pending attempts;
// attempts stop when it goes.
void setTakeContext(QObject* context);
// Forgets every take and the transition start (tests; module shutdown).
void resetTakes();

struct WriteReport {
  std::function<void(const std::string& line)> log;
  std::function<void(const QString& text, int ms)> toast;
};
void setWriteReport(WriteReport report);

}  // namespace brv::nle
