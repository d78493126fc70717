// PTZ tests: the module started as the application does, with the UDP
// socket and the HTTP client replaced by recorders.
#pragma once

#include <QHostAddress>
#include <string>
#include <vector>

#include "app/store.h"
#include "control/ptz/ptz_control.h"
#include "control/ptz/ptz_module.h"
#include "control/ptz/ptz_target.h"
#include "control/ptz/ptz_wire.h"
#include "control/ptz/visca.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "state/input_state.h"
#include "test_support.h"

namespace brv::test {

// Runs an engine with the PTZ module and keeps what would go to the network in datagrams and
// requests. SetUp installs the recorders before the module starts, and TearDown stops the module
// before it removes them. In between, camera() puts inputs in the store and call() runs functions
// on them.
struct SentDatagram {
  std::string to;  // "address:port"
  QByteArray bytes;
};

// Hex bytes as "81 01 06 04 FF".
inline std::string hexOf(const QByteArray& bytes) {
  return bytes.toHex(' ').toUpper().toStdString();
}

class PtzFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProduction();
    // The sequence counter and the resolved hosts outlive a test, so both are reset to make the
    // first over-IP datagram carry sequence 1.
    ptz::resetViscaSequence();
    ptz::forgetResolvedHosts();
    ptz::setDatagramSink([this](const QHostAddress& a, quint16 port, const QByteArray& bytes) {
      datagrams.push_back({a.toString().toStdString() + ":" + std::to_string(port), bytes});
      // Recorded before the result is returned, so failed sends are counted too.
      return udpWorks;
    });
    ptz::setHttpSink([this](const QUrl& url, ptz::SendDone done) {
      requests.push_back(url.toString(QUrl::FullyEncoded).toStdString());
      if (done) done(httpWorks);
    });
    modules.start({{"ptz", &ptz::init, &ptz::shutdown}}, context);
  }
  void TearDown() override {
    modules.stop();
    ptz::setDatagramSink({});
    ptz::setHttpSink({});
  }

  // Adds an input with PTZ settings.
  InputState& camera(const std::string& key, const std::string& deviceType,
                     const std::string& address, bool tally = false) {
    InputState& in = addInput(key, "Cam " + key);
    in.ptz = PtzState{};
    in.ptz->deviceType = deviceType;
    in.ptz->address = address;
    in.ptz->tally = tally;
    return in;
  }

  // An empty input or value is left out of the call, so it means "not given". An ApiError passes
  // through to the test.
  std::string call(const std::string& function, const std::string& input,
                   const std::string& value = "") {
    FunctionCall c;
    c["Function"] = function;
    if (!input.empty()) c["Input"] = input;
    if (!value.empty()) c["Value"] = value;
    return engine.functions().execute(c);
  }

  std::vector<std::string> sentHex() const {
    std::vector<std::string> out;
    for (const auto& d : datagrams) out.push_back(hexOf(d.bytes));
    return out;
  }

  ptz::Control& control() { return *ptz::control(); }
  Store& store() { return Store::get(); }

  Engine engine;
  // Built from engine, which therefore has to be declared before it.
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  std::vector<SentDatagram> datagrams;
  std::vector<std::string> requests;
  bool udpWorks = true;
  bool httpWorks = true;
};

}  // namespace brv::test
