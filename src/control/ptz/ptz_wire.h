// How PTZ commands leave the machine: UDP datagrams through one socket
// and HTTP GETs through one network access manager, both on the GUI
// thread. Host names are resolved without blocking: the first command to a
// name starts a lookup, later ones wait behind it in order, and the answer
// is kept for a minute. Tests replace the two ends with sinks.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QUrl>
#include <functional>
#include <string>

namespace brv::ptz {

// Told whether the command left (a datagram handed to the system, an HTTP
// answer without error).
using SendDone = std::function<void(bool sent)>;
// Builds a datagram at the moment it leaves, so that a sequence number is
// taken only by what is really sent.
using BuildDatagram = std::function<QByteArray()>;

using DatagramSink = std::function<bool(const QHostAddress&, quint16, const QByteArray&)>;
using HttpSink = std::function<void(const QUrl&, SendDone)>;

// Commands that may wait for one host's lookup; more are dropped.
inline constexpr int kMaxWaitingPerHost = 64;

// Sends a datagram to host:port: an address at once, a name once resolved
// (its first IPv4 address, else its first address). An unresolvable name
// logs "PTZ: unknown camera address <host>", tells the operator once per
// name, and reports false to the waiting commands.
void sendDatagram(const std::string& host, quint16 port, BuildDatagram build, SendDone done = {});

// Issues one GET; the answer's body is never read.
void httpGet(const QUrl& url, SendDone done = {});

// Test seams: replace the socket or the network access manager (empty
// restores them), and forget resolved names.
void setDatagramSink(DatagramSink sink);
void setHttpSink(HttpSink sink);
void forgetResolvedHosts();

// Where a failed lookup is shown to the operator (a toast in the
// application); nothing while unset.
void setOperatorNotice(std::function<void(const QString&)> notice);

}  // namespace brv::ptz
