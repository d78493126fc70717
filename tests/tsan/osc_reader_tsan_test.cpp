// The OSC socket's reader thread filling a small inbox while this thread
// takes from it, under ThreadSanitizer: three senders' datagrams, numbered,
// come out each sender's in the order sent, and every datagram sent is
// taken, dropped by the inbox or counted by the system as dropped.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QUdpSocket>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "control/osc/osc_inbox.h"
#include "control/osc/osc_reader.h"

namespace {

int boundSocket(const char* address, quint16 port = 0) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = htonl(QHostAddress(QString::fromLatin1(address)).toIPv4Address());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

quint16 portOf(int fd) {
  sockaddr_in at{};
  socklen_t size = sizeof at;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
  return ntohs(at.sin_port);
}

TEST(OscReaderTsan, ASmallInboxKeepsEachSendersOrderAndAccountsForEveryDatagram) {
  const int listening = boundSocket("127.0.0.1");
  ASSERT_GE(listening, 0);
  brv::osc::Inbox inbox(64);
  std::atomic<long> dropped{0};
  brv::osc::SocketReader reader;
  reader.start(listening, [&](brv::osc::Datagram d) {
    dropped += static_cast<long>(inbox.put(std::move(d)).size());
  });

  const char* senders[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
  const int each = 3000;
  std::atomic<bool> sent{false};
  std::thread sending([&] {
    int fds[3];
    for (int s = 0; s < 3; ++s) fds[s] = boundSocket(senders[s]);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(portOf(listening));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < each; ++i) {
      for (int s = 0; s < 3; ++s) {
        const std::string n = std::to_string(i);
        ::sendto(fds[s], n.data(), n.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      }
      if (i % 100 == 99) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more once the reader has caught up: the system tells what it
    // dropped with the next datagram it delivers.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string end = std::to_string(each);
    ::sendto(fds[0], end.data(), end.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    for (int fd : fds) ::close(fd);
    sent = true;
  });

  std::map<QString, int> last;
  long taken = 0;
  bool ordered = true;
  const auto accounted = [&] {
    return taken + dropped.load() + static_cast<long>(reader.systemDrops());
  };
  const long total = 3L * each + 1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(sent && accounted() == total) && std::chrono::steady_clock::now() < until) {
    if (std::optional<brv::osc::Datagram> d = inbox.take()) {
      // Slower than the senders, so that the inbox fills and drops.
      if (++taken % 16 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const int n = d->bytes.toInt();
      const auto [at, fresh] = last.emplace(d->sender.toString(), n);
      if (!fresh) {
        ordered = ordered && n > at->second;
        at->second = n;
      }
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  sending.join();
  reader.stop();
  ::close(listening);
  EXPECT_TRUE(ordered);
  EXPECT_EQ(accounted(), total) << taken << " taken, " << dropped.load() << " dropped, "
                                << reader.systemDrops() << " by the system";
  EXPECT_EQ(last.size(), 3u);
  EXPECT_GT(taken, 0);
  EXPECT_GT(dropped.load(), 0);
}

}  // namespace
