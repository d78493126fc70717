#include "sources/browser/browser_environment.h"

#include <QByteArray>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace brv::browser {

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
  // Pages are rendered in software; the grab reads the finished picture.
  if ((" " + flags + " ").find(" --disable-gpu ") == std::string::npos)
    flags += flags.empty() ? "--disable-gpu" : " --disable-gpu";
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArray::fromStdString(flags));

  // A page view draws through a Qt Quick scene, and every grab renders it.
  // On OpenGL each grab waits on the GUI thread for the GPU the compositor's
  // render thread keeps busy (with llvmpipe, for the same processors), which
  // lengthens every turn of the event loop Chromium also runs on. Chromium
  // already hands over software pictures, so the software scene graph costs
  // little and keeps grabs off the GPU.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qInfo("Web Browser: running as root, the page sandbox is switched off (it cannot start)");
  }
}

}  // namespace brv::browser
