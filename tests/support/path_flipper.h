// A local program that swaps a name back and forth, as a synced folder or
// another user's program may do while a remote caller opens it: a file
// between a regular file and a symbolic link to a file outside, or a folder
// between a folder and a link to a folder outside. A file's swap is one
// rename, so its name always stands for one or the other.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <atomic>
#include <cstdio>
#include <thread>

namespace brv::test {

class PathFlipper {
 public:
  enum class Kind { File, Folder };

  // `named` flips between a regular file holding `inside` (for a folder: a
  // folder holding `inside` under `file`, or an empty one when `file` is
  // empty) and a link to `outside`.
  PathFlipper(Kind kind, QString named, QByteArray inside, QString outside, QString file = {})
      : kind_(kind),
        named_(std::move(named)),
        inside_(std::move(inside)),
        outside_(std::move(outside)),
        file_(std::move(file)) {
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
  void remove(const QString& at) {
    const QFileInfo info(at);
    if (info.isDir() && !info.isSymLink())
      QDir(at).removeRecursively();
    else
      QFile::remove(at);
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
  std::atomic<bool> stop_{false};
  std::atomic<int> flips_{0};
  std::thread thread_;
};

}  // namespace brv::test
