#include "app/startup/instance_slot.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <atomic>

#include "app/paths.h"

namespace brv {

namespace {

// With this many slots held, a start uses the first slot's names.
constexpr int kMostSlots = 64;

std::atomic<int>& slot() {
  static std::atomic<int> held{1};
  return held;
}

}  // namespace

int takeInstanceSlot() {
  const QString folder = Paths::dataDir() + "/instances";
  QDir().mkpath(folder);
  for (int n = 1; n <= kMostSlots; ++n) {
    const QByteArray path = QFile::encodeName(folder + "/" + QString::number(n) + ".lock");
    // Kept open for the life of the process: closing it would let the lock
    // go. Not handed to children.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) break;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      slot() = n;
      return n;
    }
    ::close(fd);
  }
  qWarning("Instances: no slot of %s could be held: this instance uses the first one's names",
           qPrintable(folder));
  slot() = 1;
  return 1;
}

int instanceSlot() { return slot(); }

QString instanceNameSuffix() {
  const int n = slot();
  return n <= 1 ? QString() : QStringLiteral("-%1").arg(n);
}

void useInstanceSlot(int n) { slot() = n < 1 ? 1 : n; }

}  // namespace brv
