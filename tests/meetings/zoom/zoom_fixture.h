// A Zoom input, its service and tests/meetings/fake_zoom_plugin.py as the
// plug-in, with the plug-in's transcript (JSON lines) in a temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "app/paths.h"
#include "app/store.h"
#include "engine/engine.h"
#include "meetings/zoom/delivery.h"
#include "meetings/zoom/service.h"
#include "meetings/zoom/zoom.h"
#include "test_support.h"

namespace brv::zoom::test {

// Gives each Zoom test a temporary data folder, an empty production and default settings, and
// names the fake plug-in and its log in the environment. A test adds inputs with addZoomInput(),
// then calls start(), which passes its words to the fake plug-in through the environment. What the
// plug-in was sent is read back from the log by received(), which filters transcript(). TearDown
// stops the service before it clears the variables.
inline QString fakePlugin() {
  return QString(BRV_SOURCE_DIR) + QStringLiteral("/tests/meetings/fake_zoom_plugin.py");
}

class ZoomFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    Paths::setDataDirOverride(dir_.path());
    Store::get().production = ProductionState();
    Store::get().settings = AppSettings();
    log_ = dir_.filePath("plugin.log");
    qputenv("BRV_ZOOM_PLUGIN", fakePlugin().toLocal8Bit());
    qputenv("BRV_FAKE_ZOOM_LOG", log_.toLocal8Bit());
    qputenv("BRV_ZOOM_SIMULATE", "1");
    qunsetenv("BRV_FAKE_ZOOM");
    resetPluginCaps();
  }
  void TearDown() override {
    shutdownService();
    // Just these two keys are forgotten, so a test that uses another key has to forget it itself.
    delivery::forget("z1");
    delivery::forget("z2");
    qunsetenv("BRV_FAKE_ZOOM");
    qunsetenv("BRV_ZOOM_SIMULATE");
    qunsetenv("BRV_ZOOM_PLUGIN");
    resetPluginCaps();
  }

  // A Zoom input set up for the simulated meeting 123 456 789.
  InputState& addZoomInput(const std::string& key,
                           nlohmann::json params = nlohmann::json::object()) {
    MeetingSetup setup;
    setup.id = "123 456 789";
    setup.password = "pw";
    setup.simulate = true;
    // Replaces a "meeting" that the caller put into params; other entries are kept.
    params["meeting"] = setup;
    InputState in;
    in.key = key;
    in.type = "Zoom";
    in.title = "Zoom";
    in.source.params = params;
    Store::get().production.inputs.push_back(in);
    Store::get().renumber();
    return Store::get().production.inputs.back();
  }

  void start(const char* words = "") {
    // A child process gets its environment when it starts, so the words are set before the service
    // is.
    qputenv("BRV_FAKE_ZOOM", words);
    initService(engine_);
  }

  bool waitFor(const std::function<bool()>& done, int ms = 30000) {
    return brv::test::waitFor(done, ms);
  }

  // Every JSON line of the plug-in's transcript.
  std::vector<nlohmann::json> transcript() const {
    std::vector<nlohmann::json> out;
    QFile file(log_);
    if (!file.open(QIODevice::ReadOnly)) return out;
    // The piece after the last line break is empty and skipped. A line caught half written parses
    // to a discarded value and throws nothing; received() passes over it, as it contains no "in".
    for (const QByteArray& line : file.readAll().split('\n'))
      if (!line.isEmpty()) out.push_back(nlohmann::json::parse(line.toStdString(), nullptr, false));
    return out;
  }
  // The messages the plug-in received with this "t".
  std::vector<nlohmann::json> received(const std::string& t) const {
    std::vector<nlohmann::json> out;
    for (const auto& line : transcript())
      if (line.contains("in") && line["in"].value("t", "") == t) out.push_back(line["in"]);
    return out;
  }

  QTemporaryDir dir_;
  QString log_;
  // Declared last and so destroyed first: the folder outlasts the engine.
  Engine engine_;
};

}  // namespace brv::zoom::test
