#include "app/preset_document.h"
#include "state/json_reader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "app/preset_secrets.h"
#include "state/defaults.h"
#include "state/json_map.h"
#include "state/normalise.h"
#include "state/vocab/input_types.h"

namespace brv {

namespace {

// Scans one integer the way scanf's %d does: leading white space, an
// optional sign, at least one digit. Values beyond int saturate.
bool scanInt(const std::string& text, size_t& pos, int& out) {
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  const size_t digits = pos;
  long long value = 0;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    if (value <= INT_MAX) value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  if (pos == digits) return false;
  if (value > INT_MAX) value = INT_MAX;
  out = static_cast<int>(negative ? -value : value);
  return true;
}

}  // namespace

bool isRecentPresetVersion(const std::string& version) {
  int parts[3] = {0, 0, 0};
  size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (pos >= version.size() || version[pos] != '.') return false;
      ++pos;
    }
    if (!scanInt(version, pos, parts[i])) return false;
  }
  const auto [major, minor, patch] = parts;
  return major > 1 || (major == 1 && minor > 0) || (major == 1 && minor == 0 && patch >= 23);
}

ProductionState cleanedForPreset(const ProductionState& production) {
  return cleanedForPreset(ProductionState(production));
}

ProductionState cleanedForPreset(ProductionState&& production) {
  ProductionState p = std::move(production);
  p.tbar = 0;
  for (auto& overlay : p.overlays) {
    if (overlay.phase == "off") {
      overlay.progress = 0;
    } else {
      overlay.phase = "on";
      overlay.progress = 1;
    }
  }
  for (auto& input : p.inputs) {
    input.fps = 0;
    input.interlaced = false;
    input.error.reset();
    if (input.gt) input.gt->animating = false;
    if (input.source.call) input.source.call->connected = false;
  }
  stripPresetSecrets(p);
  return p;
}

std::string writePresetDocument(const ProductionState& production, std::optional<bool> unsaved,
                                const QDateTime& savedUtc) {
  return writePresetDocument(ProductionState(production), unsaved, savedUtc);
}

std::string writePresetDocument(ProductionState&& production, std::optional<bool> unsaved,
                                const QDateTime& savedUtc) {
  return dumpJson(presetDocumentJson(std::move(production), unsaved, savedUtc), 1);
}

json presetDocumentJson(ProductionState&& production, std::optional<bool> unsaved,
                        const QDateTime& savedUtc) {
  ProductionState cleaned = cleanedForPreset(std::move(production));
  // The modules' blobs are moved into the document rather than copied: a
  // long rundown is most of a show, and the copy is this document's alone.
  json ext = std::exchange(cleaned.ext, json());
  json state;
  to_json(state, cleaned);
  state["ext"] = std::move(ext);
  json doc = json::object();
  doc["format"] = kPresetFormat;
  doc["version"] = BRV_VERSION;
  doc["saved"] = savedUtc.toUTC().toString(Qt::ISODate).toStdString();
  doc["state"] = std::move(state);
  if (unsaved) doc["unsaved"] = *unsaved;
  return doc;
}

std::optional<std::string> presetBytesRefusal(long long bytes) {
  if (bytes <= kMaxPresetBytes) return std::nullopt;
  return "the show would take " + std::to_string((bytes + (1 << 20) - 1) >> 20) +
         " MiB, more than the " + std::to_string(kMaxPresetBytes >> 20) + " MiB a preset may hold";
}

std::optional<std::string> presetSizeRefusal(const ProductionState& production) {
  return presetBytesRefusal(static_cast<long long>(
      writePresetDocument(production, production.unsaved, QDateTime::currentDateTimeUtc()).size()));
}

namespace {

// Counts what a serializer writes.
class CountedText : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  void write_character(char) override { ++bytes; }
  void write_characters(const char*, std::size_t length) override { bytes += length; }
  std::size_t bytes = 0;
};

// The blob is written as its document writes it (dumpJson, one space a
// level), three levels in: the document, its "state", its "ext".
constexpr unsigned kBlobLevel = 3;

// The bytes `value` takes written `level` levels in.
long long writtenBytes(const json& value, unsigned level) {
  auto counted = std::make_shared<CountedText>();
  nlohmann::detail::serializer<json>(counted, ' ', json::error_handler_t::replace)
      .dump(value, true, false, 1, level);
  return static_cast<long long>(counted->bytes);
}

}  // namespace

