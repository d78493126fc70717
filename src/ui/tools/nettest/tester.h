// The network test: latency, download and upload of this computer against a
// speed-test server, all on the GUI thread with asynchronous requests. One
// tester for the process runs at most one test at a time: a full test
// (latency, download, upload) or a short monitor test (upload only).
//
// Servers: "Yandex" (a probe list names the latency, download and upload
// probes), "Cloudflare", or any base address offering "/__down?bytes=N" and
// "/__up". When a built-in server does not answer, the other one is tried
// once.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace brv {

struct NetTestResult {
  double pingMs = -1;  // -1: not measured
  double downMbps = -1;
  double upMbps = -1;
  QString error;  // empty when the test succeeded
  qint64 at = 0;  // start, ms since the epoch; 0 before the first test
};

// Addresses, sizes and times of the test. The addresses can be set in the
// settings file under "ext": {"nettest": {"probeList", "cloudflare",
// "allowedDomain", "transferMs", "monitorMs"}}.
struct NetTestConfig {
  QString probeList = "https://yandex.ru/internet/api/v0/get-probes";
  QString cloudflare = "https://speed.cloudflare.com";
  // Probes of the list must lie on this domain (or below it) and use the
  // list's scheme; empty: the list host's own domain.
  QString allowedDomain;
  int latencyTimeoutMs = 5000;
  int probeListTimeoutMs = 8000;
  qint64 probeListMaxBytes = 1 << 20;
  int fullTransferMs = 8000;
  int monitorTransferMs = 4000;
  int tickMs = 250;
  qint64 downloadBytes = 25000000;
  int uploadBytes = 8388608;
};

class Tester : public QObject {
  Q_OBJECT
 public:
  static Tester& get();
  Tester();
  ~Tester() override;

  // Starts a full (true) or monitor (false) test; ignored while one runs.
  void start(bool full);
  bool busy() const { return busy_; }
  const QString& statusText() const { return status_; }
  const NetTestResult& lastResult() const { return last_; }
  const QString& serverLabel() const { return label_; }
  // The values used from the next start on; tests shorten the times.
  NetTestConfig& config() { return config_; }

  // "Yandex (Internetometer)", or the host of an address.
  static QString serverLabel(const QString& server);
  // "latency 12 ms · download 95.3 Mbps · upload 40.1 Mbps", or the error.
  static QString resultSummary(const NetTestResult& result);
  // The third smallest of samples 2 to 6 (the first carries the set-up).
  static double latencyOf(std::vector<double> samples);
  // The first "url" of `kind`'s probes that holds `needle` and no "timeout=".
  static QString probeUrl(const QByteArray& json, const QString& kind, const QString& needle);

 Q_SIGNALS:
  void progress();
  void finished();

 public:
  struct Transfer;

 private:
  void prepare();
  void onProbeList(QNetworkReply* reply, const QString& capError);
  void latency();
  void download();
  void upload();
  void transfer(bool upload, int parallel, int durationMs, std::function<void(double)> done);
  void fail(const QString& text);
  void finish();
  void setStatus(const QString& text);
  QString checkProbe(const QString& url) const;
  QString yandexMarker() const { return QStringLiteral("Yandex"); }

  QNetworkAccessManager* net_;
  NetTestConfig config_;
  QString server_;
  QString label_;
  QString fallbackNote_;
  QString latencyUrl_, downloadUrl_, uploadUrl_;
  bool fallbackUsed_ = false;
  bool busy_ = false;
  NetTestResult current_;
  bool full_ = true;
  NetTestResult last_;
  QString status_;
  std::vector<double> samples_;
  std::shared_ptr<QByteArray> uploadBody_;
  std::shared_ptr<QByteArray> probeBody_;
  std::shared_ptr<Transfer> active_;  // the transfer running now
};

}  // namespace brv
