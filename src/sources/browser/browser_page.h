// The page of a Web Browser input: its own dialogs stay quiet unless the
// operator is using the page, console messages carrying the page's audio
// tag go to the sound handler instead of the log, and a remote caller's
// page makes no request into this machine.
#pragma once

#include <QWebEnginePage>
#include <functional>

#include "sources/browser/remote_page_guard.h"

namespace brv::browser {

class BrowserPage : public QWebEnginePage {
 public:
  BrowserPage(QWebEngineProfile* profile, QObject* parent);
  ~BrowserPage() override;

  // "brv-audio-" + 8 lower-case hexadecimal digits + ":".
  const QString& audioTag() const { return audioTag_; }
  // Receives the tagged console messages with the tag removed.
  std::function<void(QStringView)> consoleHandler;
  // True while the Interact window shows the page: dialogs appear then.
  bool interactive = false;
  // Judges the page's requests while it is a remote caller's.
  RemotePageGuard guard;

 protected:
  void javaScriptAlert(const QUrl& origin, const QString& msg) override;
  bool javaScriptConfirm(const QUrl& origin, const QString& msg) override;
  bool javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& defaultValue,
                        QString* result) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int lineNumber, const QString& sourceID) override;
  // A remote caller's page goes nowhere its requests may not go: a redirect
  // or a refresh is judged before it is followed.
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

 private:
  QString audioTag_;
};

// The profile every browser input of the operator's shares, made on first
// use: persistent storage under the data folder's "browser", cache under
// "browser/cache", and the engine's user agent with the program's name
// added.
QWebEngineProfile* sharedProfile();
// The same for the pages of remote callers, under "browser-remote": their
// cookies and storage are not the operator's, and their connections name
// themselves a remote caller's to the connector (browser_environment.h).
QWebEngineProfile* remoteProfile();

}  // namespace brv::browser
