// A local program that swaps a name back and forth, as a synced folder or
// another user's program may do while a remote caller opens it: a file
// between a regular file and a symbolic link to a file outside, or a folder
// between a folder and a link to a folder outside. A file's swap is one
// rename, so its name always stands for one or the other.
//
// A test drives its attempts at the name with `more`: a run at the pace it
// asks for, which shows that no attempt ever reaches where the link leads,
// then as long as it takes to find the real side once, which shows the
// attempts were not all refused.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace brv::test {

class PathFlipper {
 public:
  enum class Kind { File, Folder };

  // `named` flips between a regular file holding `inside` (for a folder: a
  // folder holding `inside` under `file`, or an empty one when `file` is
  // empty) and a link to `outside`. With `hold`, each stands at the name at
  // least that long, so that a caller slower than one swap still finds the
  // real one there now and then.
  PathFlipper(Kind kind, QString named, QByteArray inside, QString outside, QString file = {},
              std::chrono::microseconds hold = {})
      : kind_(kind),
        named_(std::move(named)),
        inside_(std::move(inside)),
        outside_(std::move(outside)),
        file_(std::move(file)),
        hold_(hold.count()) {
    makeReal(named_);
    thread_ = std::thread([this] { run(); });
  }
  ~PathFlipper() {
    stop_ = true;
    thread_.join();
  }
  PathFlipper(const PathFlipper&) = delete;
  PathFlipper& operator=(const PathFlipper&) = delete;

  int flips() const { return flips_.load(); }

  // Whether a test's attempts at the name go on, `attempt` counting them
  // from 0. They go on for at least `attempts` attempts and `flips` swaps at
  // the pace asked for, then until `found` says one of them found the real
  // side. A caller slower than the swaps (a loaded machine) may miss that
  // side for a long while: each side is then held twice as long after
  // every few swaps and attempts that pass without it, up to a tenth of a
  // second, and after a minute of that the attempts end (the test's own
  // check of `found` then fails).
  bool more(int attempt, int attempts, int flips, bool found) {
    if (attempt < attempts || flips_ < flips) return true;
    if (found) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!waiting_) {
      waiting_ = true;
      waitFrom_ = now;
      flipsAtHold_ = flips_;
      attemptAtHold_ = attempt;
    }
    if (now - waitFrom_ > std::chrono::minutes(1)) return false;
    if (flips_ - flipsAtHold_ >= 20 && attempt - attemptAtHold_ >= 5) {
      hold_ = std::clamp<long long>(hold_ * 2, 100, 100000);
      flipsAtHold_ = flips_;
      attemptAtHold_ = attempt;
    }
    return true;
  }

 private:
  void makeReal(const QString& at) {
    if (kind_ == Kind::File) {
      QFile out(at);
      if (out.open(QIODevice::WriteOnly)) out.write(inside_);
      return;
    }
    QDir().mkpath(at);
    if (file_.isEmpty()) return;
    QFile out(at + "/" + file_);
    if (out.open(QIODevice::WriteOnly)) out.write(inside_);
  }
  // A folder swapped away may still have a file made in it by a writer
  // that opened it before the swap, which a removal can miss: it is tried
  // again until the name is free, so the next swap's rename is never
  // refused and the name never stays stuck on one side.
  void remove(const QString& at) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
      const QFileInfo info(at);
      if (!info.exists() && !info.isSymLink()) return;
      if (info.isDir() && !info.isSymLink())
        QDir(at).removeRecursively();
      else
        QFile::remove(at);
      std::this_thread::yield();
    }
  }
  void run() {
    const QByteArray named = QFile::encodeName(named_);
    const QString real = named_ + ".real", link = named_ + ".link";
    // A folder swapped away by rename is still there under the other name:
    // the old one is cleared each turn.
    const QString old = named_ + ".old";
    while (!stop_) {
      for (const bool toLink : {true, false}) {
        remove(old);
        const QString made = toLink ? link : real;
        remove(made);
        if (toLink)
          QFile::link(outside_, made);
        else
          makeReal(made);
        // A folder and a link cannot be renamed over each other: the old
        // one is moved aside first, and the name is missing for a moment.
        if (kind_ == Kind::Folder)
          std::rename(named.constData(), QFile::encodeName(old).constData());
        std::rename(QFile::encodeName(made).constData(), named.constData());
        ++flips_;
        if (const long long hold = hold_; hold > 0)
          std::this_thread::sleep_for(std::chrono::microseconds(hold));
        else
          std::this_thread::yield();
      }
    }
    remove(old);
    remove(real);
    remove(link);
  }

  Kind kind_;
  QString named_;
  QByteArray inside_;
  QString outside_;
  QString file_;
  std::atomic<long long> hold_;  // microseconds
  std::atomic<bool> stop_{false};
  std::atomic<int> flips_{0};
  // What `more` last saw, on the test's thread.
  bool waiting_ = false;
  std::chrono::steady_clock::time_point waitFrom_;
  int flipsAtHold_ = 0, attemptAtHold_ = 0;
  std::thread thread_;
};

}  // namespace brv::test
