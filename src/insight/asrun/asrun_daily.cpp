/*
 * Queues lines under one lock and appends them to their files on a thread that lives as long as
 * the writer. add() puts a line at the back and wakes run(), which takes the front one, lets go of
 * the lock for the file work and takes it again to settle the counts. wait() sleeps until the
 * queue is empty and no line is in hand.
 */
#include "insight/asrun/asrun_daily.h"

#include <sys/statvfs.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>
#include <utility>

namespace brv::asrun {

namespace {

std::mutex faultLock;
std::function<void()>& lineFault() {
  static std::function<void()> fault;
  return fault;
}

}  // namespace

void DailyWriter::setLineFault(std::function<void()> fault) {
  std::lock_guard hold(faultLock);
  lineFault() = std::move(fault);
}

DailyWriter& DailyWriter::get() {
  static DailyWriter writer;
  return writer;
}

// thread_ is the last member declared, so the lock, the conditions and the queue exist before
// run() uses them.
DailyWriter::DailyWriter() : thread_([this] { run(); }) {}

// run() returns only once the queue is empty, so the join lasts until the lines still queued have
// been tried.
DailyWriter::~DailyWriter() {
  {
    std::lock_guard hold(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void DailyWriter::add(DailyLine line) {
  const std::size_t bytes = line.header.size() + line.text.size();
  {
    std::lock_guard hold(lock_);
    bytes_ += bytes;
    lines_.push_back(std::move(line));
  }
  wake_.notify_one();
}

bool DailyWriter::full() const {
  std::lock_guard hold(lock_);
  return bytes_ >= kBoundBytes;
}

void DailyWriter::wait() {
  std::unique_lock hold(lock_);
  idle_.wait(hold, [this] { return lines_.empty() && !writing_; });
}

void DailyWriter::run() {
  std::unique_lock hold(lock_);
  for (;;) {
    wake_.wait(hold, [this] { return stop_ || !lines_.empty(); });
    if (lines_.empty()) return;  // stopped, every line written
    DailyLine line = std::move(lines_.front());
    lines_.pop_front();
    // The line in hand has left lines_, so only this flag keeps wait() from returning before it is
    // dealt with.
    writing_ = true;
    hold.unlock();
    {
      // Called from a copy, so that a fault that blocks does not hold faultLock and setLineFault()
      // with it.
      std::function<void()> fault;
      {
        std::lock_guard held(faultLock);
        fault = lineFault();
      }
      if (fault) fault();
    }
    if (const QString why = write(line); !why.isEmpty()) {
      // A full disk or a read-only folder would otherwise be said for
      // every event.
      const auto now = std::chrono::steady_clock::now();
      if (!warned_ || now - *warned_ >= std::chrono::minutes(1)) {
        warned_ = now;
        qWarning("asrun: the daily file %s is not written: %s", qUtf8Printable(line.path),
                 qUtf8Printable(why));
      }
    }
    hold.lock();
    writing_ = false;
    // Taken off only now, so full() still counts the line in hand. The sum must match the one in
    // add(), header included, even if the header was not written.
    bytes_ -= line.header.size() + line.text.size();
    if (lines_.empty()) idle_.notify_all();
  }
}

QString DailyWriter::write(const DailyLine& line) {
  const QFileInfo there(line.path);
  const bool existed = there.exists();
  // The folder is made with the day's file, not asked for at every line.
  if (!existed) QDir().mkpath(line.folder);
  const std::string text = (existed ? std::string() : line.header) + line.text;
  const auto bytes = static_cast<std::int64_t>(text.size());
  // With a limit of 1000, a file of 990 bytes takes 10 more but not 11.
  if ((existed ? there.size() : 0) + bytes > line.limit) return QString::fromUtf8(line.fullReason);
  // The disk's free space straight from the file system: a remote caller
  // may log thousands of lines a second.
  struct statvfs disk {};
  if (line.floor > 0 && ::statvfs(QFile::encodeName(line.folder).constData(), &disk) == 0 &&
      static_cast<std::int64_t>(disk.f_bavail * disk.f_frsize) - bytes < line.floor)
    return line.floorReason;
  QFile file(line.path);
  const bool ok = file.open(QIODevice::Append | QIODevice::Text) &&
                  file.write(text.data(), static_cast<qint64>(text.size())) ==
                      static_cast<qint64>(text.size()) &&
                  file.flush();
  return ok ? QString() : QStringLiteral("it cannot be written");
}

}  // namespace brv::asrun
