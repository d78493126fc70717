// The update check: the request runs on a worker thread of its own, the
// result is handled on the GUI thread.
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#include "app/bounded_network.h"
#include "app/module_ext.h"
#include "app/paths.h"
#include "app/queued_call.h"
#include "ui/kit/toast.h"
#include "updater/update/updater_request.h"
#include "updater/update/updater_state.h"
#include "updater/update/version.h"
#include "updater/updater.h"

namespace brv::updater {

namespace {

// One update check. Its inputs are fixed by the constructor, and run() leaves the updater's shared
// state alone: the answer goes back to the GUI thread as a queued call to handleCheckResult().
class CheckThread : public QThread {
 public:
  CheckThread(QUrl url, QByteArray body, int timeoutMs, bool interactive)
      : url_(std::move(url)), body_(std::move(body)), timeoutMs_(timeoutMs),
        interactive_(interactive) {}

 protected:
  void run() override {
    CheckReply result;
    // This text stays only when the loop ends before the reply does, as when the application
    // quits.
    result.error = QStringLiteral("the request was stopped");
    {
      // Created inside run() so that it belongs to the worker thread, where its reply and event
      // loop are used. The block ends its life before the result is handed over.
      BoundedNetworkAccess manager;
      QNetworkRequest request = updaterRequest(url_, timeoutMs_);
      request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
      QNetworkReply* reply = manager.post(request, body_);
      guardRedirects(reply);
      QEventLoop loop;
      QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
      // A reply that is already finished would not signal again, and the loop would then wait for
      // nothing.
      if (!reply->isFinished()) loop.exec();
      if (reply->isFinished()) {
        result.status = replyStatus(reply);
        result.body = replyBody(reply);
        result.error = replyError(reply);
        // Gives a timeout a readable text: 2500 ms becomes "no answer within 2.5 s". When
        // replyCutOff() holds, the text from replyError() stays.
        if (!replyCutOff(reply) && (reply->error() == QNetworkReply::OperationCanceledError ||
                                    reply->error() == QNetworkReply::TimeoutError))
          result.error = "no answer within " + QString::number(timeoutMs_ / 1000.0) + " s";
        if (result.status == 0 && result.error.isEmpty()) result.error = "no reply";
      } else {
        reply->abort();
      }
      delete reply;
    }
    // The queued call may run after this thread object is deleted, so it captures copies and not
    // `this`.
    const bool interactive = interactive_;
    const bool loopback = isLoopback(url_);
    queueCall(qApp, [result, interactive, loopback] {
      handleCheckResult(result, interactive, loopback);
    });
  }

 private:
  QUrl url_;
  QByteArray body_;
  int timeoutMs_;
  bool interactive_;
};

void saveChangelog(const nlohmann::json& changelog) {
  QFile file(Paths::dataDir() + "/changelog.json");
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  file.write(QByteArray::fromStdString(changelog.dump()));
}

}  // namespace

// Created on first use and shared without a lock: check() and handleCheckResult() both use it on
// the GUI thread.
UpdaterState& state() {
  static UpdaterState s;
  return s;
}

QString baseUrl() {
  const nlohmann::json blob = settingsExt("updater");
  // The order matters: reading a missing key of a constant JSON object is undefined, and get()
  // throws when the value is not a string.
  if (blob.is_object() && blob.contains("baseUrl") && blob["baseUrl"].is_string())
    return QString::fromStdString(blob["baseUrl"].get<std::string>()).trimmed();
  return {};
}

QString updatesDir() {
  return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/updates";
}

QString availableVersion() { return state().release ? state().release->version : QString(); }

void check(bool interactive) {
  UpdaterState& s = state();
  if (s.inFlight) return;
  const QString base = baseUrl();
  if (base.isEmpty()) {
    if (interactive)
      showError("No update server is set: its address is the setting updater.baseUrl.",
                "Brivane");
    return;
  }
  const QUrl url = checkUrl(base);
  if (!addressAllowed(url)) {
    if (interactive)
      showError("The update server's address must begin with https://: " + base, "Brivane");
    return;
  }
  // Set only after the early returns, so a missing or refused address does not block later checks.
  // handleCheckResult() clears it; until then further calls to check() do nothing.
  s.inFlight = true;
  auto* thread =
      new CheckThread(url, requestBody(appVersion(), platformName()), s.transferTimeoutMs,
                      interactive);
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  QPointer<QThread> guard(thread);
  // On quitting, quit() ends the worker's event loop, so run() aborts the request, and the wait
  // gives it up to 3 s to finish. The guard covers a thread that has already deleted itself.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, thread, [guard] {
    if (!guard) return;
    guard->quit();
    guard->wait(3000);
  });
  thread->start(QThread::InheritPriority);
}

// Ends every check that was started. A failure keeps the release found earlier, while a valid
// answer either replaces it or, when nothing is available, clears it. Messages and the release
// window appear only for an interactive check.
void handleCheckResult(const CheckReply& reply, bool interactive, bool loopback) {
  UpdaterState& s = state();
  s.inFlight = false;
  const CheckOutcome outcome = readCheckReply(reply, appVersion(), platformName());
  if (outcome.kind == CheckOutcome::Kind::Failed) {
    if (interactive) showError(outcome.message, "Brivane");
    return;
  }
  if (!outcome.changelog.empty()) {
    saveChangelog(outcome.changelog);
    if (s.refreshWhatsNew) s.refreshWhatsNew();
  }
  if (outcome.kind == CheckOutcome::Kind::Available) {
    Release release = outcome.release;
    release.fromLoopback = loopback;
    // Stored before the callbacks run, so that they see the new release in state().
    s.release = release;
    if (s.releaseChanged) s.releaseChanged();
    if (interactive && s.showRelease) s.showRelease();
    return;
  }
  s.release.reset();
  if (s.releaseChanged) s.releaseChanged();
  if (interactive) showToast(outcome.message, 4000);
}

}  // namespace brv::updater
