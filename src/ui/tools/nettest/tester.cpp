/*
 * Measures latency, download and upload as a chain of asynchronous steps on one shared object.
 * start() picks the server, prepare() finds the URLs, and a full test then runs latency(),
 * download() and upload(), while a monitor run goes straight to upload(). Results gather in
 * `current_` and become visible through `last_` when finish() runs. Errors go to fail(), which may
 * begin again at prepare() with the other built-in server, once per test. Late callbacks are held
 * off by `busy_`, by the server name and by the `over` flag of a transfer.
 */
#include "ui/tools/nettest/tester.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDateTime>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "app/module_ext.h"
#include "app/reply_scope.h"
#include "app/store.h"

namespace brv {

// State of one timed transfer over several parallel requests. `active_` and the deadline timer own
// it. The request callbacks hold weak pointers, because `startOne` is stored inside the object and
// a shared pointer in it would keep the object alive for good.
struct Tester::Transfer {
  // Once true, no callback counts bytes or starts a request. It must be set before abortAll().
  bool over = false;
  qint64 total = 0;
  QElapsedTimer timer;
  QList<QPointer<QNetworkReply>> replies;
  std::function<void()> startOne;

  double rateMbps() const {
    // At least 0.2 seconds are assumed, so the first readings neither divide by almost nothing nor
    // jump. For example, 12,500,000 bytes in 4 seconds give 25 Mbps.
    const double seconds = std::max(timer.nsecsElapsed() / 1e9, 0.2);
    return double(total) * 8.0 / seconds / 1e6;
  }
  // abort() emits finished() at once. With `over` still false, that handler would start a
  // replacement and add it to the list being walked here.
  void abortAll() {
    for (const QPointer<QNetworkReply>& reply : replies)
      if (reply) reply->abort();
  }
};

namespace {

QNetworkRequest request(const QString& url, int timeoutMs) {
  QNetworkRequest r{QUrl(url)};
  // An answer from a cache would measure the disk and not the connection.
  r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  // With 0 no limit is set here; the bulk transfers pass that and are ended by their own deadline.
  if (timeoutMs > 0) r.setTransferTimeout(timeoutMs);
  return r;
}

// The domain a probe must lie on when no setting names one: an address
// stands for itself, a name for its last two labels ("yandex.ru").
QString domainOf(const QString& host) {
  if (!QHostAddress(host).isNull()) return host;
  const QStringList labels = host.split('.');
  return labels.size() <= 2 ? host : labels.mid(labels.size() - 2).join('.');
}

}  // namespace

Tester& Tester::get() {
  // The application object owns the tester, so it must exist before the first call. The guarded
  // pointer becomes null when the tester is deleted.
  static QPointer<Tester> tester;
  if (!tester) {
    tester = new Tester;
    tester->setParent(qApp);
  }
  return *tester;
}

Tester::Tester() : net_(new QNetworkAccessManager(this)) {}

Tester::~Tester() = default;

QString Tester::serverLabel(const QString& server) {
  if (server == "Yandex") return "Yandex (Internetometer)";
  return QUrl(server).host(QUrl::FullyDecoded);
}

// An error replaces all figures, and a negative figure is left out, so a monitor run gives just
// "upload 24.3 Mbps".
QString Tester::resultSummary(const NetTestResult& r) {
  if (!r.error.isEmpty()) return r.error;
  QStringList parts;
  if (r.pingMs >= 0) parts << QString("latency %1 ms").arg(r.pingMs, 0, 'f', 0);
  if (r.downMbps >= 0) parts << QString("download %1 Mbps").arg(r.downMbps, 0, 'f', 1);
  if (r.upMbps >= 0) parts << QString("upload %1 Mbps").arg(r.upMbps, 0, 'f', 1);
  return parts.join(QString::fromUtf8(" · "));
}

// The first sample is dropped because it includes setting up the connection, and the median of the
// rest ignores single spikes. Samples 80, 21, 19, 25, 20, 22 leave 19, 20, 21, 22, 25 and give 21.
// No samples give -1, a single one is returned as it is.
double Tester::latencyOf(std::vector<double> samples) {
  if (samples.size() < 2) return samples.empty() ? -1 : samples.front();
  std::vector<double> rest(samples.begin() + 1, samples.end());
  std::sort(rest.begin(), rest.end());
  return rest[rest.size() / 2];
}

// Takes the first URL under kind, "probes" that contains the needle and has no "timeout=".
// Malformed JSON or a missing part gives an empty string, which onProbeList() treats as a failure.
QString Tester::probeUrl(const QByteArray& json, const QString& kind, const QString& needle) {
  const QJsonDocument doc = QJsonDocument::fromJson(json);
  if (!doc.isObject()) return {};
  const QJsonValue section = doc.object().value(kind);
  if (!section.isObject()) return {};
  for (const QJsonValue& probe : section.toObject().value("probes").toArray()) {
    const QString url = probe.toObject().value("url").toString();
    if (url.contains(needle) && !url.contains("timeout=")) return url;
  }
  return {};
}

void Tester::setStatus(const QString& text) {
  status_ = text;
  Q_EMIT progress();
}

void Tester::start(bool full) {
  // A second request during a test is dropped, so the monitor cannot disturb a manual run.
  if (busy_) return;
  busy_ = true;
  current_ = NetTestResult{};
  current_.at = QDateTime::currentMSecsSinceEpoch();
  full_ = full;
  // Optional overrides. A missing key or one of the wrong type leaves the value in `config_` as it
  // is, and times are limited to 200 to 60000 ms, so 50 becomes 200.
  const nlohmann::json ext = settingsExt("nettest");
  if (ext.is_object()) {
    auto text = [&](const char* key, QString& into) {
      if (ext.contains(key) && ext[key].is_string()) into = QString::fromStdString(ext[key].get<std::string>());
    };
    auto number = [&](const char* key, int& into) {
      if (ext.contains(key) && ext[key].is_number_integer())
        into = std::clamp(ext[key].get<int>(), 200, 60000);
    };
    text("probeList", config_.probeList);
    text("cloudflare", config_.cloudflare);
    text("allowedDomain", config_.allowedDomain);
    number("transferMs", config_.fullTransferMs);
    number("monitorMs", config_.monitorTransferMs);
  }
  const QString setting = QString::fromStdString(Store::get().settings.options.netTestServer).trimmed();
  if (setting.isEmpty() || setting == "Yandex" || setting == "Brivane") {
    server_ = yandexMarker();
  } else if (setting == "Cloudflare") {
    server_ = config_.cloudflare;
  } else {
    server_ = setting.contains("://") ? setting : "https://" + setting;
    while (server_.endsWith('/')) server_.chop(1);
  }
  fallbackUsed_ = false;
  prepare();
}

void Tester::prepare() {
  // fail() also comes here after switching servers, so samples of the first server must not enter
  // the median of the second.
  samples_.clear();
  if (server_ == yandexMarker()) {
    setStatus("Finding a Yandex server");
    QNetworkReply* reply = net_->get(request(config_.probeList, config_.probeListTimeoutMs));
    // The list is read with a cap: a server sending without end is cut off.
    auto body = std::make_shared<QByteArray>();
    auto capError = std::make_shared<QString>();
    const qint64 cap = config_.probeListMaxBytes;
    QObject* scope = replyScope(reply, this);
    connect(reply, &QNetworkReply::readyRead, scope, [reply, body, capError, cap] {
      // Reads up to one byte more than the cap, and that extra byte is what reveals a list that is
      // too long. A cap of 1000 stores 1001 bytes at most.
      body->append(reply->read(cap + 1 - body->size()));
      // The message is stored before abort(), which runs the finished handler at once, and that
      // handler passes the message on.
      if (body->size() > cap && capError->isEmpty()) {
        *capError = QString("the list is larger than %1 bytes").arg(cap);
        reply->abort();
      }
    });
    connect(reply, &QNetworkReply::finished, scope, [this, reply, body, capError] {
      reply->deleteLater();
      // Collects bytes that arrived without a further readyRead, under the same limit, so the size
      // is checked once more below.
      if (capError->isEmpty())
        body->append(reply->read(config_.probeListMaxBytes + 1 - body->size()));
      onProbeList(reply, capError->isEmpty() && body->size() > config_.probeListMaxBytes
                             ? QString("the list is larger than %1 bytes").arg(config_.probeListMaxBytes)
                             : *capError);
    });
    probeBody_ = body;
    return;
  }
  // A download of 0 bytes has no body to wait for, so its duration is close to the round trip.
  latencyUrl_ = server_ + "/__down?bytes=0";
  downloadUrl_ = server_ + QString("/__down?bytes=%1").arg(config_.downloadBytes);
  uploadUrl_ = server_ + "/__up";
  if (full_)
    latency();
  else
    upload();
}

QString Tester::checkProbe(const QString& url) const {
  const QUrl list(config_.probeList);
  const QUrl probe(url);
  if (probe.scheme().compare(list.scheme(), Qt::CaseInsensitive) != 0)
    return "probe " + probe.toDisplayString() + " does not use " + list.scheme();
  const QString domain =
      config_.allowedDomain.isEmpty() ? domainOf(list.host()) : config_.allowedDomain.toLower();
  const QString host = probe.host().toLower();
  // The dot before the domain matters: "ping.yandex.ru" passes for "yandex.ru", while
  // "notyandex.ru" does not.
  if (host != domain && !host.endsWith("." + domain))
    return "probe host " + host + " is outside " + domain;
  return {};
}

void Tester::onProbeList(QNetworkReply* reply, const QString& capError) {
  if (!capError.isEmpty()) return fail("Yandex: no test servers (" + capError + ")");
  const QByteArray body = *probeBody_;
  latencyUrl_ = probeUrl(body, "latency", "/ping");
  downloadUrl_ = probeUrl(body, "download", "/probes/50mb");
  uploadUrl_ = probeUrl(body, "upload", "/upload?");
  if (reply->error() != QNetworkReply::NoError || latencyUrl_.isEmpty() || downloadUrl_.isEmpty() ||
      uploadUrl_.isEmpty()) {
    // A network error is named first, since missing probes are then just its result.
    const QString why = reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                                 : QString("the list names no probes");
    return fail("Yandex: no test servers (" + why + ")");
  }
  // Probes are used only where the list's own service is: a list cannot
  // send the test's traffic to another host or scheme.
  for (const QString& url : {latencyUrl_, downloadUrl_, uploadUrl_}) {
    const QString refusal = checkProbe(url);
    if (!refusal.isEmpty()) {
      qWarning().noquote() << "Network test:" << refusal;
      return fail("Yandex: no test servers (" + refusal + ")");
    }
  }
  // The size named in the URL has to agree with the length of the body that transfer() posts.
  uploadUrl_.replace(QRegularExpression("size=\\d+"), QString("size=%1").arg(config_.uploadBytes));
  if (full_)
    latency();
  else
    upload();
}

// Sends one request at a time and calls itself from the finished handler until six samples are in.
// Parallel requests would delay each other and spoil the figure.
void Tester::latency() {
  setStatus(QString("Latency %1/6").arg(samples_.size() + 1));
  auto timer = std::make_shared<QElapsedTimer>();
  timer->start();
  QNetworkReply* reply = net_->get(request(latencyUrl_, config_.latencyTimeoutMs));
  const QString server = server_;
  connect(reply, &QNetworkReply::finished, replyScope(reply, this), [this, reply, timer, server] {
    reply->deleteLater();
    // Drops a reply that arrives after the test has ended or has moved to the other server.
    if (!busy_ || server != server_) return;
    const double ms = timer->nsecsElapsed() / 1e6;
    if (reply->error() != QNetworkReply::NoError) return fail(reply->errorString());
    samples_.push_back(ms);
    if (samples_.size() < 6) return latency();
    current_.pingMs = latencyOf(samples_);
    download();
  });
}

void Tester::download() {
  transfer(false, 4, config_.fullTransferMs, [this](double rate) {
    if (!busy_ || !current_.error.isEmpty()) return;
    current_.downMbps = rate;
    upload();
  });
}

void Tester::upload() {
  // A monitor run uses two connections and its own duration, which keeps its load on the line
  // lower than that of a full test.
  transfer(true, full_ ? 4 : 2, full_ ? config_.fullTransferMs : config_.monitorTransferMs,
           [this](double rate) {
             if (!busy_ || !current_.error.isEmpty()) return;
             current_.upMbps = rate;
             finish();
           });
}

// Keeps `parallel` requests going until the duration is over, replacing those that finish, and
// then passes the average rate to `done`. After a failure `done` is not called; fail() has taken
// over by then.
void Tester::transfer(bool upload, int parallel, int durationMs, std::function<void(double)> done) {
  if (upload && (!uploadBody_ || uploadBody_->size() != config_.uploadBytes))
    uploadBody_ = std::make_shared<QByteArray>(config_.uploadBytes, 'x');
  auto state = std::make_shared<Transfer>();
  active_ = state;
  const QString prefix = upload ? "Upload: " : "Download: ";
  const QString url = upload ? uploadUrl_ : downloadUrl_;
  std::weak_ptr<Transfer> weak = state;
  state->startOne = [this, weak, upload, url, prefix] {
    auto state = weak.lock();
    if (!state || state->over) return;
    QNetworkRequest r = request(url, 0);
    r.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
    QNetworkReply* reply = upload ? net_->post(r, *uploadBody_) : net_->get(r);
    state->replies << reply;
    QObject* scope = replyScope(reply, this);
    auto counted = std::make_shared<qint64>(0);
    auto count = [weak, counted](qint64 done, qint64) {
      auto state = weak.lock();
      if (!state || state->over) return;
      // Qt reports running totals per request, so the difference to the last report is added: 1000
      // and then 1500 add 1000 and 500. A total that falls back adds nothing.
      state->total += std::max<qint64>(0, done - *counted);
      *counted = done;
    };
    if (upload) {
      connect(reply, &QNetworkReply::uploadProgress, scope, count);
    } else {
      connect(reply, &QNetworkReply::downloadProgress, scope, count);
      // Downloads are dropped as they arrive: nothing piles up.
      connect(reply, &QNetworkReply::readyRead, scope,
              [reply] { reply->skip(reply->bytesAvailable()); });
    }
    connect(reply, &QNetworkReply::finished, scope, [this, reply, weak, prefix] {
      reply->deleteLater();
      auto state = weak.lock();
      if (!state || state->over) return;
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      // The status is 0 when no HTTP answer came, so network errors land in this branch too. They
      // end the test if no byte has moved yet; otherwise the request is replaced.
      if (status < 400) {
        if (reply->error() == QNetworkReply::NoError ||
            reply->error() == QNetworkReply::OperationCanceledError || state->total > 0)
          return state->startOne();
        state->over = true;
        return fail(prefix + reply->errorString());
      }
      // A refusal by the server after data has moved costs one connection, and the others carry
      // on. Before any data it fails the test.
      if (state->total > 0) return;  // dropped, not replaced
      state->over = true;
      fail(prefix + QString("the server answered %1").arg(status));
    });
  };
  // Started before the first request, so connecting counts towards the measured time.
  state->timer.start();
  for (int i = 0; i < parallel; ++i) state->startOne();
  auto* tick = new QTimer(this);
  tick->setInterval(config_.tickMs);
  connect(tick, &QTimer::timeout, this, [this, tick, weak, upload] {
    auto state = weak.lock();
    if (!state || state->over) {
      tick->deleteLater();
      return;
    }
    setStatus(QString("%1 %2 Mbps").arg(upload ? "Upload" : "Download").arg(state->rateMbps(), 0, 'f', 1));
  });
  tick->start();
  // Holds the state by shared pointer, so it stays valid up to the deadline even if `active_` has
  // moved on to another transfer.
  QTimer::singleShot(durationMs, Qt::CoarseTimer, this, [this, state, done] {
    if (!state->over) {
      state->over = true;
      state->abortAll();
      done(state->rateMbps());
    }
    // After a download, done() has already put the upload into `active_`, and that must not be
    // cleared. The release waits for the next pass of the event loop, outside the callbacks now on
    // the stack.
    if (active_ == state) QTimer::singleShot(0, this, [this, state] {
        if (active_ == state) active_.reset();
      });
  });
}

void Tester::fail(const QString& text) {
  if (auto& transfer = active_) {
    transfer->over = true;
    transfer->abortAll();
  }
  QString alternative;
  if (server_ == yandexMarker())
    alternative = config_.cloudflare;
  else if (server_ == config_.cloudflare)
    alternative = yandexMarker();
  // The second server has failed as well. Cutting the note at "), tested" turns "A did not answer
  // (why), tested with B" into "A did not answer (why); B: text", so both reasons are shown.
  if (fallbackUsed_) {
    current_.error = fallbackNote_.section("), tested", 0, 0) + "); " + serverLabel(server_) + ": " + text;
    return finish();
  }
  // A server typed in by the operator has no alternative and fails at once.
  if (!alternative.isEmpty() && current_.upMbps < 0) {
    fallbackUsed_ = true;
    fallbackNote_ = serverLabel(server_) + " did not answer (" + text + "), tested with " +
                    serverLabel(alternative);
    server_ = alternative;
    // Figures of the first server are cleared, so one result does not mix two servers.
    current_.pingMs = -1;
    current_.downMbps = -1;
    return prepare();
  }
  current_.error = text;
  finish();
}

void Tester::finish() {
  // The flag and the result are set before finished() is emitted, because the connected slots read
  // busy() and lastResult(). A failed test also replaces the previous result.
  busy_ = false;
  last_ = current_;
  label_ = serverLabel(server_) + (fallbackUsed_ ? QString::fromUtf8(" — ") + fallbackNote_ : QString());
  status_.clear();
  Q_EMIT finished();
}

}  // namespace brv
