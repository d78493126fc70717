// The preset document: a JSON object that wraps the production state with
// the writer's format name, version and time of writing.
//
//   {"format": "Brivane-preset", "version": "1.0.39",
//    "saved": "2025-03-01T18:04:09Z", "state": {...}, "unsaved": true}
//
// "unsaved" is written only into the Last Preset. Older documents are a bare
// production object without the outer object and are still read.
#pragma once

#include <QDateTime>
#include <optional>
#include <string>

#include "state/production_state.h"

namespace brv {

inline constexpr const char* kPresetFormat = "Brivane-preset";

// The longest preset text read, plain or inside a bundle, checked before it
// is parsed.
inline constexpr long long kMaxPresetBytes = 64ll * 1024 * 1024;
// The most inputs a preset may hold: a preset of more is refused whole.
inline constexpr std::size_t kMaxPresetInputs = 1000;

// The copy of a production that a preset stores: no live values (T-bar at 0,
// overlays settled to "on" or "off", detected frame rate, interlacing, error
// text, title animation and call connection cleared) and no secrets.
ProductionState cleanedForPreset(const ProductionState& production);
// The same, cleaning a copy the caller no longer needs where it lies.
ProductionState cleanedForPreset(ProductionState&& production);

// The document text: cleaned state, keys sorted, one space per level,
// UTF-8 unescaped, no trailing newline. `savedUtc` is the time of writing.
std::string writePresetDocument(const ProductionState& production, std::optional<bool> unsaved,
                                const QDateTime& savedUtc);
// The same from a copy the caller no longer needs, which is taken rather
// than copied again (a long show's copy is a good part of the write).
std::string writePresetDocument(ProductionState&& production, std::optional<bool> unsaved,
                                const QDateTime& savedUtc);
// The document before it is written as text, for a caller that adds a
// record of its own (from a copy it no longer needs).
nlohmann::json presetDocumentJson(ProductionState&& production, std::optional<bool> unsaved,
                                  const QDateTime& savedUtc);

// Why a document of `bytes` cannot be kept as a preset, and so not as the
// Last Preset that brings the show back after a crash ("the show would take
// 71 MiB, more than the 64 MiB a preset may hold"), or nullopt.
std::optional<std::string> presetBytesRefusal(long long bytes);
// The same for a production, measured as its document is written.
std::optional<std::string> presetSizeRefusal(const ProductionState& production);
// The bytes of the document of `production` (its blob under `key` left
// out) with `blob` as that module's blob, counted without a copy of the
// blob or its text: for a blob of millions of members, measured away from
// the GUI thread. presetBytesRefusal tells whether it may be kept.
long long presetBytesWith(ProductionState production, const std::string& key,
                          const nlohmann::json& blob);

// presetBytesWith for a blob one of whose members is a long array, counted
// element by element as they are given, so that the array is never held
// whole: `blob` is the blob with that member an empty array.
class PresetBytesWithList {
 public:
  PresetBytesWithList(ProductionState production, const std::string& key,
                      const nlohmann::json& blob);
  // The array's next element.
  void add(const nlohmann::json& element);
  // presetBytesWith of the blob with the elements added so far in the array.
  long long bytes() const;

 private:
  long long empty_ = 0;  // with the array empty
  long long elements_ = 0;
  std::size_t count_ = 0;
};

// Whether a document of the given writer version keeps its inputs'
// interlace flags: exactly three integers "major.minor.patch" of at least
// 1.0.23. Older, unreadable or missing versions do not.
bool isRecentPresetVersion(const std::string& version);

struct PresetDocument {
  ProductionState production;  // unsaved flag false
  // The top-level "unsaved" of a Last Preset; false when absent. Read only
  // when asked for, because only the Last Preset uses it.
  bool unsaved = false;
};

// Reads a document (or a bare older production). Throws the JSON library's
// exceptions (or std::runtime_error for text that does not parse) for text
// that is not JSON, a document that is not an object, or a "format",
// "version" or (with `readUnsaved`) "unsaved" of the wrong type, and
// std::runtime_error("Not a preset file") for a "state" that is there but
// not an object.
PresetDocument readPresetDocument(const std::string& text, bool readUnsaved = false);
// The same for a document already parsed, which it takes apart.
PresetDocument readParsedPresetDocument(nlohmann::json&& document, bool readUnsaved = false);

}  // namespace brv
