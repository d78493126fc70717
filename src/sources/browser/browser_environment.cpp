#include "sources/browser/browser_environment.h"

#include <unistd.h>
#include <QByteArray>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>
#include <sstream>
#include <vector>

#include "app/remote_connector.h"

namespace brv::browser {

namespace {
bool useConnector = false;
}  // namespace

bool pagesUseConnector() { return useConnector; }

std::string withoutRemoteDebugging(const std::string& flags) {
  std::istringstream in(flags);
  std::vector<std::string> kept;
  std::string word;
  bool skipValue = false;
  while (in >> word) {
    if (skipValue && word.rfind("--", 0) != 0) {
      skipValue = false;
      continue;
    }
    skipValue = false;
    if (word.rfind("--remote-debugging", 0) == 0) {
      skipValue = word.find('=') == std::string::npos;
      continue;
    }
    kept.push_back(word);
  }
  std::string out;
  for (const std::string& w : kept) out += (out.empty() ? "" : " ") + w;
  return out;
}

void prepareWebEngineEnvironment() {
  static bool done = false;
  if (done) return;
  done = true;

  std::string flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").toStdString();
  if (!qEnvironmentVariableIsSet("BRV_BROWSER_DEBUG")) {
    if (qEnvironmentVariableIsSet("QTWEBENGINE_REMOTE_DEBUGGING")) {
      qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
      qWarning("Web Browser: QTWEBENGINE_REMOTE_DEBUGGING ignored (set BRV_BROWSER_DEBUG to allow "
               "remote debugging)");
    }
    const std::string cleaned = withoutRemoteDebugging(flags);
    if (cleaned != flags)
      qWarning("Web Browser: remote debugging flags removed from QTWEBENGINE_CHROMIUM_FLAGS (set "
               "BRV_BROWSER_DEBUG to allow them)");
    flags = cleaned;
  }
  // A proxy the operator set keeps the pages' connections; else the
  // connector has them, loopback too (the engine goes straight to loopback
  // addresses past any proxy unless told otherwise).
  if (flags.find("--proxy-server") == std::string::npos) {
    if (const quint16 port = RemoteConnector::get().port(); port != 0) {
      flags += std::string(flags.empty() ? "" : " ") +
               "--proxy-server=http://127.0.0.1:" + std::to_string(port) +
               " --proxy-bypass-list=<-loopback>";
      useConnector = true;
    }
  } else {
    qInfo(
        "Web Browser: the pages connect through the proxy set for them; a remote caller's page "
        "is judged as it asks");
  }
  // Pages are rendered in software; the grab reads the finished picture.
  if ((" " + flags + " ").find(" --disable-gpu ") == std::string::npos)
    flags += flags.empty() ? "--disable-gpu" : " --disable-gpu";
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArray::fromStdString(flags));
  // The page widgets draw Chromium's software frames with Qt Quick's
  // software renderer: the picture a page drew stays in memory for the grab,
  // and a page uses none of the GPU the production draws with (on a software
  // rasteriser, a page's scene drawn and read back through OpenGL held up
  // the program's own frames). Only the pages use Qt Quick.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qInfo("Web Browser: running as root, the page sandbox is switched off (it cannot start)");
  }
}

}  // namespace brv::browser
