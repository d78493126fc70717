// The program holding each loopback connection is told from the kernel's
// socket tables and the programs' descriptors: for several connections at
// once, from other programs and from this process, on the caller's thread
// or the lookup's; a connection already closed is told as none.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "net/peer_lookup.h"
#include "net/peer_process.h"
#include "test_support.h"

using namespace brv;

namespace {

const QHostAddress kHost(QHostAddress::LocalHost);

// An address as the kernel's socket tables write it: its bytes in network
// order read as 32-bit words of this machine, in hex.
std::string tableAddress(const QHostAddress& address) {
  unsigned char bytes[16] = {};
  std::size_t length = 16;
  if (address.protocol() == QAbstractSocket::IPv4Protocol) {
    const quint32 ip4 = address.toIPv4Address();
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(ip4 >> (24 - 8 * i));
    length = 4;
  } else {
    const Q_IPV6ADDR ip6 = address.toIPv6Address();
    std::memcpy(bytes, &ip6, 16);
  }
  std::string out;
  for (std::size_t word = 0; word < length / 4; ++word) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes + 4 * word, 4);
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    out += text;
  }
  return out;
}

// A row of a socket table: the socket bound to `local` and connected to
// `remote`, in `state` (1 connected, 6 closed and waiting out its time),
// held as socket `inode` (0 when no process holds it).
struct Row {
  QHostAddress local;
  quint16 localPort;
  QHostAddress remote;
  quint16 remotePort;
  int state;
  unsigned long inode;
};

void writeTable(const QString& path, const std::vector<Row>& rows) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode\n");
  int slot = 0;
  for (const Row& r : rows) {
    char line[400];
    std::snprintf(line, sizeof line,
                  "%4d: %s:%04X %s:%04X %02X 00000000:00000000 00:00000000 00000000 %5u        0 "
                  "%lu 1 0000000000000000 20 4 30 10 -1\n",
                  slot++, tableAddress(r.local).c_str(), r.localPort,
                  tableAddress(r.remote).c_str(), r.remotePort, r.state, ::getuid(), r.inode);
    f.write(line);
  }
}

unsigned long inodeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

}  // namespace

