#include "net/peer_process.h"

#include <dirent.h>
#include <unistd.h>

#include <QFile>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace brv::net {

namespace {

// The socket inode of the connection from `peerPort` to `localPort` in one
// of the kernel's tables; 0 when none.
unsigned long inodeIn(const char* table, quint16 peerPort, quint16 localPort) {
  QFile f(QString::fromLatin1(table));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  f.readLine();  // the heading
  while (!f.atEnd()) {
    const QByteArray line = f.readLine();
    // "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode"
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 10) continue;
    const auto portOf = [](const QByteArray& endpoint) {
      const qsizetype colon = endpoint.lastIndexOf(':');
      return colon < 0 ? -1 : endpoint.mid(colon + 1).toInt(nullptr, 16);
    };
    if (portOf(fields[1]) == peerPort && portOf(fields[2]) == localPort)
      return fields[9].toULong();
  }
  return 0;
}

// True when the process `pid` holds a descriptor that links to `wanted`.
bool holds(const std::string& pid, const std::string& wanted) {
  const std::string fdDir = "/proc/" + pid + "/fd";
  DIR* fds = ::opendir(fdDir.c_str());
  if (!fds) return false;  // another user's program, or gone
  bool found = false;
  while (const dirent* fd = ::readdir(fds)) {
    if (fd->d_name[0] == '.') continue;
    char target[64];
    const std::string link = fdDir + "/" + fd->d_name;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (wanted == target) {
      found = true;
      break;
    }
  }
  ::closedir(fds);
  return found;
}

}  // namespace

qint64 localPeerProcess(quint16 peerPort, quint16 localPort) {
  unsigned long inode = inodeIn("/proc/net/tcp", peerPort, localPort);
  if (inode == 0) inode = inodeIn("/proc/net/tcp6", peerPort, localPort);
  if (inode == 0) return 0;
  const std::string wanted = "socket:[" + std::to_string(inode) + "]";
  // A tool that opens many connections is looked for first, before every
  // other process is read.
  static std::atomic<qint64> last{0};
  const qint64 previous = last.load();
  if (previous > 0 && holds(std::to_string(previous), wanted)) return previous;
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  qint64 found = 0;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid == previous) continue;
    if (holds(entry->d_name, wanted)) {
      found = pid;
      break;
    }
  }
  ::closedir(proc);
  if (found) last.store(found);
  return found;
}

bool isOwnProcess(qint64 pid) {
  const qint64 self = ::getpid();
  // A chain of parents is short; the bound keeps a loop of stale entries finite.
  for (int depth = 0; pid > 1 && depth < 64; ++depth) {
    if (pid == self) return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) return false;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 2) return false;
    pid = fields[1].toLongLong();
  }
  return false;
}

QString shareKey(const QString& address, bool loopback, quint16 peerPort, quint16 localPort) {
  if (!loopback) return address;
  return shareKey(address, localPeerProcess(peerPort, localPort));
}

QString shareKey(const QString& address, qint64 pid) {
  return pid > 0 ? address + QStringLiteral(" process ") + QString::number(pid) : address;
}

}  // namespace brv::net
