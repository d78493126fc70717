// The log file "logs/brivane.log" in the data folder and the Qt message
// handler that writes every message but debug ones to it, one line each:
// "<ISO time with ms> <level word> <text>", a text of at most kLogLineChars.
// The file is rotated into a single ".1.log" copy once it passes 10 MiB.
#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdint>

namespace brv {

inline constexpr std::int64_t kLogSizeLimit = 10 * 1024 * 1024;

// Opens the log file (rotating it first when it is over the limit), writes
// the start line and installs the handler. Installs nothing when the file
// cannot be opened. Returns whether the log is open.
bool openLog();
// Restores the previous handler and closes the file (tests and shutdown).
void closeLog();
QString logFilePath();

void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
// Writes one line to the log file alone, not to the console: for what is
// said of the console itself. Nothing when the log is not open.
void logToFileOnly(QtMsgType type, const QString& message);

// The longest message a line holds: a longer one is cut there, the line
// saying how much of it was left out.
inline constexpr qsizetype kLogLineChars = 16 * 1024;
// `message` as a line holds it.
QString boundedLogMessage(const QString& message);
void rotateLog();

// The level word of a message type ("debug", "warning", "critical",
// "fatal", "info"); types out of range take the nearest end.
const char* logLevelWord(int type);
// One message line, ended by "\n".
QString formatLogLine(const QString& time, int type, const QString& message);

}  // namespace brv
