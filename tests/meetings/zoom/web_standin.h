// tests/meetings/zoom/web_standin.py: the Brivane web service and the Zoom REST
// API on loopback, pointed at by the settings; and a catcher of the
// addresses the program opens in the browser.
#pragma once

#include <QDesktopServices>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <nlohmann/json.hpp>

#include "app/module_ext.h"
#include "test_support.h"

namespace brv::zoom::test {

class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  UrlCatcher() {
    QDesktopServices::setUrlHandler("https", this, "opened");
    QDesktopServices::setUrlHandler("http", this, "opened");
  }
  ~UrlCatcher() override {
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
  }
  QStringList urls;
 public Q_SLOTS:
  void opened(const QUrl& url) { urls << url.toString(); }
};

class WebStandin {
 public:
  explicit WebStandin(const QStringList& options = {}) {
    proc_.start(
        "/usr/bin/python3",
        QStringList{QString(BRV_SOURCE_DIR) + "/tests/meetings/zoom/web_standin.py", dir_.path()} +
            options);
    // It gives up at once when the stand-in ends.
    brv::test::waitFor(
        [&] {
          return QFile::exists(dir_.filePath("port")) || proc_.state() == QProcess::NotRunning;
        },
        60000);
    port_ = brv::test::readFile(dir_.filePath("port")).toInt();
    setSettingsExt("updater", {{"baseUrl", base().toStdString()}});
    setSettingsExt("zoom", {{"apiBase", (base() + "/v2").toStdString()}});
  }
  ~WebStandin() {
    proc_.kill();
    proc_.waitForFinished(5000);
  }
  QString base() const { return QString("http://127.0.0.1:%1").arg(port_); }
  QString folder() const { return dir_.path(); }
  int port() const { return port_; }
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> out;
    for (const QByteArray& line : brv::test::readFile(dir_.filePath("requests.jsonl")).split('\n'))
      if (!line.isEmpty()) out.push_back(nlohmann::json::parse(line.toStdString(), nullptr, false));
    return out;
  }

 private:
  QTemporaryDir dir_;
  QProcess proc_;
  int port_ = 0;
};

}  // namespace brv::zoom::test
