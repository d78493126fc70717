// Freezing the Output: its picture is saved in the data folder's "freeze"
// folder and shown by a Freeze Frame input (an Image input marked
// {"freezeFrame": true}); once that input has a picture the main mix cuts
// to it and the overlays of channels 1 to 8 that were on go off at once, so
// the Output shows no change. Unfreezing cuts back and brings the overlays
// in again with their transitions. A cut elsewhere, or the Freeze Frame
// input going, ends the freeze silently. GUI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brv {
class Engine;
struct ProductionState;
}  // namespace brv

namespace brv::workspace {

struct FrozenOverlay {
  int channel = 0;
  std::string input;
};

struct FreezeState {
  bool frozen = false;
  bool pending = false;  // waiting for the Freeze Frame input's picture
  std::optional<std::string> previousActive;
  std::vector<FrozenOverlay> overlays;  // channels 0..7 that were on
  std::string freezeKey;
};

// Retries of the wait for the Freeze Frame picture, 20 ms apart.
inline constexpr int kFreezeAttempts = 76;

const FreezeState& freezeState();
void resetFreezeState();

// Throws ApiError "No Output picture to freeze" or "Unable to save <path>".
// False when the Output is frozen or waiting for its picture already:
// nothing is done then.
bool freeze(Engine& engine);
// False when the Output is not frozen: nothing is done then.
bool unfreeze(Engine& engine);
// The watcher of production changes.
void followProduction(Engine& engine);
// The key of the Freeze Frame input (by its marker), or none.
std::optional<std::string> freezeFrameInput(const ProductionState& production);

// Runs `then` once the input's source has a picture, testing every 20 ms;
// `otherwise` when it has none after kFreezeAttempts tries.
void whenInputReady(Engine& engine, const std::string& key, std::function<void()> then,
                    std::function<void()> otherwise, int attempt = 0);
// Replaces the test for a picture (tests); empty: the source's frame feed.
void setPictureProbe(std::function<bool(const std::string& key)> probe);

}  // namespace brv::workspace
