/*
 * Carries production state into the SDI data layer and captured SDI data back to the production.
 * One path builds a complete OnAir value from the store and the switcher and publishes it in one
 * step. Another flattens the capture logs into a table of text and feeds it on only when its
 * serialized rows differ from the last ones fed. The start timecode of a recording falls back from
 * the input's own timecode to the house clock and then to the time of day.
 */
#include "sdi/data/production_links.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "app/module_ext.h"
#include "app/store.h"
#include "titles/datasources/data_source_services.h"
#include "engine/engine.h"
#include "sdi/data/capture_log.h"
#include "sdi/data/clock.h"
#include "sdi/data/house_clock.h"
#include "sdi/data/input_state.h"
#include "sdi/data/records.h"
#include "sdi/data/sdi_state.h"
#include "sdi/data/settings.h"

namespace brv::sdidata {

namespace {

using nlohmann::json;

std::string& lastFedRows() {
  static std::string text;
  return text;
}

// Anything but an object with a string under "text" gives an empty cell, so a record that was
// never filled needs no check by the caller.
std::string textOf(const json& record) {
  if (!record.is_object()) return {};
  const auto it = record.find("text");
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

void refreshTallySnapshot(Engine& engine) {
  const Store& store = Store::get();
  const ProductionState& p = store.production;
  OnAir air;
  air.program = p.active.value_or("");
  air.preview = p.preview.value_or("");
  air.programKeys = engine.switcher().programTally();
  air.previewKeys = engine.switcher().previewTally();
  air.recording = p.outputStatus.recording;
  const json cameras = presetExt("sdiCameras");
  if (cameras.is_object()) {
    // Entries that are not integers, or whose key names no present input, are skipped, so one bad
    // entry does not cost the others.
    for (const auto& [key, value] : cameras.items()) {
      if (!value.is_number_integer()) continue;
      const long long n = value.get<long long>();
      if (n < 1 || n > 254) continue;  // outside the camera numbers
      if (!std::as_const(Store::get()).input(key)) continue;
      air.cameras[key] = static_cast<int>(n);
    }
  }
  noteRecording(air.recording);
  setOnAir(std::move(air));
}

void feedDataTable() {
  const ProductionState& p = Store::get().production;
  bool hasDeckLink = false;
  for (const InputState& in : std::as_const(p.inputs))
    hasDeckLink = hasDeckLink || in.type == "DeckLink";
  bool hasSource = false;
  for (const DataSource& ds : p.dataSources) hasSource = hasSource || ds.id == "sdi-data";
  // An existing data source is still fed after the last DeckLink input has left, which cuts its
  // table down to the Output row.
  if (!hasDeckLink && !hasSource) return;

  struct Input {
    std::string key, cell;
    std::string camRecFrom;
  };
  // Gathered before the capture-log lock is taken, so neither the store nor tileBadgeSettings is
  // called while it is held.
  std::vector<Input> inputs;
  for (const InputState& in : std::as_const(p.inputs))
    if (in.type == "DeckLink")
      inputs.push_back({in.key, std::to_string(in.number) + " " + in.title,
                        tileBadgeSettings(in.key).camRecFrom});

  std::vector<std::vector<std::string>> rows;
  const double now = nowMs();
  {
    std::lock_guard lock(captureLogMutex());
    for (const Input& in : inputs) {
      std::vector<std::string> row(9);
      row[0] = in.cell;
      const auto it = captureLog().find(in.key);
      if (it != captureLog().end()) {
        const InputLog& r = it->second;
        // A timecode stamped 1999 ms ago is still shown; at 2000 ms the cell stays empty. An input
        // without a log keeps its row, with only the first cell filled.
        if (!r.timecodes.empty() && now - r.timecodesMs < 2000) row[1] = r.timecodes.front().timecode.str();
        row[2] = r.captions.channelText(1);
        row[3] = r.captions.serviceText(1);
        row[4] = r.teletext.pageText(0);
        row[5] = textOf(r.afd);
        row[6] = r.scte104.empty() ? std::string() : textOf(r.scte104.back());
        row[7] = textOf(r.tally);
        row[8] = camRecording(r, in.camRecFrom, now) ? "REC" : "";
      }
      rows.push_back(std::move(row));
    }
  }
  std::vector<std::string> output(9);
  output[0] = "Output";
  output[1] = houseTimecode(productionFps() ? productionFps()() : 25.0);
  rows.push_back(std::move(output));

  const std::string text = json(rows).dump();
  // The text includes the output's timecode, so a change there feeds the table even when no input
  // changed.
  if (text == lastFedRows()) return;
  lastFedRows() = text;
  DataTable table;
  table.name = "SDI";
  table.columns = {"Input", "Timecode", "Captions CC1", "Captions 708", "Teletext",
                   "AFD", "SCTE-104", "Tally", "Cam Rec"};
  table.rows = std::move(rows);
  feedDataSource("sdi-data", "SDI", "SDI Data", {std::move(table)});
}

void resetDataTable() { lastFedRows().clear(); }

void removeStaleInputs() {
  std::vector<std::string> gone;
  for (const std::string& key : capturedKeys())
    if (!std::as_const(Store::get()).input(key)) gone.push_back(key);
  // Runs after the loop over capturedKeys has ended, so inputs are not closed while that list is
  // being walked.
  for (const std::string& key : gone) inputClosed(key);
}

std::string recordingTimecodeFor(const std::string& inputKey, double fps) {
  SdiSettings s = currentSettings();
  if (!s.recordingTimecode) return {};
  if (!inputKey.empty()) {
    sdi::Timecode tc;
    double age = 0, inputFps = 0;
    if (recentInputTimecode(inputKey, tc, age, inputFps)) {
      // The rate measured on the input wins over the caller's. The timecode is then moved on by
      // its age in whole frames: 10:00:00:00 read 130 ms ago at a nominal rate of 25 gives
      // floor(3.25) = 3, hence 10:00:00:03.
      const int r = sdi::nominalRate(inputFps > 0 ? inputFps : fps);
      const int64_t count =
          sdi::toFrames(tc, r) + static_cast<int64_t>(std::floor(age * r / 1000.0));
      return sdi::fromFrames(count, r, tc.dropFrame).str();
    }
  }
  if (s.tcMode != "Off") return houseTimecode(fps);
  // Changes only the local copy: outputs keep their "Off" mode while the recording still gets a
  // start timecode.
  s.tcMode = "Time of Day";
  int64_t frames = 0;
  houseFrames(s, frames, fps);
  return sdi::fromFrames(frames, sdi::nominalRate(fps), s.dropFrame && sdi::dropRate(fps)).str();
}

}  // namespace brv::sdidata
