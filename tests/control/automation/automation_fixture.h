// The automation engines without devices or timers: an audio engine whose
// pre-fader meters the test writes and whose automation gains it records,
// a switch that records cuts and transitions, and a virtual clock.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/registries/dialog_registry.h"
#include "app/store.h"
#include "control/automation/autodirector/auto_director.h"
#include "control/automation/automation_common.h"
#include "control/automation/ducking/ducker.h"
#include "engine/audio_engine.h"
#include "engine/engine_test_support.h"
#include "engine/mix/audio_types.h"

namespace brv::test {

class MeterAudio : public AudioEngine {
 public:
  void start() override {}
  void stop() override {}
  void setDevice(const std::string&, const std::string&, const std::string&) override {}
  void setAutomationGain(const std::string& key, float gain) override {
    calls.emplace_back(key, gain);
    if (gain == 1.0f) gains.erase(key);
    else gains[key] = gain;
  }
  float automationGain(const std::string& key) const override {
    const auto it = gains.find(key);
    return it == gains.end() ? 1.0f : it->second;
  }
  // Both pre-fader channels of the strip at `db` dBFS (-120 or less: 0).
  void setLevel(const std::string& key, double db) {
    const float linear = db <= -120 ? 0.0f : static_cast<float>(std::pow(10.0, db / 20.0));
    auto m = meters(key);
    m->preL = linear;
    m->preR = linear * 0.5f;
  }
  double gainDb(const std::string& key) const { return 20.0 * std::log10(automationGain(key)); }

  std::map<std::string, float> gains;
  std::vector<std::pair<std::string, float>> calls;
};

inline double& virtualNow() {
  static double now = 1000.0;
  return now;
}

// A fresh production, the clock at 1 s, the engines stepped by hand.
inline void startAutomation(MeterAudio& audio) {
  resetProduction();
  // The automation engines and the Tools menu are the process's: no rows,
  // settings or menu entries of earlier tests.
  automation::AutoDirector& director = automation::AutoDirector::instance();
  director.load();
  director.switches = 0;
  director.live.clear();
  // The gains an earlier test's rules applied went with its audio engine.
  automation::attach(nullptr, nullptr);
  automation::Ducker::instance().appliedGains.clear();
  automation::Ducker::instance().load();
  ToolsMenuRegistry::list().clear();
  virtualNow() = 1000.0;
  automation::setClockForTests([] { return virtualNow(); });
  automation::attach(nullptr, &audio);
  automation::AutoDirector::instance().setManualTicks(true);
  automation::Ducker::instance().setManualTicks(true);
}

}  // namespace brv::test
