// Which program on this machine holds the other end of a loopback TCP
// connection, so that local tools are given shares of their own instead of
// sharing the one of the loopback address.
#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

namespace brv::net {

// A connection to one of this machine's servers from a local program: the
// program's port and the server's.
struct LoopbackConnection {
  quint16 peerPort = 0;
  quint16 localPort = 0;
};

// The process id of the program that owns the local socket bound to
// `peerPort` and connected to `localPort`, from /proc/net/tcp (and tcp6)
// and the descriptors in /proc; 0 when it cannot be told (a program of
// another user, or one that already closed it). One read of the socket
// tables, then the descriptors of as few programs as it takes: those that
// held the last connections, then the newest, those of another user than
// the socket's last. Any thread; it reads files, so a server answers its
// clients on another thread meanwhile (see net/peer_lookup.h).
qint64 localPeerProcess(quint16 peerPort, quint16 localPort);
// The same for several connections at once, at the cost of about one.
std::vector<qint64> localPeerProcesses(const std::vector<LoopbackConnection>& connections);

// True when `pid` is this process or one it started, directly or through
// others (its web pages' renderer and network processes, its children).
bool isOwnProcess(qint64 pid);

// The share a peer counts against: its address, and for a loopback peer
// also the program that holds the connection.
QString shareKey(const QString& address, bool loopback, quint16 peerPort, quint16 localPort);
// The same with the program already told (`pid`, 0 when none).
QString shareKey(const QString& address, qint64 pid);

}  // namespace brv::net
