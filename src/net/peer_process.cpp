#include "net/peer_process.h"

#include <dirent.h>
#include <unistd.h>

#include <QFile>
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

}  // namespace

qint64 localPeerProcess(quint16 peerPort, quint16 localPort) {
  unsigned long inode = inodeIn("/proc/net/tcp", peerPort, localPort);
  if (inode == 0) inode = inodeIn("/proc/net/tcp6", peerPort, localPort);
  if (inode == 0) return 0;
  const std::string wanted = "socket:[" + std::to_string(inode) + "]";
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  qint64 found = 0;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;
    const std::string fdDir = std::string("/proc/") + entry->d_name + "/fd";
    DIR* fds = ::opendir(fdDir.c_str());
    if (!fds) continue;  // another user's program
    while (const dirent* fd = ::readdir(fds)) {
      if (fd->d_name[0] == '.') continue;
      char target[64];
      const std::string link = fdDir + "/" + fd->d_name;
      const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = '\0';
      if (wanted == target) {
        found = pid;
        break;
      }
    }
    ::closedir(fds);
    if (found) break;
  }
  ::closedir(proc);
  return found;
}

QString shareKey(const QString& address, bool loopback, quint16 peerPort, quint16 localPort) {
  if (!loopback) return address;
  const qint64 pid = localPeerProcess(peerPort, localPort);
  return pid > 0 ? address + QStringLiteral(" process ") + QString::number(pid) : address;
}

}  // namespace brv::net
