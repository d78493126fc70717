/*
 * Carries commands to cameras as UDP datagrams or HTTP GETs and reports each outcome through done.
 * A datagram goes straight out when the host is a literal address or a recently resolved name;
 * otherwise it waits in that host's queue until the lookup ends, which sends or fails the whole
 * queue. All of this shares one state without a lock, so both send functions are bound to the GUI
 * thread. A sink, when set, takes the place of the real socket or HTTP access.
 */
#include "control/ptz/ptz_wire.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUdpSocket>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "app/bounded_network.h"
#include "app/gui_thread.h"

namespace brv::ptz {

namespace {

// A resolved name is used for this long before it is looked up again.
constexpr qint64 kResolvedForMs = 60'000;
// A camera that accepts the connection but never answers frees its
// request after this long.
constexpr int kHttpTimeoutMs = 10'000;
// The most of a camera's answer body taken before the answer is dropped.
constexpr qint64 kMaxBodyBytes = 4096;

struct Waiting {
  quint16 port;
  // The builder is kept instead of finished bytes, so the datagram is made when it is sent and not
  // when it is queued.
  BuildDatagram build;
  SendDone done;
};

struct Resolved {
  QHostAddress address;
  // Milliseconds since the epoch; from this moment on the entry is ignored and the name is looked
  // up again.
  qint64 until = 0;
};

struct WireState {
  // The application object owns the socket and the HTTP access; these pointers turn null when it
  // deletes them.
  QPointer<QUdpSocket> socket;
  QPointer<BoundedNetworkAccess> http;
  DatagramSink datagramSink;
  HttpSink httpSink;
  std::function<void(const QString&)> notice;
  std::map<std::string, Resolved> resolved;
  std::map<std::string, std::deque<Waiting>> waiting;  // by host, during its lookup
  std::set<std::string> noticed;                       // names the operator was told about
};

WireState& wire() {
  static WireState s;
  return s;
}

void report(const SendDone& done, bool sent) {
  if (done) done(sent);
}

void transmit(const QHostAddress& address, quint16 port, const BuildDatagram& build,
              const SendDone& done) {
  WireState& s = wire();
  const QByteArray datagram = build();
  if (s.datagramSink) {
    report(done, s.datagramSink(address, port, datagram));
    return;
  }
  if (!s.socket) {
    s.socket = new QUdpSocket(QCoreApplication::instance());
  }
  // A send error or a partly written datagram counts as not sent. True means that the system took
  // the datagram, not that the camera received it.
  report(done, s.socket->writeDatagram(datagram, address, port) == datagram.size());
}

// The first IPv4 address wins even if IPv6 ones come before it; without one the first address is
// used. An empty list gives a null address, which the caller treats as an unknown host.
QHostAddress pick(const QHostInfo& info) {
  const auto addresses = info.addresses();
  for (const QHostAddress& a : addresses)
    if (a.protocol() == QAbstractSocket::IPv4Protocol) return a;
  return addresses.isEmpty() ? QHostAddress() : addresses.first();
}

void lookedUp(const std::string& host, const QHostInfo& info) {
  WireState& s = wire();
  // The queue is taken out and its entry erased before any done runs. A done that sends to the
  // same host again then starts from a clean entry and cannot change the list being walked.
  std::deque<Waiting> jobs = std::move(s.waiting[host]);
  s.waiting.erase(host);
  const QHostAddress address = info.error() == QHostInfo::NoError ? pick(info) : QHostAddress();
  if (address.isNull()) {
    qWarning("PTZ: unknown camera address %s", host.c_str());
    // The insert succeeds once per name, so the operator is told once while the log gets every
    // failure. With no notice set the name is not marked and can still be reported later.
    if (s.notice && s.noticed.insert(host).second)
      s.notice(QString::fromStdString("PTZ: unknown camera address " + host));
    for (const Waiting& job : jobs) report(job.done, false);
    return;
  }
  // Stored before the queue is sent, so a done that sends again finds the address and needs no new
  // lookup.
  s.resolved[host] = {address, QDateTime::currentMSecsSinceEpoch() + kResolvedForMs};
  for (const Waiting& job : jobs) transmit(address, job.port, job.build, job.done);
}

}  // namespace

void sendDatagram(const std::string& host, quint16 port, BuildDatagram build, SendDone done) {
  BRV_GUI_THREAD_ONLY();
  WireState& s = wire();
  const QString name = QString::fromStdString(host);
  if (QHostAddress literal; literal.setAddress(name)) {
    transmit(literal, port, build, done);
    return;
  }
  if (auto it = s.resolved.find(host);
      it != s.resolved.end() && it->second.until > QDateTime::currentMSecsSinceEpoch()) {
    transmit(it->second.address, port, build, done);
    return;
  }
  // A new entry means that no lookup is running for this host. Later commands find the entry, join
  // its queue and start no second lookup; they go out in the order they came.
  auto [it, first] = s.waiting.try_emplace(host);
  if (static_cast<int>(it->second.size()) >= kMaxWaitingPerHost) {
    qWarning("PTZ: too many commands waiting for %s; dropped one", host.c_str());
    // The newest command is the one refused; those already waiting keep their places.
    report(done, false);
    return;
  }
  it->second.push_back({port, std::move(build), std::move(done)});
  if (first)
    QHostInfo::lookupHost(name, QCoreApplication::instance(),
                          [host](const QHostInfo& info) { lookedUp(host, info); });
}

void httpGet(const QUrl& url, SendDone done) {
  BRV_GUI_THREAD_ONLY();
  WireState& s = wire();
  if (s.httpSink) {
    // The sink takes over done as well, so reporting the outcome is left to it.
    s.httpSink(url, std::move(done));
    return;
  }
  // The camera's answer is judged by its status line; no more than a few
  // KiB of its body are read, so a camera sending megabytes costs nothing.
  if (!s.http) s.http = new BoundedNetworkAccess(QCoreApplication::instance(), kMaxBodyBytes);
  QNetworkRequest request(url);
  request.setTransferTimeout(kHttpTimeoutMs);
  QNetworkReply* reply = s.http->get(request);
  // Shared by the two handlers below; 0 means that no status has come yet.
  auto answered = std::make_shared<int>(0);  // HTTP status once the headers came
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, answered] {
    if (*answered) return;
    *answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The status is all that is needed, so the rest of the transfer is cut short. The abort ends
    // the reply with an error of its own, which is why the finished handler looks at the stored
    // status first.
    if (*answered) reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, answered, done] {
    bool sent = false;
    if (*answered) {
      // A 204 or a 302 counts as sent, a 401 or a 500 does not.
      sent = *answered < 400;
      if (!sent) qWarning("PTZ (Panasonic): HTTP status %d", *answered);
    } else if (reply->error() != QNetworkReply::NoError) {
      qWarning("PTZ (Panasonic): %s", qPrintable(reply->errorString()));
    } else {
      sent = true;
    }
    // Deleted later because this handler runs inside the reply's own signal.
    reply->deleteLater();
    report(done, sent);
  });
}

void setDatagramSink(DatagramSink sink) { wire().datagramSink = std::move(sink); }
void setHttpSink(HttpSink sink) { wire().httpSink = std::move(sink); }

// The next send to a name looks it up anew, and an unknown name is told to the operator again.
// Commands already waiting for a lookup stay queued.
void forgetResolvedHosts() {
  wire().resolved.clear();
  wire().noticed.clear();
}

// An empty function turns the notices off; failed lookups are then only logged.
void setOperatorNotice(std::function<void(const QString&)> notice) {
  wire().notice = std::move(notice);
}

}  // namespace brv::ptz
