// The writer of the as-run log's daily files: the log hands it each line
// as the event is logged, and its own thread appends them in the order
// given, so that a controller's burst of cuts costs the GUI thread no file
// system call a line. Whether a line still fits its file (its bound, and
// for a remote caller's line the free-space floor) is judged as it is
// written, from the file and the disk as they stand then. A line that is
// not written is said in the log, at most once a minute.
//
// What waits to be written is bounded in bytes for remote callers: past
// the bound their calls are turned away at their doors (busy) until the
// writer has caught up, while the operator's lines, and those of a call
// already let in, are always queued: the log never waits for the writer
// and loses no line. A line's own size is bounded where it is made (the
// log's kMaxDailyLineBytes). Lines given are written before the process
// ends.
#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace brv::asrun {

struct DailyLine {
  QString folder;
  QString path;
  // The file's first line, written before `text` when the file is new.
  std::string header;
  std::string text;
  // The most bytes the file may hold with the line, and what a line past
  // it is told.
  std::int64_t limit = 0;
  const char* fullReason = "it is full";
  // Free bytes the line must leave on the disk (0 for none), and the
  // floor's words.
  std::int64_t floor = 0;
  QString floorReason;
};

class DailyWriter {
 public:
  static constexpr std::size_t kBoundBytes = 4u << 20;

  // The one the log's daily files are written by.
  static DailyWriter& get();
  DailyWriter();
  ~DailyWriter();
  DailyWriter(const DailyWriter&) = delete;
  DailyWriter& operator=(const DailyWriter&) = delete;

  // Queues the line, whatever waits already; never waits itself.
  void add(DailyLine line);
  // What waits reached the bound: a remote caller's call is turned away.
  bool full() const;
  // Blocks until every line given is written or refused.
  void wait();
  // Tests: called on the writer's thread before each line is written
  // (a disk whose writes the test holds); empty for none.
  static void setLineFault(std::function<void()> fault);

 private:
  void run();
  // Empty when the line is written, else why not.
  static QString write(const DailyLine& line);

  mutable std::mutex lock_;
  std::condition_variable wake_, idle_;
  std::deque<DailyLine> lines_;
  std::size_t bytes_ = 0;
  bool writing_ = false;
  bool stop_ = false;
  // The writer's own: when a line not written was last said.
  std::optional<std::chrono::steady_clock::time_point> warned_;
  std::thread thread_;
};

}  // namespace brv::asrun
