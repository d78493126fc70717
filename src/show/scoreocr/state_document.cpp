/*
 * Joins each reader's configuration with its live results, looked up by reader id and possibly
 * absent, and with its input from the store, to build one JSON document. The same reader list
 * gives a data source its note, whose text and callbacks depend on whether the reader is running.
 * Those callbacks can run long after the call, so they hold copied ids and names and ask the
 * runtime for current state.
 */
#include "show/scoreocr/state_document.h"

#include <memory>
#include <utility>
#include <vector>

#include "app/store.h"
#include "show/scoreocr/reading_rules.h"
#include "show/scoreocr/readers.h"
#include "show/scoreocr/runtime.h"
#include "show/scoreocr/text_engine.h"

namespace brv::ocr {

namespace {

using nlohmann::json;

// A region without a reading keeps the defaults, so each entry has the same keys; its confidence
// is then -1, distinct from a reading scored 0.
json regionJson(const OcrRegion& region, const ReaderLive* live) {
  json j{{"id", region.id},     {"name", region.name}, {"kind", region.kind},
         {"field", region.field}, {"value", ""},        {"raw", ""},
         {"confidence", -1.0},  {"accepted", false},   {"blank", false},
         {"reused", false},     {"error", ""}};
  if (live)
    if (const auto it = live->readings.find(region.id); it != live->readings.end()) {
      const RegionReading& r = it->second;
      j["value"] = r.value;
      j["raw"] = r.raw;
      j["confidence"] = r.confidence;
      j["accepted"] = r.accepted;
      j["blank"] = r.blank;
      j["reused"] = r.reused;
      j["error"] = r.error;
    }
  return j;
}

}  // namespace

std::string compactJson(const json& value) {
  // With the replace handler, invalid UTF-8 in a name or raw reading becomes U+FFFD; the default
  // handler would throw.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

json stateJson() {
  // The first call probes the engine, which loads its data; later calls return the cached result.
  const TextEngineInfo& engine = textEngineInfo();
  json doc;
  doc["textRecognition"] = {{"engine", engine.engine},
                            {"available", engine.available},
                            {"russian", engine.russian},
                            {"note", engine.note},
                            {"languages", engine.languages}};
  json list = json::array();
  Store& store = Store::get();
  for (const OcrReader& reader : readers()) {
    const InputState* input =
        reader.input.empty() ? nullptr : std::as_const(store).input(reader.input);
    const ReaderLive* l = live(reader.id);
    json regions = json::array();
    for (const OcrRegion& region : reader.regions) regions.push_back(regionJson(region, l));
    // With no live data, boardShown falls back to true while frozen is false and the figures are
    // 0.
    list.push_back({{"id", reader.id},
                    {"name", reader.name},
                    {"input", input ? input->key : std::string()},
                    {"inputNumber", input ? input->number : 0},
                    {"inputTitle", input ? input->title : std::string()},
                    {"running", reader.running},
                    {"frozen", l && !l->frozen.isNull()},
                    {"readsPerSecond", l ? l->readsPerSecond : 0.0},
                    {"lastMs", l ? l->lastMs : 0.0},
                    {"lastRecognised", l ? l->lastRecognised : 0},
                    {"boardShown", l ? l->boardShown : true},
                    {"status", l ? l->status.toStdString() : std::string()},
                    {"dataSource", "ocr-" + reader.id},
                    {"regions", std::move(regions)}});
  }
  doc["readers"] = std::move(list);
  return doc;
}

QString textEngineNote() { return QString::fromStdString(textEngineInfo().note); }

FedSourceNote readerSourceNote(const std::string& sourceId) {
  FedSourceNote note;
  note.text = "Scoreboard OCR";
  for (const OcrReader& reader : readers()) {
    if ("ocr-" + reader.id != sourceId) continue;
    // Copied because the callbacks must not refer to an entry of the reader list.
    const std::string id = reader.id;
    if (!reader.running) {
      note.text =
          "Scoreboard OCR is stopped: values are not updated (Start here or in Tools \u25B8 "
          "Scoreboard OCR)";
      note.attention = true;
      note.actionLabel = "Start";
      note.action = [id] { setRunning(id, true); };
      note.keepOnEmpty = [](const std::string&) { return true; };
      return note;
    }
    note.text = "Scoreboard OCR \u00B7 reading: values are published";
    // The columns as they are now, each with its region; the published set
    // is looked up when asked.
    auto pairs = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
    // Names and regions are paired by position, so columnNames must keep the regions' order and
    // give no more names than regions.
    const std::vector<std::string> columns = columnNames(reader.regions);
    for (std::size_t i = 0; i < columns.size(); ++i)
      pairs->emplace_back(columns[i], reader.regions[i].id);
    // False only when the column's region is in the slot's acceptedIds at the time of asking; a
    // missing slot or unknown column gives true. If two columns share a name, the first decides.
    note.keepOnEmpty = [pairs, id](const std::string& column) {
      for (const auto& [name, regionId] : *pairs) {
        if (name != column) continue;
        const ReaderSlot* s = Runtime::get().slot(id);
        return !s || !s->acceptedIds.count(regionId);
      }
      return true;
    };
    return note;
  }
  return note;
}

}  // namespace brv::ocr
