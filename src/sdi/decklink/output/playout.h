// The running DeckLink outputs by output index (0 is External 1): starting
// one on its device and mode, stopping it, the frame hook that feeds them
// and the services of the engine they use.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>

#include "sdi/decklink/output/out_cfg.h"
#include "sdi/decklink/output/runner.h"

namespace brv {
class AudioEngine;
struct AppSettings;
}  // namespace brv

namespace brv::decklink {

struct PlayoutServices {
  Compositor* compositor = nullptr;
  AudioEngine* audio = nullptr;
  std::function<ViewKind(const std::string& source)> viewKind;
  std::function<double()> fps;
  std::function<std::string()> clockKey;
  // +1 / -1 for a view the engine must render (multiview demand, an input).
  std::function<void(const ViewKind& view, int change)> demand;
  std::function<void()> makeCurrent;
};
PlayoutServices& playoutServices();

bool startOutput(int index, const OutCfg& cfg, QString* error);
void stopOutput(int index);
void stopAllOutputs();
bool outputRunning(int index);
// The running outputs, by index; GUI thread.
const std::map<int, std::unique_ptr<Runner>>& runners();
// The engine's clock input changed (or may have).
void refreshClockKey();
// The audio source the External output `index` carries.
std::string outputSource(const AppSettings& settings, int index);

}  // namespace brv::decklink
