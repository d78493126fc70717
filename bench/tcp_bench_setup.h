// What the TCP benchmarks share: a production of ten inputs and a TCP API
// listening on a free loopback port.
#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <cstdio>
#include <string>

#include "app/store.h"
#include "engine/engine.h"
#include "net/api.h"
#include "net/tcp_api.h"

namespace brv::bench {

inline void setUpTenInputs() {
  Store& store = Store::get();
  for (int i = 0; i < 10; ++i) {
    InputState in;
    in.key = "key-" + std::to_string(i);
    in.number = i + 1;
    in.title = "Input " + std::to_string(i + 1);
    store.production.inputs.push_back(in);
  }
  store.production.preview = "key-1";
  store.production.active = "key-0";
  net::api::setEngine(&Engine::get());
}

// The port listened on, or 0 (said on stderr).
inline quint16 listenOnLoopback(net::TcpApi& api) {
  QString error;
  quint16 port = 0;
  for (int attempt = 0; attempt < 5 && !api.isListening(); ++attempt) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    port = probe.serverPort();
    probe.close();
    api.start(port, true, &error, QHostAddress(QHostAddress::LocalHost));
  }
  if (api.isListening()) return port;
  std::fprintf(stderr, "cannot listen: %s\n", qPrintable(error));
  return 0;
}

}  // namespace brv::bench
