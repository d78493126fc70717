// The page of a Web Browser input: its own dialogs stay quiet unless the
// operator is using the page, and console messages carrying the page's
// audio tag go to the sound handler instead of the log.
#pragma once

#include <QWebEnginePage>
#include <functional>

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

 protected:
  void javaScriptAlert(const QUrl& origin, const QString& msg) override;
  bool javaScriptConfirm(const QUrl& origin, const QString& msg) override;
  bool javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& defaultValue,
                        QString* result) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int lineNumber, const QString& sourceID) override;

 private:
  QString audioTag_;
};

// The profile every browser input shares, made on first use: persistent
// storage under the data folder's "browser", cache under "browser/cache",
// and the engine's user agent with the program's name added.
QWebEngineProfile* sharedProfile();

}  // namespace brv::browser
