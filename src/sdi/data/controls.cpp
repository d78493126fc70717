/*
 * Carries out operator requests on the settings and on the running outputs. Requests are checked
 * and built first and then handed, under outputsMutex, to every output; those that send something
 * throw kNoOutput when none runs. The last two caption lines are remembered separately under their
 * own mutex, which is released before the outputs are locked, so the two are not held together.
 */
#include "sdi/data/controls.h"

#include <QtGlobal>
#include <cmath>
#include <deque>
#include <mutex>

#include "app/module_ext.h"
#include "sdi/codec/camera_control.h"
#include "sdi/data/house_clock.h"
#include "sdi/data/records.h"
#include "sdi/data/settings.h"
#include "state/api_error.h"

namespace brv::sdidata {

namespace {

using nlohmann::json;

std::mutex& captionLinesMutex() {
  static std::mutex m;
  return m;
}

std::deque<std::string>& captionLines() {
  static std::deque<std::string> lines;
  return lines;
}

}  // namespace

json outSettings() { return toJson(currentSettings()); }

void setOutSettings(const json& changes) {
  SdiSettings next = currentSettings();
  // The merge works on a copy: if it throws on a wrong type, the settings in force are still
  // untouched.
  mergeSettings(next, changes);
  const SdiSettings before = exchangeSettings(next);
  // Only a changed mode or start value restarts the run clocks; other edits leave a running
  // timecode alone.
  if (before.tcMode != next.tcMode || before.tcStart != next.tcStart) rejam();
  // The stored blob is read again and just its "sdi" key replaced, which preserves whatever else
  // is kept under "decklink".
  json blob = settingsExt("decklink");
  if (!blob.is_object()) blob = json::object();
  blob["sdi"] = toJson(next);
  setSettingsExt("decklink", blob);
  std::lock_guard lock(outputsMutex());
  // Each teletext encoder holds its own page number, so running outputs need the new value pushed
  // to them.
  for (auto& [index, out] : outputs()) out.teletext.pageNumber = next.teletextPage;
}

// With fromDefaults false the stored values go over the current settings instead. When nothing is
// stored the function returns early and the settings stay as they are, whichever flag was passed.
void loadStoredSettings(bool fromDefaults) {
  const json blob = settingsExt("decklink");
  if (!blob.is_object() || !blob.contains("sdi")) return;
  SdiSettings next = fromDefaults ? SdiSettings{} : currentSettings();
  mergeSettingsLeniently(next, blob["sdi"]);
  replaceSettings(next);
}

void captionLine(const std::string& text) {
  const SdiSettings s = currentSettings();
  std::vector<std::string> lines;
  {
    std::lock_guard lock(captionLinesMutex());
    // Remembered before the outputs are checked, so the line stays even if the call then throws.
    // After A, B and C, the list holds B and C.
    captionLines().push_back(text);
    while (captionLines().size() > 2) captionLines().pop_front();
    lines.assign(captionLines().begin(), captionLines().end());
  }
  {
    std::lock_guard lock(outputsMutex());
    if (outputs().empty()) throw ApiError(kNoOutput);
    for (auto& [index, out] : outputs()) {
      if (s.cea608) {
        out.captions.addLine(text);
        out.captionsOn = true;
      }
      if (s.teletext) {
        // Teletext replaces all its rows at once and therefore gets both remembered lines, while
        // the CEA-608 side is given just the new one.
        out.teletext.show(lines);
        out.teletextOn = true;
      }
    }
  }
  if (!s.cea608 && !s.teletext)
    throw ApiError("Captions are off (Settings \xE2\x96\xB8 DeckLink \xE2\x96\xB8 SDI Data: CEA-608/708 or Teletext)");
}

bool captionClear() {
  bool had = false;
  {
    std::lock_guard lock(captionLinesMutex());
    had = !captionLines().empty();
    captionLines().clear();
  }
  std::lock_guard lock(outputsMutex());
  for (auto& [index, out] : outputs()) {
    out.captions.clear();
    // An empty list clears the subtitle. teletextOn and captionsOn are left as they were.
    out.teletext.show({});
  }
  return had || !outputs().empty();
}

void cameraControl(int camera, const std::string& parameter, const std::vector<double>& values,
                   bool offset, const std::string& text) {
  const sdi::CameraParam* p = sdi::findCameraParam(parameter);
  if (!p)
    throw ApiError("Unknown camera parameter " + parameter +
                   " (Iris, Focus, AutoFocus, Zoom, Gain, ISO, WhiteBalance, ShutterSpeed, Lift, "
                   "Gamma, ColorGain, ColorBars \xE2\x80\xA6)");
  std::vector<double> v = values;
  for (double x : v)
    if (!std::isfinite(x)) throw ApiError(p->name + " takes finite numbers (" + p->help + ")");
  // Surplus values are cut rather than refused: three numbers for a parameter of two keep the
  // first two.
  if (p->count > 0 && static_cast<int>(v.size()) > p->count) v.resize(static_cast<size_t>(p->count));
  // Type 5 carries text, so the number checks do not apply to it. Type 0 may come without a value
  // unless its count demands some.
  if (p->type != 5) {
    if (p->type != 0 && v.empty()) throw ApiError(p->name + " needs a value");
    if (p->count > 0 && static_cast<int>(v.size()) < p->count) {
      // One number for a four-value parameter of group 8 sets all four: 1.5 becomes 1.5, 1.5, 1.5,
      // 1.5.
      if (v.size() == 1 && p->group == 8 && p->count == 4)
        v.assign(4, v.front());
      else
        throw ApiError(p->name + " takes " + std::to_string(p->count) + " values (" + p->help + ")");
    }
  }
  const std::vector<uint8_t> command =
      sdi::cameraCommand(camera, p->group, p->parameter, p->type, offset ? 1 : 0, v, text);
  std::lock_guard lock(outputsMutex());
  if (outputs().empty()) throw ApiError(kNoOutput);
  for (auto& [index, out] : outputs()) out.queueCamera(command);
}

void queueAnc(const sdi::Anc& packet) {
  std::lock_guard lock(outputsMutex());
  if (outputs().empty()) throw ApiError(kNoOutput);
  for (auto& [index, out] : outputs()) out.queueSend(packet);
}

int cameraOf(const std::string& inputKey) {
  const json cameras = presetExt("sdiCameras");
  if (!cameras.is_object()) return 0;
  const auto it = cameras.find(inputKey);
  if (it == cameras.end() || !it->is_number_integer()) return 0;
  return it->get<int>();
}

void setCameraOf(const std::string& inputKey, int camera) {
  json cameras = presetExt("sdiCameras");
  if (!cameras.is_object()) cameras = json::object();
  // Zero or less removes the entry, which cameraOf then reads back as 0.
  if (camera <= 0) cameras.erase(inputKey);
  else cameras[inputKey] = camera;
  setPresetExt("sdiCameras", cameras, true);
}

}  // namespace brv::sdidata
