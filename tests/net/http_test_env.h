// Test environment of the HTTP server: a server started on a free port (not
// answering the network until the route table is frozen, so `handle` is
// called directly), a web root of small files, and synthetic requests.
#pragma once

#include <httplib.h>

#include <QByteArray>
#include <QTemporaryDir>

#include "net/http/http_server.h"
#include "net_test_env.h"
#include "tcp_client.h"

namespace brv::test {

struct HttpReplyView {
  int status = 0;
  std::string body;
  httplib::Headers headers;

  std::string header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  bool has(const std::string& name) const { return headers.count(name) != 0; }
};

inline std::string base64(const std::string& text) {
  const QByteArray b = QByteArray::fromStdString(text).toBase64();
  return b.toStdString();
}

struct HttpTest : NetTest {
  QTemporaryDir web;
  QTemporaryDir lan;
  net::HttpServer server;
  WebSettings settings;

  void SetUp() override {
    NetTest::SetUp();
    for (const char* name :
         {"index.html", "controller.html", "tally.html", "titles.html", "telestrator.html",
          "site.css", "css/site.css", "PHOTO.JPG", "noext", "sub/inner.txt"})
      writeFile(web.path() + "/" + name, QByteArray("file ") + name);
    writeFile(lan.path() + "/stream.m3u8", "#EXTM3U");
    writeFile(lan.path() + "/subseg1.ts", "segment");
    settings.port = freeLoopbackPort();
    restart();
  }

  // The server's threads end before the route table its workers read is
  // emptied for the next test.
  void TearDown() override {
    server.stop();
    NetTest::TearDown();
  }

  void restart() {
    QString error;
    ASSERT_TRUE(server.start(settings, web.path(), lan.path(), &error)) << error.toStdString();
  }

  void apply() { server.setSettings(settings); }

  // One request as the library would hand it over: `target` is the raw
  // request target; the path is its decoded part before "?".
  HttpReplyView call(const std::string& method, const std::string& target,
                     httplib::Headers headers = {}, const std::string& peer = "192.168.1.20",
                     const std::string& body = {}) {
    httplib::Request request;
    request.method = method;
    request.target = target;
    const std::size_t q = target.find('?');
    request.path = QByteArray::fromPercentEncoding(QByteArray::fromStdString(target.substr(0, q)))
                       .toStdString();
    if (q != std::string::npos) {
      for (const QByteArray& pair : QByteArray::fromStdString(target.substr(q + 1)).split('&')) {
        const qsizetype eq = pair.indexOf('=');
        request.params.emplace(
            QByteArray::fromPercentEncoding(pair.left(eq)).toStdString(),
            eq < 0 ? std::string()
                   : QByteArray::fromPercentEncoding(pair.mid(eq + 1)).toStdString());
      }
    }
    if (!headers.count("Host")) headers.emplace("Host", "localhost:8088");
    request.headers = std::move(headers);
    request.remote_addr = peer;
    request.local_addr = "192.168.1.5";
    request.body = body;
    httplib::Response response;
    try {
      server.handle(request, response);
    } catch (...) {
      net::HttpServer::answerException(response, std::current_exception());
    }
    return {response.status, response.body, response.headers};
  }

  HttpReplyView get(const std::string& target, httplib::Headers headers = {},
                    const std::string& peer = "192.168.1.20") {
    return call("GET", target, std::move(headers), peer);
  }
};

}  // namespace brv::test
