// What of the show runs now, named for the crash recovery's notice of what
// an abnormal end left off (app/startup/crash_recovery.h): the outputs are
// read from the production's status, and features add their own part (a
// running rundown) at start and take it away at stop. GUI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>

namespace brv::RunningParts {

// The part's name as the notice says it ("the running rundown (2/3
// Interview)"), empty while nothing of it runs.
using Part = std::function<QString()>;

void add(const std::string& owner, Part part);
void remove(const std::string& owner);
// What runs now: the recording, each stream, the play list, then the
// features' parts in the order their owners were added.
QStringList now();

}  // namespace brv::RunningParts
