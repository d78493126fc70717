// Which program on this machine holds the other end of a loopback TCP
// connection, so that local tools are given shares of their own instead of
// sharing the one of the loopback address.
#pragma once

#include <QString>
#include <QtGlobal>

namespace brv::net {

// The process id of the program that owns the local socket bound to
// `peerPort` and connected to `localPort`, from /proc/net/tcp (and tcp6)
// and the descriptors in /proc; 0 when it cannot be told (a program of
// another user, or one that already closed it).
qint64 localPeerProcess(quint16 peerPort, quint16 localPort);

// True when `pid` is this process or one it started, directly or through
// others (its web pages' renderer and network processes, its children).
bool isOwnProcess(qint64 pid);

// The share a peer counts against: its address, and for a loopback peer
// also the program that holds the connection.
QString shareKey(const QString& address, bool loopback, quint16 peerPort, quint16 localPort);
// The same with the program already told (`pid`, 0 when none).
QString shareKey(const QString& address, qint64 pid);

}  // namespace brv::net
