// The program holding each loopback connection is told from the kernel's
// socket tables and the programs' descriptors: for several connections at
// once, from other programs and from this process, on the caller's thread
// or the lookup's; a connection already closed is told as none.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "net/peer_lookup.h"
#include "net/peer_process.h"
#include "test_support.h"

using namespace brv;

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
  for (const auto& [peerPort, pid] : expected) asked.push_back({peerPort, port});
  const std::vector<qint64> told = net::localPeerProcesses(asked);
  ASSERT_EQ(told.size(), asked.size());
  for (std::size_t i = 0; i < asked.size(); ++i) {
    EXPECT_EQ(told[i], expected[asked[i].peerPort]) << "peer port " << asked[i].peerPort;
    EXPECT_EQ(net::localPeerProcess(asked[i].peerPort, port), told[i]) << "one at a time";
  }
  // This process's children are its own; this process too.
  EXPECT_TRUE(net::isOwnProcess(::getpid()));
  EXPECT_TRUE(net::isOwnProcess(programs[0]->processId()));

  std::atomic<qint64> fromThread{-1};
  {
    net::PeerLookup lookup;
    lookup.find({mine.localPort(), port}, [&](qint64 pid) { fromThread = pid; });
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
  EXPECT_EQ(net::localPeerProcess(peerPort, port), first->processId());
  // Reset from this side, so neither end waits in TIME_WAIT on the port.
  held->abort();
  first->closeWriteChannel();
  ASSERT_TRUE(first->waitForFinished(10000));

  auto second = connectFrom(peerPort);
  ASSERT_TRUE(second->waitForReadyRead(20000)) << second->readAllStandardError().toStdString();
  ASSERT_EQ(second->readAll().trimmed().toUInt(), peerPort);
  ASSERT_TRUE(server.waitForNewConnection(5000));
  EXPECT_EQ(net::localPeerProcess(peerPort, port), second->processId());
  second->closeWriteChannel();
  EXPECT_TRUE(second->waitForFinished(10000));
}
