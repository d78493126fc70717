// The settings a state of the way back keeps, cut into parts like the show:
// the settings' record (the document with every secret replaced by the
// reference of its copy in the credential store, and those references)
// without its large documents, and each large document (a module's blob
// such as the macros, the shortcuts, the activators, the scripts) cut
// further: each long item of a long list in it (a macro, a shortcut, a
// template) a part of its own, and what is left of the document a part
// when it is still long. A state's manifest names the record's part
// ("settings") and each document's or item's part by where it goes back in
// the record ("settingsParts": {"/document/ext/macros/macros/3": <hash>}),
// so that a state whose settings did not change, or changed outside a
// large document, shares the parts with the states before it, and a change
// to one item costs that item. The documents are cut out after the secrets were replaced: no
// part holds a secret in clear.
//
// Cutting is on the GUI thread; the writer puts the parts
// (putWaybackSettings).
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brv {

struct WaybackPiece;
class WaybackStore;

// A member of the settings' document at least this long (its compact
// text) is kept as a part of its own.
inline constexpr std::size_t kWaybackSettingsPartBytes = 16 << 10;
// An item of a long list in such a member at least this long is a part of
// its own; shorter ones stay with what is left of the member.
inline constexpr std::size_t kWaybackSettingsItemBytes = 512;

// A long document of the settings, or a long item of one, by where it goes
// back in the record.
struct WaybackSettingsDocument {
  std::string pointer;
  std::shared_ptr<WaybackPiece> piece;
  // The bytes of it remote callers made (setWaybackRemoteBytes).
  std::int64_t remoteBytes = 0;
};

struct WaybackSettings {
  // The record without the large documents: {"document": ..., "secrets": ...}.
  std::shared_ptr<WaybackPiece> record;
  std::vector<WaybackSettingsDocument> documents;
  // The credential store items the record names.
  std::vector<std::string> secrets;
  // The bytes of the documents remote callers made, and what they are.
  std::int64_t remoteBytes() const;
  std::string remoteWhat() const;
};

// What of a long document of the settings remote callers made, where the
// module that keeps it can tell (the macros a remote caller recorded or
// imported): the bytes of it, counted as the remote callers' own when the
// way back says what fills its bound. `what` names them ("macros remote
// callers made"). Registered by the module, at the document's pointer into
// the settings' record ("/document/ext/macros"). GUI thread.
using WaybackRemoteBytes = std::function<std::int64_t(const nlohmann::json& document)>;
void setWaybackRemoteBytes(const std::string& pointer, std::string what,
                           WaybackRemoteBytes counter);

// GUI thread: the settings' record `record` cut into parts. A document equal
// to one `last` holds keeps that one's part, and the name a writer gave it;
// with `lastIsSame` (the settings are those `last` was cut of) the
// documents are taken from `last` without reading them again, and so is
// each module's blob equal to its member of `lastExt` (the settings' "ext"
// as they stood when `last` was cut of them).
std::shared_ptr<WaybackSettings> cutWaybackSettings(nlohmann::json record,
                                                    std::vector<std::string> secrets,
                                                    const WaybackSettings* last,
                                                    bool lastIsSame = false,
                                                    const nlohmann::json* lastExt = nullptr);

// The writer: puts the parts of `settings` not in `store` yet and names
// them in `manifest`. False when one could not be written (`why`).
bool putWaybackSettings(const WaybackSettings& settings, WaybackStore& store,
                        nlohmann::json& manifest, QString* why);

// Reading a state: the record of the manifest's "settings" part with its
// documents put back. `part` reads a part by its hash. nullopt when a part
// cannot be read or a pointer names no place in the record.
std::optional<nlohmann::json> readWaybackSettings(
    const nlohmann::json& manifest,
    const std::function<std::optional<nlohmann::json>(const nlohmann::json& hash)>& part);

// The manifest's member naming each document's part by its pointer.
inline constexpr const char* kWaybackSettingsDocuments = "settingsParts";

// The parts of the manifest's settings: the record's, then each document's.
std::vector<std::string> waybackSettingsPartsOf(const nlohmann::json& manifest);

// The settings' parts by the name of their bytes, each with the bytes it
// takes where `store` counts none for it (0 where it does), as
// WaybackKeptParts::parts gives a show's. Those no writer named yet are
// serialised and hashed on the calling thread, and keep the name for the
// writer.
std::vector<std::pair<std::string, std::int64_t>> waybackSettingsWeighed(
    const WaybackSettings& settings, const WaybackStore& store);

}  // namespace brv
