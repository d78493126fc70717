/*
 * Ties a web request to an address the rule approved, judges redirects, and remembers the
 * addresses noted as a remote caller's in a set and a queue under one mutex. A pinned request
 * follows no redirect by itself, so each hop comes back to the code that sent it, which can judge
 * it and pin the next request.
 */
#include "app/remote_requests.h"

#include <QHostAddress>
#include <QNetworkRequest>
#include <QUrl>
#include <deque>
#include <mutex>
#include <set>

namespace brv {

namespace {

// How many named addresses are remembered; the oldest are forgotten first.
constexpr std::size_t kMostNamed = 65536;

struct Named {
  std::mutex mutex;
  std::set<QString> addresses;
  std::deque<QString> order;
};

Named& named() {
  static Named all;
  return all;
}

QString namedKey(const QString& address) {
  // Noting and asking share this key, so spellings that QUrl encodes alike count as one: a space
  // and %20 in a path match.
  return QUrl(address.trimmed(), QUrl::TolerantMode).toString(QUrl::FullyEncoded);
}

}  // namespace

QString pinRequest(QNetworkRequest& request, const RemoteAddressRule& rule, int waitMs) {
  const QUrl url = request.url();
  const int port = url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80);
  const ApprovedAddresses approved = approvedAddresses(url.host(), port, rule, waitMs);
  // Nothing of the request has changed yet, so a refused one keeps its URL.
  if (approved.addresses.isEmpty()) return approved.refusal;
  QUrl pinned = url;
  pinned.setHost(approved.addresses.first().toString());
  request.setUrl(pinned);
  // The URL now holds the address, so the name travels in the Host header: an IPv6 literal gets
  // its brackets back, and a port is added only where the URL spelled one out, as in name:8080.
  QString host = QString::fromLatin1(QUrl::toAce(url.host()));
  if (host.contains(':')) host = '[' + host + ']';
  if (url.port() != -1) host += ':' + QString::number(url.port());
  request.setRawHeader("Host", host.toLatin1());
  // The certificate is checked against the name, since the URL's host is now an address.
  request.setPeerVerifyName(url.host());
  // HTTP/2 would take the authority from the address.
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  return {};
}

QString webRedirectRefusal(const QUrl& at, const QUrl& to) {
  const QString scheme = to.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
    return QStringLiteral("redirected to an address that is not a web address");
  if (at.scheme().toLower() == QLatin1String("https") && scheme == QLatin1String("http"))
    return QStringLiteral("redirected from https to http");
  if (redirectEntersThisMachine(at.toString(), to.toString()))
    return QStringLiteral("redirected to an address of this machine");
  return {};
}

void noteRemoteCallersAddress(const QString& address) {
  const QString key = namedKey(address);
  Named& all = named();
  const std::lock_guard<std::mutex> hold(all.mutex);
  if (!all.addresses.insert(key).second) return;
  all.order.push_back(key);
  if (all.order.size() > kMostNamed) {
    all.addresses.erase(all.order.front());
    all.order.pop_front();
  }
}

bool namedByRemoteCaller(const QString& address) {
  const QString key = namedKey(address);
  Named& all = named();
  const std::lock_guard<std::mutex> hold(all.mutex);
  return all.addresses.count(key) != 0;
}

}  // namespace brv
