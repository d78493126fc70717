// The call service's network side: JSON requests to the call server and to
// other Brivanes, the callee's key check of direct calls, and the call-server
// client wired to the settings and the production.
#include <openssl/rand.h>
#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QSysInfo>
#include <QTimer>
#include <nlohmann/json.hpp>
#include "state/json_reader.h"

#include "app/atomic_file.h"
#include "app/bounded_network.h"
#include "app/remote_requests.h"
#include "app/store.h"
#include "call/call_service.h"
#include "call/certificate.h"
#include "call/guest_source.h"
#include "state/input_state.h"

namespace brv::call {

namespace {

// Replies larger than this are cut off and count as not JSON.
constexpr qint64 kMaxReplyBytes = 1 << 20;

bool loopbackHost(const QString& host) {
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// A test certificate authority, trusted only for loopback hosts.
QList<QSslCertificate> testCa(const QString& host) {
  const QByteArray path = qgetenv("BRV_TEST_CA");
  if (path.isEmpty() || !loopbackHost(host)) return {};
  return QSslCertificate::fromPath(QString::fromLocal8Bit(path), QSsl::Pem);
}

// The pin as raw bytes, decoded from base64, so that pins are compared by value and not by their
// text form.
QByteArray pinOf(const QSslCertificate& certificate) {
  return QByteArray::fromBase64(publicKeyPin(certificate.toPem()));
}

// The remembered pins, an object from peer address to base64 pin. An empty path, a file that
// cannot be opened or content that is not an object gives an empty object, so callers can look up
// and add members directly.
nlohmann::json readKnown(const QString& path) {
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return nlohmann::json::object();
  auto known = brv::readJson(file.readAll().toStdString());
  return known.is_object() ? known : nlohmann::json::object();
}

// Four random 64-bit words as hex. Each is padded to 16 digits, so the token always has 64
// characters, and the buffer's 17th byte holds the terminator. It throws when the generator fails,
// so no predictable token is handed out.
std::string randomToken() {
  std::uint64_t words[4] = {};
  if (RAND_bytes(reinterpret_cast<unsigned char*>(words), sizeof words) != 1)
    throw std::runtime_error("no secure random numbers");
  std::string out;
  char buffer[17];
  for (std::uint64_t w : words) {
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(w));
    out += buffer;
  }
  return out;
}

bool isClientInput(const InputState& input) {
  return input.source.call && input.source.call->tab == "Connect to Call";
}

}  // namespace

// Empty when the call server is switched off. Trailing slashes go because callers append paths
// that begin with one, such as "/api/ice".
QString CallService::callServerUrl() const {
  const WebSettings& web = Store::get().settings.web;
  if (!web.callCloud) return {};
  QString url = QString::fromStdString(web.callServer).trimmed();
  if (url.isEmpty()) url = QString::fromLatin1(kDefaultCallServer);
  while (url.endsWith('/')) url.chop(1);
  return url;
}

// Posts the JSON and returns a handle for abortRequest. Unless the service is shutting down, done
// runs later with the HTTP status, 0 when there is none or the request was refused here, or -1
// when abortRequest cancelled it. A pin adds the check of the peer's key; a rule has the target
// judged before anything is sent.
std::uint64_t CallService::postJson(const QUrl& url, const nlohmann::json& body, int timeoutMs,
                                    CloudClient::Done done, const PeerPin* pin,
                                    const RemoteAddressRule* rule) {
  // A reply that grows past the limit is cut off.
  if (!net_) net_ = new BoundedNetworkAccess(this, kMaxReplyBytes);
  QNetworkRequest request(url);
  if (rule)
    if (const QString why = pinRequest(request, *rule); !why.isEmpty()) {
      const QString error = QStringLiteral("Unable to open %1: %2").arg(url.authority(), why);
      // Deferred to the event loop, so that done never runs before the caller has its handle, just
      // as with a real request.
      QTimer::singleShot(0, this, [this, done = std::move(done), error] {
        if (!shuttingDown_) done(0, nullptr, error);
      });
      return nextRequest_++;
    }
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setTransferTimeout(timeoutMs);
  if (const QList<QSslCertificate> extra = testCa(url.host()); !extra.isEmpty()) {
    // Starts from a copy of the default configuration, so the test authority joins the usual ones
    // and applies to this request alone.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificates(extra);
    request.setSslConfiguration(conf);
  }
  const std::uint64_t handle = nextRequest_++;
  QNetworkReply* reply = net_->post(request, QByteArray::fromStdString(body.dump()));
  requests_[handle] = reply;
  // Shared by the key check and the finished handler, both of which run after this function has
  // returned.
  auto refused = std::make_shared<QString>();
  if (pin) {
    const PeerPin expected = *pin;
    const QString knownPath = knownPeersPath;
    // Compares the key of the certificate presented with the one expected. A pin given by the
    // caller decides alone, and the file is not consulted. Without one, the key remembered for
    // this address decides; when there is none, the key seen now is stored and later calls must
    // match it.
    auto check = [reply, expected, knownPath, refused]() -> bool {
      const QByteArray seen = pinOf(reply->sslConfiguration().peerCertificate());
      QByteArray want = expected.expected;
      nlohmann::json known;
      if (want.isEmpty()) {
        known = readKnown(knownPath);
        const std::string key = expected.address.toStdString();
        if (known.contains(key) && known[key].is_string())
          want = QByteArray::fromBase64(QByteArray::fromStdString(known[key].get<std::string>()));
      }
      // A peer that presents no certificate is refused even when no key is expected.
      if (seen.isEmpty() || (!want.isEmpty() && want != seen)) {
        *refused = QStringLiteral("The other Brivane's certificate changed");
        return false;
      }
      if (want.isEmpty() && !knownPath.isEmpty()) {
        known[expected.address.toStdString()] = seen.toBase64().toStdString();
        writeFileAtomically(knownPath, QByteArray::fromStdString(known.dump(1)));
      }
      return true;
    };
    // A self-signed certificate raises these errors although its key may be the right one, so the
    // key check decides. ignoreSslErrors has to be called while this signal is handled, or the
    // handshake fails.
    connect(reply, &QNetworkReply::sslErrors, reply, [reply, check](const QList<QSslError>&) {
      if (check()) reply->ignoreSslErrors();
      else reply->abort();
    });
    // A certificate the system accepts raises no errors, so its key is checked here. After the
    // handler above has passed, the check runs again and finds the key it may just have stored.
    connect(reply, &QNetworkReply::encrypted, reply, [reply, check, refused] {
      if (refused->isEmpty() && !check()) reply->abort();
    });
  }
  reply->setProperty("brvHandle", QVariant::fromValue<qulonglong>(handle));
  connect(reply, &QNetworkReply::finished, this,
          [this, reply, handle, done = std::move(done), refused] {
            reply->deleteLater();
            // Read before the entry is erased: a null pointer there is the mark abortRequest
            // leaves.
            const bool cancelled = !requests_.count(handle) || requests_[handle].isNull();
            requests_.erase(handle);
            if (shuttingDown_) return;
            int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray bytes = replyBody(reply);
            nlohmann::json parsed = brv::readJson(std::string_view(bytes.begin(), bytes.end()));
            // Callers then see null for a body that is not JSON and need no test for the parser's
            // discarded state.
            if (parsed.is_discarded()) parsed = nullptr;
            QString error;
            // Tested first, because the abort that follows a refused key has an error text of its
            // own, which would hide the reason.
            if (!refused->isEmpty()) {
              error = *refused;
              status = 0;
            } else if (replyCutOff(reply)) {
              error = QStringLiteral("The reply is larger than 1 MiB");
            } else if (reply->error() != QNetworkReply::NoError) {
              if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_string())
                error = QString::fromStdString(parsed["error"].get<std::string>());
              else if (status <= 0)
                error = reply->errorString();
              // An HTTP refusal without a text of its own is shown as "HTTP <status>".
              // Only this program's own aborts count as cancelled; a time-out
              // is a failure that is retried.
              if (status == 0 && cancelled) status = -1;
            }
            if (done) done(status, parsed, error);
          });
  return handle;
}

