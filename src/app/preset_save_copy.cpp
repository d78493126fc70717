#include "app/preset_save_copy.h"

#include <atomic>
#include <utility>

#include "app/background_free.h"
#include "app/preset_secrets.h"
#include "app/wayback_show.h"
#include "state/masked_address.h"

namespace brv {

using nlohmann::json;

namespace {

std::atomic<std::size_t>& inputsCopiedInRun() {
  static std::atomic<std::size_t> count{0};
  return count;
}

std::atomic<std::size_t>& piecesCopiedInRun() {
  static std::atomic<std::size_t> count{0};
  return count;
}

}  // namespace

namespace {

// The parts of an opened show's blob `key` as it was read, while it still
// has the revision it was read with (equal revisions hold equal blobs).
std::shared_ptr<WaybackBlob> twinParts(const BlobsTwin& twin, const std::string& key,
                                       std::uint64_t revision) {
  if (!twin) return nullptr;
  const auto it = twin->blobs.find(key);
  return it != twin->blobs.end() && it->second.revision == revision ? it->second.parts : nullptr;
}

}  // namespace

std::size_t presetSaveInputsCopied() { return inputsCopiedInRun(); }
std::size_t presetSavePiecesCopied() { return piecesCopiedInRun(); }

bool inputMayHoldSecrets(const InputState& input) {
  const InputSource& source = input.source;
  if (source.srt || source.call) return true;
  if (source.params && source.params->is_object() &&
      (source.params->contains("address") || source.params->contains("meeting")))
    return true;
  // An address that still carries its secret in the clear is kept apart
  // as the copy's secrets are.
  return source.url && maskedAddress(*source.url) != *source.url;
}

ProductionState PresetSaveCopy::whole() const {
  ProductionState p = withSecrets;
  std::vector<InputState> list;
  list.reserve(inputs.size());
  std::size_t own = 0;
  for (const std::shared_ptr<const InputState>& input : inputs)
    list.push_back(input ? *input : withSecrets.inputs.list().at(own++));
  p.inputs = std::move(list);
  if (otherExt) {
    p.ext = *otherExt;
    return p;
  }
  json ext = json::object();
  for (const auto& [key, parts] : blobs) ext[key] = waybackBlobOf(*parts);
  p.ext = std::move(ext);
  return p;
}

PresetSaveCopy PresetSaveCopies::take(ProductionState& production, CredentialStore& credentials,
                                      bool fresh, const WaybackShows& shared,
                                      const BlobsTwin& twin) {
  PresetSaveCopy copy = takeAsItStands(production, shared, twin);
  // The secrets as a whole copy's would be kept: the inputs that hold none
  // are walked by neither, so the references come out the same.
  revealAddresses(copy.withSecrets);
  keepPresetSecrets(copy.withSecrets, credentials, SecretShelf::Preset, fresh);
  return copy;
}

PresetSaveCopy PresetSaveCopies::takeAsItStands(ProductionState& production,
                                                const WaybackShows& shared, const BlobsTwin& twin) {
  PresetSaveCopy copy;
  copy.withSecrets = copyWithoutInputsAndBlobs(production);

  std::unordered_map<std::uint64_t, std::shared_ptr<const InputState>> inputs;
  std::unordered_map<std::string, std::shared_ptr<const InputState>> byKey;
  const ProductionInputs& list = production.inputs;
  std::vector<InputState> withSecrets;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const InputState& input = list.list()[i];
    if (inputMayHoldSecrets(input)) {
      withSecrets.push_back(input);
      copy.inputs.push_back(nullptr);
      ++copy.inputsCopied;
      continue;
    }
    const std::uint64_t revision = list.revision(i);
    std::shared_ptr<const InputState> kept = shared.inputTaken(revision);
    if (!kept)
      if (const auto it = inputs_.find(revision); it != inputs_.end()) kept = it->second;
    if (!kept)
      if (const auto it = byKey_.find(input.key); it != byKey_.end() && *it->second == input)
        kept = it->second;
    if (!kept) {
      kept = std::make_shared<const InputState>(input);
      ++copy.inputsCopied;
    }
    inputs.emplace(revision, kept);
    byKey.emplace(input.key, kept);
    copy.inputs.push_back(std::move(kept));
  }
  inputs_ = std::move(inputs);
  byKey_ = std::move(byKey);
  copy.withSecrets.inputs = std::move(withSecrets);

  std::map<std::string, Taken> blobs;
  if (!production.ext.is_object())
    copy.otherExt = std::make_shared<const json>(production.ext.all());
  if (production.ext.is_object())
    for (auto it = production.ext.begin(); it != production.ext.end(); ++it) {
      const std::string& key = it.key();
      const std::uint64_t revision = production.ext.revision(key);
      std::shared_ptr<WaybackBlob> twinned = twinParts(twin, key, revision);
      if (twinned) ++copy.twinHeld;
      std::uint64_t sharedRevision = 0;
      std::shared_ptr<WaybackBlob> last = shared.blobTaken(key, &sharedRevision);
      const auto mine = blobs_.find(key);
      std::shared_ptr<WaybackBlob> parts;
      if (last && sharedRevision == revision) {
        parts = last;
      } else if (mine != blobs_.end() && mine->second.revision == revision) {
        parts = mine->second.parts;
      } else if (twinned) {
        parts = std::move(twinned);
      } else {
        // Written since: cut beside the last parts taken of it, the last
        // save's when it is the newer.
        if (mine != blobs_.end() && (!last || mine->second.revision > sharedRevision)) {
          last = mine->second.parts;
          sharedRevision = mine->second.revision;
        }
        parts = waybackBlobParts(production.ext, key, last, last ? sharedRevision : 0,
                                 copy.piecesCopied);
      }
      blobs[key] = {revision, parts};
      copy.blobs.emplace(key, std::move(parts));
    }
  // The parts no copy holds any more go on the freeing worker: a long
  // rundown's are too many to free here.
  freeValueInBackground(std::exchange(blobs_, std::move(blobs)));
  inputsCopiedInRun() += copy.inputsCopied;
  piecesCopiedInRun() += copy.piecesCopied;
  return copy;
}

}  // namespace brv
