// A running OSC server on a free loopback port, its engine, and a client
// socket that sends datagrams and collects the replies.
#pragma once

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <memory>
#include <vector>

#include "app/module_ext.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "control/osc/osc_server.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "free_port.h"
#include "state/api_error.h"
#include "test_support.h"

namespace brv::test {

struct OscClient {
  QUdpSocket socket;
  std::vector<QNetworkDatagram> got;

  explicit OscClient(const QHostAddress& address = QHostAddress::LocalHost) {
    socket.bind(address, 0);
    QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
      while (socket.hasPendingDatagrams()) got.push_back(socket.receiveDatagram());
    });
  }
  quint16 port() const { return socket.localPort(); }
  void send(const std::string& bytes, quint16 to) {
    socket.writeDatagram(bytes.data(), static_cast<qint64>(bytes.size()), QHostAddress::LocalHost, to);
  }
  void send(const osc::Message& m, quint16 to) { send(osc::encode(m), to); }
  // The decoded messages received so far.
  std::vector<osc::Message> messages() const {
    std::vector<osc::Message> list;
    for (const auto& d : got) {
      std::vector<osc::Timed> out;
      osc::decode(d.data().constData(), static_cast<std::size_t>(d.data().size()), out);
      for (auto& t : out) list.push_back(std::move(t.message));
    }
    return list;
  }
  // The decoded messages of one address received so far: a check counts
  // what it asserts, never the server's state feedback that may come
  // between the answers it waits for.
  std::vector<osc::Message> messages(const std::string& address) const {
    std::vector<osc::Message> list = messages();
    std::erase_if(list, [&address](const osc::Message& m) { return m.address != address; });
    return list;
  }
  // The /brv/error answers received, as "address reason".
  std::vector<std::string> errors() const {
    std::vector<std::string> texts;
    for (const osc::Message& m : messages())
      if (m.address == "/brv/error" && m.args.size() == 2)
        texts.push_back(m.args[0].s + " " + m.args[1].s);
    return texts;
  }
  bool waitForAddress(const std::string& address, int timeoutMs = 30000) {
    return waitFor(
        [&] {
          for (const auto& m : messages())
            if (m.address == address) return true;
          return false;
        },
        timeoutMs);
  }
};

struct OscFixture {
  Engine engine;
  quint16 port = freeLoopbackPort(true);
  std::unique_ptr<OscServer> server;

  explicit OscFixture(nlohmann::json extra = nlohmann::json::object()) {
    // An earlier test's checkpoint still being written would hold this
    // test's calls for their turn.
    waitForCheckpoints();
    QCoreApplication::processEvents();
    nlohmann::json blob = {{"enabled", true}, {"port", port}};
    for (auto& [k, v] : extra.items()) blob[k] = v;
    setSettingsExt("osc", blob);
    server = std::make_unique<OscServer>(engine, Store::get());
    OscServer::setInstance(server.get());
    server->init();
    // The operator's work as it stands is kept now: a checkpoint written
    // ahead of the test's first call would hold it for the writer.
    checkpointBeforeRemoteChange();
    waitForCheckpoints();
    QCoreApplication::processEvents();
  }
  ~OscFixture() { OscServer::setInstance(nullptr); }

  // The log entries of one direction, as "address types args".
  std::vector<std::string> entries(char dir) const {
    std::vector<std::string> list;
    for (const auto& e : server->log)
      if (e.dir == dir)
        list.push_back((e.address + " " + e.types + " " + e.args).trimmed().toStdString());
    return list;
  }
  bool hasError(const QString& text) const {
    for (const auto& e : server->log)
      if (e.dir == '!' && e.args.contains(text)) return true;
    return false;
  }
};

}  // namespace brv::test