// Cancels a request so that its done gets -1; a handle that is unknown or already finished does
// nothing.
void CallService::abortRequest(std::uint64_t handle) {
  auto it = requests_.find(handle);
  if (it == requests_.end()) return;
  // Copied out because abort() can emit finished before it returns, and that handler erases the
  // entry, after which the iterator is no longer valid.
  QPointer<QNetworkReply> reply = it->second;
  it->second = nullptr;  // marks the abort as ours
  if (reply) reply->abort();
}

// Gathers the whole wanted state from the settings and the inputs and hands it over in one piece,
// so a caller need not say what changed. One VideoCall input that takes guests is enough to set
// hostInput.
void CallService::applyCloud() {
  if (shuttingDown_ || !cloud_) return;
  const WebSettings& web = Store::get().settings.web;
  CloudClient::Wanted wanted;
  wanted.serverUrl = callServerUrl();
  wanted.callId = web.callId;
  wanted.token = web.callToken;
  wanted.hostName = QSysInfo::machineHostName().toStdString();
  wanted.version = BRV_VERSION;
  for (const InputState& input : std::as_const(Store::get().production.inputs))
    if (input.type == "VideoCall" && !isClientInput(input)) wanted.hostInput = true;
  cloud_->apply(wanted);
}

// Builds the client from hooks that reach back into this service, which owns it. Meant to run
// once: a second run would connect the timer again, and each timeout would then be handled twice.
void CallService::makeCloudClient() {
  CloudClient::Hooks hooks;
  hooks.post = [this](const QString& path, const nlohmann::json& body, int timeoutMs,
                      CloudClient::Done done) {
    // The server address is read for each request, so a changed setting counts from the next one
    // on.
    return postJson(QUrl(callServerUrl() + path), body, timeoutMs, std::move(done));
  };
  hooks.abort = [this](std::uint64_t handle) { abortRequest(handle); };
  hooks.armRetry = [this](int ms) { cloudTimer_.start(ms); };
  hooks.cancelRetry = [this] { cloudTimer_.stop(); };
  hooks.storeToken = [](const std::string& token) {
    Store::get().updateSettings([token](AppSettings& s) { s.web.callToken = token; });
  };
  hooks.storeCallId = [](const std::string& id) {
    Store::get().updateSettings([id](AppSettings& s) { s.web.callId = id; });
  };
  hooks.makeToken = &randomToken;
  hooks.join = [this](const nlohmann::json& message, const QString& peer, CallNet net,
                      std::function<void(int, const QByteArray&)> send) {
    // joinGuest answers through a Reply, so the client's send function is wrapped in one; the
    // shared pointer lets the answer come after this hook has returned.
    auto reply = std::make_shared<Reply>();
    reply->send = std::move(send);
    joinGuest(message, peer, reply, std::move(net));
  };
  hooks.hangup = [this](const nlohmann::json& message) { guestLeft(message); };
  hooks.info = [](const QString& text) { qInfo().noquote() << text; };
  hooks.warn = [](const QString& text) { qWarning().noquote() << text; };
  cloud_ = std::make_unique<CloudClient>(std::move(hooks));
  // Single shot, so each armRetry gives one retry and the client decides whether another follows.
  cloudTimer_.setSingleShot(true);
  connect(&cloudTimer_, &QTimer::timeout, this, [this] {
    if (cloud_) cloud_->retryDue();
    applyCloud();
  });
}

}  // namespace brv::call
