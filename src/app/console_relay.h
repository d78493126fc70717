// The program's console, relayed so that a reader who does not take it
// never holds the program. When the standard output or error is a pipe, a
// socket (a launcher, a supervising script, a service manager) or a
// terminal (one paused with Ctrl-S, a stalled remote session), the stream
// is taken over by a pipe of the program's own: whatever any thread
// writes there (the as-run lines, the log's echo, a library's messages)
// lands in that pipe at once, a thread of the relay's moves it into a
// bounded queue of lines, and another writes the queue to the real stream,
// waiting on the reader as long as it must. When the queue is full, new
// lines are dropped and counted; once the reader takes lines again, the
// relay says on the stream how many were dropped, and the log file says
// it too. A file or a device other than a terminal is written as before:
// neither holds the writer for long.
#pragma once

#include <chrono>
#include <cstdint>

namespace brv {

// What the queue of one stream holds at most before lines are dropped.
inline constexpr std::int64_t kConsoleRelayBytes = std::int64_t{1} << 20;

// Takes the standard output and error over where they are a pipe, a
// socket or a terminal. Once per process; the relay lives until the process ends.
void startConsoleRelay();
// Waits at most `within` until what was written to the console so far has
// been handed to its reader (a stop, the end of main). Any thread.
void flushConsoleRelay(std::chrono::milliseconds within);

struct ConsoleRelayCounts {
  std::int64_t relayedLines = 0;
  std::int64_t droppedLines = 0;
};
// What the relays of both streams have done so far.
ConsoleRelayCounts consoleRelayCounts();

// One stream relayed: the descriptor `stream` (a pipe, a socket or a
// terminal) is taken over as startConsoleRelay takes the standard ones,
// its queue holding at most `bound` bytes. Never freed: its threads end
// when the stream's last writer closes it, or when its reader goes away.
// Null when `stream` is none of those, or cannot be taken over.
class ConsoleRelay;
ConsoleRelay* relayConsoleStream(int stream, std::int64_t bound = kConsoleRelayBytes);
ConsoleRelayCounts consoleRelayCounts(const ConsoleRelay& relay);
void flushConsoleRelay(ConsoleRelay& relay, std::chrono::milliseconds within);

}  // namespace brv
