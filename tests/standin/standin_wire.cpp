/*
 * Publishes and finds local sources through small text files, and moves raw bytes over abstract
 * UNIX stream sockets. announce() writes four lines that announced() reads back in the same order,
 * so the two must change together. listenAt() and connectTo() build their address with the same
 * helper, so both ends encode and shorten a name alike. The transfer functions either finish the
 * whole byte count or return false.
 */
#include "standin_wire.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace brv::standin {

std::string folder() {
  const char* d = std::getenv("BRV_STANDIN_DIR");
  return d && *d ? d : "/tmp";
}

std::vector<Announced> announced(const std::string& suffix) {
  std::vector<Announced> out;
  DIR* dir = opendir(folder().c_str());
  if (!dir) return out;
  while (dirent* e = readdir(dir)) {
    std::string file = e->d_name;
    if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix))
      continue;
    std::ifstream in(folder() + "/" + file);
    Announced a;
    std::string pid;
    if (!std::getline(in, a.name) || !std::getline(in, a.url) || !std::getline(in, a.socket) ||
        !std::getline(in, pid))
      continue;
    a.pid = std::atoi(pid.c_str());
    // Signal 0 delivers nothing and only tests whether the process exists. Any error but ESRCH,
    // such as EPERM, counts as running. Values of 0 and below are dropped first because kill()
    // would take them as process groups.
    if (a.pid <= 0 || (kill(a.pid, 0) != 0 && errno == ESRCH)) continue;
    out.push_back(a);
  }
  closedir(dir);
  return out;
}

std::string announce(const std::string& suffix, const Announced& a) {
  const std::string path = folder() + "/" + a.socket + suffix;
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp);
    out << a.name << "\n" << a.url << "\n" << a.socket << "\n" << a.pid << "\n";
  }
  // Renaming within one folder is atomic, so a reader finds either no file under the final name or
  // one with all four lines.
  std::rename(tmp.c_str(), path.c_str());
  return path;
}

namespace {
socklen_t address(const std::string& name, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // Longer names are cut silently; with Linux's 108-byte sun_path, 106 bytes remain.
  const std::size_t n = std::min(name.size(), sizeof addr.sun_path - 2);
  std::memcpy(addr.sun_path + 1, name.data(), n);  // abstract namespace
  // Every byte within this length belongs to an abstract name, so trailing zeros must stay out of
  // it.
  return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n);
}
}  // namespace

int listenAt(const std::string& name) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr;
  const socklen_t len = address(name, addr);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 16) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

int connectTo(const std::string& name) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr;
  const socklen_t len = address(name, addr);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

bool writeAll(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n) {
    // MSG_NOSIGNAL turns a closed peer into a false return instead of a SIGPIPE that would end the
    // process.
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

bool readAll(int fd, void* data, std::size_t n) {
  char* p = static_cast<char*>(data);
  while (n) {
    ssize_t r = recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= std::size_t(r);
  }
  return true;
}

bool skip(int fd, std::size_t n) {
  char scratch[65536];
  while (n) {
    const std::size_t part = std::min(n, sizeof scratch);
    if (!readAll(fd, scratch, part)) return false;
    n -= part;
  }
  return true;
}

bool sendMsg(int fd, const MsgHeader& h, const void* payload) {
  return writeAll(fd, &h, sizeof h) && (h.bytes == 0 || writeAll(fd, payload, h.bytes));
}

std::string hostName() {
  char buf[256] = {};
  gethostname(buf, sizeof buf - 1);
  std::string s = buf[0] ? buf : "LOCALHOST";
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace brv::standin