// One port number is held at once from several loopback addresses, and a
// closed connection stays in the tables with its ports: a connection is
// told by its own row, all four of its addresses and ports alike, and a row
// no process holds never stands for a live one after it.
TEST(PeerProcess, AConnectionIsToldByItsOwnRowNotByItsPortsAlone) {
  if (!QFileInfo::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  // Another program's socket and this one's, whose inodes the rows name.
  QProcess other;
  other.start("/usr/bin/python3", {"-c", QString("import os, socket, sys\n"
                                                 "s = socket.create_connection(('127.0.0.1', %1))\n"
                                                 "print(os.fstat(s.fileno()).st_ino, flush=True)\n"
                                                 "sys.stdin.read()\n")
                                             .arg(server.serverPort())});
  ASSERT_TRUE(other.waitForReadyRead(20000));
  const unsigned long othersInode = other.readAll().trimmed().toULong();
  QTcpSocket mine;
  mine.connectToHost(QHostAddress::LocalHost, server.serverPort());
  ASSERT_TRUE(mine.waitForConnected(5000));
  const unsigned long myInode = inodeOf(static_cast<int>(mine.socketDescriptor()));
  ASSERT_NE(othersInode, 0u);
  ASSERT_NE(myInode, 0u);

  const QHostAddress server4("127.0.0.1"), server6("::1");
  const auto at = [](const char* a) { return QHostAddress(QString::fromLatin1(a)); };
  QTemporaryDir dir;
  const QString tcp = dir.filePath("tcp"), tcp6 = dir.filePath("tcp6");
  writeTable(tcp, {
                      // Another address's connection on the same ports, closed.
                      {at("127.0.3.2"), 40000, server4, 20000, 6, 0},
                      // Another address's, held by the other program.
                      {at("127.0.3.3"), 40000, server4, 20000, 1, othersInode},
                      // The server's end.
                      {server4, 20000, at("127.0.3.1"), 40000, 1, 0},
                      {at("127.0.3.1"), 40000, server4, 20000, 1, myInode},
                      // IPv4's connection on the ports of an IPv6 one.
                      {server4, 40001, server4, 20000, 1, othersInode},
                      {at("127.0.3.4"), 40003, server4, 20000, 6, 0},
                  });
  writeTable(tcp6, {
                       {server6, 40001, server6, 20000, 1, myInode},
                       // A program's IPv6 socket connected to an IPv4 server.
                       {at("::ffff:127.0.0.1"), 40002, at("::ffff:127.0.0.1"), 20000, 1, myInode},
                   });
  struct Case {
    net::LoopbackConnection asked;
    qint64 holder;
  } cases[] = {
      {{at("127.0.3.1"), 40000, server4, 20000}, ::getpid()},
      {{server6, 40001, server6, 20000}, ::getpid()},
      {{server4, 40002, server4, 20000}, ::getpid()},
      {{at("127.0.3.4"), 40003, server4, 20000}, 0},
  };
  std::vector<net::LoopbackConnection> asked;
  for (const Case& c : cases) asked.push_back(c.asked);
  const std::vector<qint64> told =
      net::localPeerProcesses(asked, {tcp.toStdString(), tcp6.toStdString()});
  ASSERT_EQ(told.size(), asked.size());
  for (std::size_t i = 0; i < asked.size(); ++i)
    EXPECT_EQ(told[i], cases[i].holder)
        << asked[i].peerAddress.toString().toStdString() << ":" << asked[i].peerPort;
  other.closeWriteChannel();
  EXPECT_TRUE(other.waitForFinished(10000));
}

TEST(PeerProcess, EachConnectionIsToldItsProgram) {
  if (!QFileInfo::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  const quint16 port = server.serverPort();
  // The program expected for each peer port.
  std::map<quint16, qint64> expected;
  // Two programs that connect, say their port and hold the connection.
  std::vector<std::unique_ptr<QProcess>> programs;
  for (int i = 0; i < 2; ++i) {
    auto p = std::make_unique<QProcess>();
    p->start("/usr/bin/python3", {"-c", QString("import socket, sys\n"
                                                "s = socket.create_connection(('127.0.0.1', %1))\n"
                                                "print(s.getsockname()[1], flush=True)\n"
                                                "sys.stdin.read()\n")
                                            .arg(port)});
    ASSERT_TRUE(p->waitForReadyRead(20000));
    expected[static_cast<quint16>(p->readAll().trimmed().toUInt())] = p->processId();
    programs.push_back(std::move(p));
  }
  QTcpSocket mine, closed;
  for (QTcpSocket* s : {&mine, &closed}) {
    s->connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(s->waitForConnected(5000));
  }
  expected[mine.localPort()] = ::getpid();
  expected[closed.localPort()] = 0;
  closed.abort();

  std::vector<net::LoopbackConnection> asked;
  for (const auto& [peerPort, pid] : expected) asked.push_back({kHost, peerPort, kHost, port});
  const std::vector<qint64> told = net::localPeerProcesses(asked);
  ASSERT_EQ(told.size(), asked.size());
  for (std::size_t i = 0; i < asked.size(); ++i) {
    EXPECT_EQ(told[i], expected[asked[i].peerPort]) << "peer port " << asked[i].peerPort;
    EXPECT_EQ(net::localPeerProcess(asked[i]), told[i]) << "one at a time";
  }
  // This process's children are its own; this process too.
  EXPECT_TRUE(net::isOwnProcess(::getpid()));
  EXPECT_TRUE(net::isOwnProcess(programs[0]->processId()));

  std::atomic<qint64> fromThread{-1};
  {
    net::PeerLookup lookup;
    lookup.find({kHost, mine.localPort(), kHost, port}, [&](qint64 pid) { fromThread = pid; });
    ASSERT_TRUE(test::waitFor([&] { return fromThread.load() >= 0; }));
  }
  EXPECT_EQ(fromThread.load(), ::getpid());
  for (auto& p : programs) {
    p->closeWriteChannel();
    EXPECT_TRUE(p->waitForFinished(10000));
  }
}

// A port a program held and left, taken again by another program, is told
// as the new holder's: what an earlier look found for that port is not
// answered again.
TEST(PeerProcess, ALaterHolderOfTheSamePortIsToldItself) {
  if (!QFileInfo::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  const quint16 port = server.serverPort();
  // A program that connects from `from` (0: any port), says its port and
  // holds the connection until its input closes.
  const auto connectFrom = [port](quint16 from) {
    auto p = std::make_unique<QProcess>();
    p->start("/usr/bin/python3",
             {"-c", QString("import socket, sys\n"
                            "s = socket.socket()\n"
                            "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                            "s.bind(('127.0.0.1', %2))\n"
                            "s.connect(('127.0.0.1', %1))\n"
                            "print(s.getsockname()[1], flush=True)\n"
                            "sys.stdin.read()\n")
                        .arg(port)
                        .arg(from)});
    return p;
  };
  auto first = connectFrom(0);
  ASSERT_TRUE(first->waitForReadyRead(20000));
  const quint16 peerPort = static_cast<quint16>(first->readAll().trimmed().toUInt());
  ASSERT_TRUE(server.waitForNewConnection(5000));
  QTcpSocket* held = server.nextPendingConnection();
  EXPECT_EQ(net::localPeerProcess({kHost, peerPort, kHost, port}), first->processId());
  // Reset from this side, so neither end waits in TIME_WAIT on the port.
  held->abort();
  first->closeWriteChannel();
  ASSERT_TRUE(first->waitForFinished(10000));

  auto second = connectFrom(peerPort);
  ASSERT_TRUE(second->waitForReadyRead(20000)) << second->readAllStandardError().toStdString();
  ASSERT_EQ(second->readAll().trimmed().toUInt(), peerPort);
  ASSERT_TRUE(server.waitForNewConnection(5000));
  EXPECT_EQ(net::localPeerProcess({kHost, peerPort, kHost, port}), second->processId());
  second->closeWriteChannel();
  EXPECT_TRUE(second->waitForFinished(10000));
}
