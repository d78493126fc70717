/*
 * Answers a page's dialogs, sorts its console output and judges where it may go, and makes the two
 * profiles that pages are opened with. Dialogs depend on `interactive` and navigation on the
 * guard's `active` flag, both public members set from outside. The guard is also installed as the
 * page's request interceptor, so requests and navigation share one object.
 */
#include "sources/browser/browser_page.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QWebEngineProfile>

#include "app/paths.h"
#include "app/remote_address.h"
#include "state/masked_address.h"

namespace brv::browser {

// The tag holds a random 32-bit number padded to eight digits, so 0x2f is written "0000002f".
// Being random, it is unlikely to turn up in a page's ordinary messages.
BrowserPage::BrowserPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent),
      audioTag_(QStringLiteral("brv-audio-%1:")
                    .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))) {
  setUrlRequestInterceptor(&guard);
}

// The guard is a member and is destroyed before the base class, so the base must let go of it
// first.
BrowserPage::~BrowserPage() { setUrlRequestInterceptor(nullptr); }

void BrowserPage::javaScriptAlert(const QUrl& origin, const QString& msg) {
  if (interactive) return QWebEnginePage::javaScriptAlert(origin, msg);
  qInfo("Web Browser alert: %s", qPrintable(msg));
}

bool BrowserPage::javaScriptConfirm(const QUrl& origin, const QString& msg) {
  if (interactive) return QWebEnginePage::javaScriptConfirm(origin, msg);
  qInfo("Web Browser confirm: %s", qPrintable(msg));
  // The same answer as Cancel, given at once, so the page's script does not wait for an operator.
  return false;
}

bool BrowserPage::javaScriptPrompt(const QUrl& origin, const QString& msg,
                                   const QString& defaultValue, QString* result) {
  if (interactive) return QWebEnginePage::javaScriptPrompt(origin, msg, defaultValue, result);
  return false;
}

void BrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                           const QString& message, int lineNumber,
                                           const QString& sourceID) {
  if (message.startsWith(audioTag_)) {
    // A tagged message is kept from the log even when no handler is set. The view points into
    // `message`, so a handler must copy what it wants to keep.
    if (consoleHandler) consoleHandler(QStringView(message).mid(audioTag_.size()));
    return;
  }
  QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // Subframes are judged like the main frame, since isMainFrame is not asked.
  if (guard.active && !remotePageMayRequest(url)) {
    qWarning("Web Browser: a remote caller's page is not taken to %s%s",
             maskedAddress(url.toString().toStdString()).c_str(), kRemoteAddressRule);
    if (guard.refused) guard.refused(url);
    return false;
  }
  return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

namespace {

QWebEngineProfile* makeProfile(const QString& name, const QString& folder) {
  // The application object becomes the parent and deletes the profile, so it must exist before the
  // first call.
  auto* p = new QWebEngineProfile(name, QCoreApplication::instance());
  p->setPersistentStoragePath(Paths::dataDir() + "/" + folder);
  p->setCachePath(Paths::dataDir() + "/" + folder + "/cache");
  p->setHttpUserAgent(p->httpUserAgent() + " Brivane/1.0 zAro/29");
  return p;
}

}  // namespace

QWebEngineProfile* sharedProfile() {
  // Made once per process; later calls return the same profile.
  static QWebEngineProfile* profile =
      makeProfile(QStringLiteral("Brivane"), QStringLiteral("browser"));
  return profile;
}

QWebEngineProfile* remoteProfile() {
  static QWebEngineProfile* profile =
      makeProfile(QStringLiteral("BrivaneRemote"), QStringLiteral("browser-remote"));
  return profile;
}

}  // namespace brv::browser
