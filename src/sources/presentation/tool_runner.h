// Runs a converter program for a deck loader: in a process group of its
// own, so that the converter and everything it started can be ended
// together when it hangs past its deadline or the application quits.
#pragma once

#include <QString>
#include <QStringList>

namespace brv::presentation {

enum class ToolResult { Finished, FailedToStart, TimedOut, Cancelled };

// Runs the program with the arguments (standard output and error merged and
// dropped), waits up to `startMs` for it to start and `timeoutMs` for it to
// end. On a time-out or a cancel the whole process group is killed.
ToolResult runTool(const QString& program, const QStringList& arguments, int timeoutMs,
                   int startMs = 5000);

// Kills the process groups of every running tool and makes every later run
// return Cancelled at once (the application is quitting). Any thread.
void cancelTools();
bool toolsCancelled();
// Allows runs again (tests).
void resetToolsCancel();

// The LibreOffice program: $BRV_SOFFICE when set (empty: none), else
// "soffice" on the search path, else empty. Resolved once per process.
QString sofficePath();
// Resolves it again (tests that change BRV_SOFFICE).
void forgetSofficePath();

}  // namespace brv::presentation
