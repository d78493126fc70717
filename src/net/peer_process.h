// Which program on this machine holds the other end of a loopback TCP
// connection, so that local tools are given shares of their own instead of
// sharing the one of the loopback address.
#pragma once

#include <QHostAddress>
#include <QString>
#include <QtGlobal>
#include <string>
#include <vector>

namespace brv::net {

// A connection to one of this machine's servers from a local program: the
// program's address and port, and the server's. Both addresses count: one
// port number may be held at once on several loopback addresses (and on
// IPv4 and IPv6), and a closed connection stays in the kernel's tables a
// while with its ports.
struct LoopbackConnection {
  QHostAddress peerAddress;
  quint16 peerPort = 0;
  QHostAddress localAddress;
  quint16 localPort = 0;
};

// The process id of the program that owns the local socket bound to the
// connection's peer address and port and connected to its local ones, from
// /proc/net/tcp (and tcp6) and the descriptors in /proc; 0 when it cannot
// be told (a program of another user, or one that already closed it). One
// read of the socket tables, then the descriptors of as few programs as it
// takes: those that held the last connections, then the newest, those of
// another user than the socket's last. Any thread; it reads files, so a
// server answers its clients on another thread meanwhile (see
// net/peer_lookup.h).
qint64 localPeerProcess(const LoopbackConnection& connection);
// The same for several connections at once, at the cost of about one.
std::vector<qint64> localPeerProcesses(const std::vector<LoopbackConnection>& connections);
// The same with the socket tables read from `tables` (files of the form of
// /proc/net/tcp and tcp6) instead of the kernel's.
std::vector<qint64> localPeerProcesses(const std::vector<LoopbackConnection>& connections,
                                       const std::vector<std::string>& tables);

// True when `pid` is this process or one it started, directly or through
// others (its web pages' renderer and network processes, its children).
bool isOwnProcess(qint64 pid);

// The share a peer counts against: its address, and for a loopback peer
// also the program that holds the connection (`pid`, 0 when none).
QString shareKey(const QString& address, qint64 pid);

}  // namespace brv::net