long long presetBytesWith(ProductionState production, const std::string& key, const json& blob) {
  production.ext.set(key, nullptr);
  const std::optional<bool> unsaved = production.unsaved;
  const std::string rest =
      writePresetDocument(std::move(production), unsaved, QDateTime::currentDateTimeUtc());
  return static_cast<long long>(rest.size() - std::string_view("null").size()) +
         writtenBytes(blob, kBlobLevel);
}

PresetBytesWithList::PresetBytesWithList(ProductionState production, const std::string& key,
                                         const json& blob)
    : empty_(presetBytesWith(std::move(production), key, blob)) {}

void PresetBytesWithList::add(const json& element) {
  // The blob's members are one level below it, the array's elements two.
  elements_ += writtenBytes(element, kBlobLevel + 2);
  ++count_;
}

long long PresetBytesWithList::bytes() const {
  if (count_ == 0) return empty_;
  // "[]" becomes "[\n", each element on a line of its own after its indent
  // and separated by ",\n", then "\n" and the array's indent before "]".
  const auto n = static_cast<long long>(count_);
  const long long elementIndent = kBlobLevel + 2, arrayIndent = kBlobLevel + 1;
  return empty_ - 2 + 2 + n * elementIndent + elements_ + 2 * (n - 1) + 1 + arrayIndent + 1;
}

namespace {

// An input stored without "hasAudio", "hasVideo" or "state" (a hand-written
// preset, one from another tool) takes what a new input of its type has:
// left false, an audio input's sound would never reach the mixer, and a live
// input left "Paused" would hold its first picture.
void takeTypeDefaultsForMissingFlags(const json& state, ProductionState& p) {
  if (!state.is_object()) return;
  const auto list = state.find("inputs");
  if (list == state.end() || !list->is_array()) return;
  // The first input of each key, found by key rather than by a search of
  // every input for each stored one.
  std::unordered_map<std::string, InputState*> byKey;
  byKey.reserve(p.inputs.size());
  for (InputState& input : p.inputs) byKey.try_emplace(input.key, &input);
  for (const json& stored : *list) {
    if (!stored.is_object()) continue;
    const auto key = stored.find("key");
    if (key == stored.end() || !key->is_string()) continue;
    const auto found = byKey.find(key->get<std::string>());
    if (found == byKey.end()) continue;
    InputState& input = *found->second;
    if (!stored.contains("hasAudio")) input.hasAudio = inputTypeHas(input.type, SourceCap::Audio);
    if (!stored.contains("hasVideo")) input.hasVideo = inputTypeHas(input.type, SourceCap::Video);
    if (!stored.contains("state") && inputTypeHas(input.type, SourceCap::Live)) input.state = "Running";
  }
}

}  // namespace

PresetDocument readPresetDocument(const std::string& text, bool readUnsaved) {
  json doc;
  std::string error;
  if (!brv::readJson(text, doc, &error)) throw std::runtime_error(error);
  return readParsedPresetDocument(std::move(doc), readUnsaved);
}

PresetDocument readParsedPresetDocument(json&& doc, bool readUnsaved) {
  // value() throws the library's type error for a document that is not an
  // object and for a member of the wrong type.
  const std::string format = doc.value("format", std::string());
  json* state = &doc;
  json none;
  if (format == kPresetFormat) {
    auto it = doc.find("state");
    state = it == doc.end() ? &none : &*it;
    if (!state->is_object() && !state->is_null()) throw std::runtime_error("Not a preset file");
  }

  PresetDocument result;
  ProductionState& p = result.production;
  // The modules' blobs are taken out of the document rather than copied: a
  // long rundown is most of a show, and the document is dropped after this.
  json ext;
  if (state->is_object())
    if (const auto it = state->find("ext"); it != state->end() && !it->is_null()) {
      ext = std::move(*it);
      state->erase(it);
    }
  from_json(*state, p);
  if (!ext.is_null()) p.ext = std::move(ext);
  if (p.inputs.size() > kMaxPresetInputs)
    throw std::runtime_error("The preset has more than " + std::to_string(kMaxPresetInputs) + " inputs");
  takeTypeDefaultsForMissingFlags(*state, p);

  const bool recent = isRecentPresetVersion(doc.value("version", std::string()));
  for (auto& input : p.inputs) {
    input.fps = 0;
    if (!recent) input.interlaced = false;
    // A clip saved after it had ended opens at its start, ready to play
    // again, as its source shows it.
    if (input.state == "Completed") {
      input.state = "Paused";
      input.position = std::max(input.markIn, 0.0);
    }
  }
  if (p.transitions.empty()) p.transitions = defaultProduction().transitions;
  normalise(p);
  p.unsaved = false;
  if (readUnsaved) result.unsaved = doc.value("unsaved", false);
  return result;
}

}  // namespace brv
