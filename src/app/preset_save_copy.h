// The production a preset save writes, taken on the GUI thread at the cost
// of what changed rather than as a copy of the whole show. An input is
// shared, never copied, when the way back (app/wayback/show_parts.h) holds it
// under the same revision, or equal under its key; a module blob is shared
// under the same revision too, or from the twin of an opened show, and one
// written since is cut into the way back's parts beside the last ones, so
// that one changed row copies one chunk. What the copy cut anew (the blobs'
// parts and the inputs that name no secret) is handed to the way back as a
// take would leave it, so that the next checkpoint, or the next save,
// shares it rather than copying it again. The rest of the production, and
// the inputs that may hold secrets, are copied: their secrets get the
// preset's references on the GUI thread, where the credential store
// lives, exactly as a whole copy's would, and are never handed to the way
// back, which keeps secrets under references of its own. The writer puts
// the production together (`whole`), equal to what the whole copy was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/blobs_twin.h"
#include "state/production_state.h"

namespace brv {

class CredentialStore;
class WaybackShows;
struct WaybackBlob;

// What one save writes.
struct PresetSaveCopy {
  // The production but its inputs that hold no secret and its blobs, with
  // the secrets kept as the preset keeps them: the references the file
  // names, which the production adopts once it is written.
  ProductionState withSecrets;
  // Each input in its place: shared, or null where `withSecrets` holds it
  // (in the same order).
  std::vector<std::shared_ptr<const InputState>> inputs;
  // Each blob's parts (read, never changed).
  std::map<std::string, std::shared_ptr<WaybackBlob>> blobs;
  // The blobs' value as read, when it is not an object of blobs.
  std::shared_ptr<const nlohmann::json> otherExt;
  // What this copy copied on the GUI thread: inputs and the blobs' parts.
  std::size_t inputsCopied = 0;
  std::size_t piecesCopied = 0;
  // The blobs the production still holds as the opened show's twin does
  // (under its revision): none, and the twin is of no more use.
  std::size_t twinHeld = 0;

  // Any thread: the production as the copy holds it.
  ProductionState whole() const;
};

// GUI thread: the copy of `production` for the preset `path` is saved as,
// sharing with `shared` and the twin, and handing what it cut to `shared`.
// A copy (`fresh`, another file than its own) gives every secret a
// reference of its own, as Save As does. `production` is as it was on
// return.
PresetSaveCopy takePresetSaveCopy(ProductionState& production, CredentialStore& credentials,
                                  bool fresh, WaybackShows& shared, const BlobsTwin& twin);
// The same with the secrets as `production` holds them: for a document
// whose secrets were kept on the production itself (the Last Preset's,
// whose references are the production's own), or a format given them as
// they stand.
PresetSaveCopy takePresetSaveCopyAsItStands(ProductionState& production, WaybackShows& shared,
                                            const BlobsTwin& twin);

// How many inputs and blobs' parts the saves' copies copied on the GUI
// thread in this run.
std::size_t presetSaveInputsCopied();
std::size_t presetSavePiecesCopied();

// Whether an input may hold a secret a preset keeps apart (app/preset_secrets.h):
// an input that does not is written as it stands.
bool inputMayHoldSecrets(const InputState& input);

}  // namespace brv
