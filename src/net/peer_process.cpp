#include "net/peer_process.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brv::net {

namespace {

// A socket of the kernel's tables that one of the connections asked for.
struct Wanted {
  unsigned long inode = 0;
  unsigned uid = 0;
  std::vector<std::size_t> asks;  // the connections it answers
};

// An address as 16 bytes, an IPv4 one mapped into IPv6 (so that a socket
// of either family matches a peer told in the other).
using Address16 = std::array<unsigned char, 16>;

Address16 mappedIPv4(const unsigned char (&ip4)[4]) {
  Address16 out{};
  out[10] = out[11] = 0xff;
  std::memcpy(out.data() + 12, ip4, 4);
  return out;
}

Address16 address16(const QHostAddress& address) {
  bool v4 = false;
  const quint32 ip4 = address.toIPv4Address(&v4);
  if (v4) {
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(ip4 >> (24 - 8 * i));
    return mappedIPv4(bytes);
  }
  Address16 out{};
  const Q_IPV6ADDR ip6 = address.toIPv6Address();
  std::memcpy(out.data(), &ip6, out.size());
  return out;
}

// An address as the tables write it: the bytes in network order read as
// 32-bit words of this machine and written in hex, one word for IPv4,
// four for IPv6.
bool parseTableAddress(const char* hex, Address16* out) {
  const std::size_t length = std::strlen(hex);
  if (length != 8 && length != 32) return false;
  unsigned char bytes[16] = {};
  for (std::size_t word = 0; word < length / 8; ++word) {
    char text[9] = {};
    std::memcpy(text, hex + 8 * word, 8);
    const auto value = static_cast<std::uint32_t>(std::strtoul(text, nullptr, 16));
    std::memcpy(bytes + 4 * word, &value, 4);
  }
  if (length == 8) {
    unsigned char ip4[4];
    std::memcpy(ip4, bytes, 4);
    *out = mappedIPv4(ip4);
  } else {
    std::memcpy(out->data(), bytes, 16);
  }
  return true;
}

// The sockets bound to each connection's peer address and port and
// connected to its local ones, from the tables (/proc/net/tcp and tcp6):
// by inode. A row without a socket (a connection closed, waiting out its
// time, or one no process holds any more) is passed over: a live socket of
// the same connection may come after it.
std::map<unsigned long, Wanted> socketsOf(const std::vector<LoopbackConnection>& connections,
                                          const std::vector<std::string>& tables) {
  struct Asked {
    Address16 peer, local;
  };
  std::vector<Asked> asked;
  asked.reserve(connections.size());
  for (const LoopbackConnection& c : connections)
    asked.push_back({address16(c.peerAddress), address16(c.localAddress)});
  std::map<unsigned long, Wanted> found;
  std::vector<bool> seen(connections.size(), false);
  std::size_t left = connections.size();
  for (const std::string& table : tables) {
    if (left == 0) break;
    FILE* f = std::fopen(table.c_str(), "re");
    if (!f) continue;
    char line[512];
    if (!std::fgets(line, sizeof line, f)) {  // the heading
      std::fclose(f);
      continue;
    }
    // "sl: local:port remote:port st tx:rx tr:when retrnsmt uid timeout inode"
    while (left > 0 && std::fgets(line, sizeof line, f)) {
      char localHex[33] = {}, remoteHex[33] = {};
      unsigned localPort = 0, remotePort = 0, uid = 0;
      unsigned long inode = 0;
      if (std::sscanf(line,
                      "%*s %32[0-9A-Fa-f]:%x %32[0-9A-Fa-f]:%x %*x %*x:%*x %*x:%*x %*x %u %*d %lu",
                      localHex, &localPort, remoteHex, &remotePort, &uid, &inode) != 6)
        continue;
      if (inode == 0) continue;
      // Read only for a row on the ports of a connection asked for.
      std::optional<std::pair<Address16, Address16>> ends;
      for (std::size_t i = 0; i < connections.size(); ++i) {
        if (seen[i] || connections[i].peerPort != localPort ||
            connections[i].localPort != remotePort)
          continue;
        if (!ends) {
          ends.emplace();
          if (!parseTableAddress(localHex, &ends->first) ||
              !parseTableAddress(remoteHex, &ends->second))
            break;
        }
        if (asked[i].peer != ends->first || asked[i].local != ends->second) continue;
        seen[i] = true;
        --left;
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
  return localPeerProcesses(connections, {"/proc/net/tcp", "/proc/net/tcp6"});
}

std::vector<qint64> localPeerProcesses(const std::vector<LoopbackConnection>& connections,
                                       const std::vector<std::string>& tables) {
  std::vector<qint64> out(connections.size(), 0);
  std::map<unsigned long, Wanted> wanted = socketsOf(connections, tables);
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

qint64 localPeerProcess(const LoopbackConnection& connection) {
  return localPeerProcesses({connection}).front();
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

QString shareKey(const QString& address, qint64 pid) {
  return pid > 0 ? address + QStringLiteral(" process ") + QString::number(pid) : address;
}

}  // namespace brv::net
