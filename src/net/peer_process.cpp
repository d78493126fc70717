#include "net/peer_process.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace brv::net {

namespace {

// A socket of the kernel's tables that one of the connections asked for.
struct Wanted {
  unsigned long inode = 0;
  unsigned uid = 0;
  std::vector<std::size_t> asks;  // the connections it answers
};

// The sockets bound to each connection's peer port and connected to its
// local port, from /proc/net/tcp and tcp6: by inode, 0 (closed, or owned by
// no process any more) left out.
std::map<unsigned long, Wanted> socketsOf(const std::vector<LoopbackConnection>& connections) {
  std::map<unsigned long, Wanted> found;
  std::vector<bool> seen(connections.size(), false);
  std::size_t left = connections.size();
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    if (left == 0) break;
    FILE* f = std::fopen(table, "re");
    if (!f) continue;
    char line[512];
    if (!std::fgets(line, sizeof line, f)) {  // the heading
      std::fclose(f);
      continue;
    }
    // "sl: local:port remote:port st tx:rx tr:when retrnsmt uid timeout inode"
    while (left > 0 && std::fgets(line, sizeof line, f)) {
      unsigned localPort = 0, remotePort = 0, uid = 0;
      unsigned long inode = 0;
      if (std::sscanf(line,
                      "%*s %*[0-9A-Fa-f]:%x %*[0-9A-Fa-f]:%x %*x %*x:%*x %*x:%*x %*x %u %*d %lu",
                      &localPort, &remotePort, &uid, &inode) != 4)
        continue;
      for (std::size_t i = 0; i < connections.size(); ++i) {
        if (seen[i] || connections[i].peerPort != localPort ||
            connections[i].localPort != remotePort)
          continue;
        seen[i] = true;
        --left;
        if (inode == 0) continue;
        Wanted& w = found[inode];
        w.inode = inode;
        w.uid = uid;
        w.asks.push_back(i);
      }
    }
    std::fclose(f);
  }
  return found;
}

// The socket inodes that the process `pid` holds and `wanted` lists, taken
// out of `wanted` into `out` (by the connections they answer).
void takeHeld(long pid, std::map<unsigned long, Wanted>& wanted, std::vector<qint64>& out,
              std::vector<unsigned long>& takenInodes) {
  char fdDir[64];
  std::snprintf(fdDir, sizeof fdDir, "/proc/%ld/fd", pid);
  DIR* fds = ::opendir(fdDir);
  if (!fds) return;  // another user's program, or gone
  const std::size_t base = std::strlen(fdDir);
  char link[sizeof fdDir + sizeof(dirent::d_name) + 1];
  std::memcpy(link, fdDir, base);
  link[base] = '/';
  while (!wanted.empty()) {
    const dirent* fd = ::readdir(fds);
    if (!fd) break;
    if (fd->d_name[0] == '.') continue;
    std::snprintf(link + base + 1, sizeof link - base - 1, "%s", fd->d_name);
    char target[64];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    // "socket:[12345]"
    if (n <= 8 || std::memcmp(target, "socket:[", 8) != 0) continue;
    target[n] = '\0';
    const unsigned long inode = std::strtoul(target + 8, nullptr, 10);
    const auto it = wanted.find(inode);
    if (it == wanted.end()) continue;
    for (std::size_t ask : it->second.asks) out[ask] = pid;
    takenInodes.push_back(inode);
    wanted.erase(it);
  }
  ::closedir(fds);
}

// The process ids in /proc, the newest (highest) first: a program that
// just connected is most often one of the last started.
std::vector<long> processesNewestFirst() {
  std::vector<long> pids;
  DIR* proc = ::opendir("/proc");
  if (!proc) return pids;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end != entry->d_name && *end == '\0' && pid > 0) pids.push_back(pid);
  }
  ::closedir(proc);
  std::sort(pids.rbegin(), pids.rend());
  return pids;
}

bool ownedBy(long pid, const std::map<unsigned long, Wanted>& wanted) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%ld", pid);
  struct stat st {};
  if (::stat(path, &st) != 0) return false;
  return std::any_of(wanted.begin(), wanted.end(),
                     [&st](const auto& w) { return w.second.uid == st.st_uid; });
}

// What earlier lookups found: the holder of each socket inode (a socket's
// inode is not used again while it lives), and the programs that held the
// last connections, looked at first.
class Remembered {
 public:
  bool find(unsigned long inode, qint64* pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = holders_.find(inode);
    if (it == holders_.end()) return false;
    *pid = it->second;
    return true;
  }
  void keep(unsigned long inode, qint64 pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (holders_.size() >= kHolders) holders_.clear();
    holders_[inode] = pid;
    recent_.erase(std::remove(recent_.begin(), recent_.end(), pid), recent_.end());
    recent_.insert(recent_.begin(), pid);
    if (recent_.size() > kRecent) recent_.pop_back();
  }
  std::vector<long> recent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return {recent_.begin(), recent_.end()};
  }

 private:
  static constexpr std::size_t kHolders = 4096;
  static constexpr std::size_t kRecent = 8;
  std::mutex mutex_;
  std::map<unsigned long, qint64> holders_;
  std::vector<qint64> recent_;
};

Remembered& remembered() {
  static Remembered r;
  return r;
}

}  // namespace

std::vector<qint64> localPeerProcesses(const std::vector<LoopbackConnection>& connections) {
  std::vector<qint64> out(connections.size(), 0);
  std::map<unsigned long, Wanted> wanted = socketsOf(connections);
  for (auto it = wanted.begin(); it != wanted.end();) {
    qint64 pid = 0;
    if (!remembered().find(it->first, &pid)) {
      ++it;
      continue;
    }
    for (std::size_t ask : it->second.asks) out[ask] = pid;
    it = wanted.erase(it);
  }
  if (wanted.empty()) return out;

  std::vector<unsigned long> taken;
  std::vector<long> looked;
  const auto look = [&](long pid) {
    const std::size_t before = taken.size();
    takeHeld(pid, wanted, out, taken);
    for (std::size_t i = before; i < taken.size(); ++i) remembered().keep(taken[i], pid);
    looked.push_back(pid);
  };
  // The programs of the last connections first (a tool that opens many),
  // then the newest; a program of another user than the socket's last.
  for (long pid : remembered().recent())
    if (!wanted.empty()) look(pid);
  std::vector<long> others;
  for (long pid : processesNewestFirst()) {
    if (wanted.empty()) break;
    if (std::find(looked.begin(), looked.end(), pid) != looked.end()) continue;
    if (ownedBy(pid, wanted))
      look(pid);
    else
      others.push_back(pid);
  }
  for (long pid : others)
    if (!wanted.empty()) look(pid);
  return out;
}

qint64 localPeerProcess(quint16 peerPort, quint16 localPort) {
  return localPeerProcesses({{peerPort, localPort}}).front();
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
