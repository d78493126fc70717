// The control side of the SDI data layer: the settings' JSON form and
// their change (stored in the application settings, re-jamming the run
// clocks, telling the outputs), caption lines, camera-control commands,
// one-shot packets and the camera numbers of inputs. GUI thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sdi/codec/anc.h"

namespace brv::sdidata {

inline constexpr const char* kNoOutput =
    "No DeckLink output is running (External with a DeckLink renderer)";

nlohmann::json outSettings();
// Throws the JSON library's type error for a key of the wrong type.
void setOutSettings(const nlohmann::json& changes);
// The stored "sdi" object of the settings blob "decklink" over the
// defaults (start-up and settings reloads); wrong types keep defaults.
void loadStoredSettings(bool fromDefaults);

void captionLine(const std::string& text);
// Forgets the caption lines sent and clears the captions of every running
// output; false when there were neither.
bool captionClear();
void cameraControl(int camera, const std::string& parameter, const std::vector<double>& values,
                   bool offset, const std::string& text);
// A copy on every running output's send queue.
void queueAnc(const sdi::Anc& packet);

// "sdiCameras" of the production: 0 for none or a value of the wrong type.
int cameraOf(const std::string& inputKey);
void setCameraOf(const std::string& inputKey, int camera);

}  // namespace brv::sdidata
