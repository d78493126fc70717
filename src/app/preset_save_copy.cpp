#include "app/preset_save_copy.h"

#include <atomic>
#include <utility>

#include "app/preset_secrets.h"
#include "app/wayback/show_parts.h"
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

PresetSaveCopy takePresetSaveCopy(ProductionState& production, CredentialStore& credentials,
                                  bool fresh, WaybackShows& shared, const BlobsTwin& twin) {
  PresetSaveCopy copy = takePresetSaveCopyAsItStands(production, shared, twin);
  // The secrets as a whole copy's would be kept: the inputs that hold none
  // are walked by neither, so the references come out the same.
  revealAddresses(copy.withSecrets);
  keepPresetSecrets(copy.withSecrets, credentials, SecretShelf::Preset, fresh);
  return copy;
}

PresetSaveCopy takePresetSaveCopyAsItStands(ProductionState& production, WaybackShows& shared,
                                            const BlobsTwin& twin) {
  PresetSaveCopy copy;
  copy.withSecrets = copyWithoutInputsAndBlobs(production);
  // What this copy cuts anew, for the way back to share.
  WaybackPrepared cut;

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
    std::shared_ptr<const InputState> kept = shared.inputTaken(list.revision(i), input);
    if (!kept) {
      kept = std::make_shared<const InputState>(input);
      ++copy.inputsCopied;
      // The way back's part of an input that names no secret is the input
      // alone; any other it keeps under references of its own.
      if (waybackKeepsAsItIs(input) && !cut.inputs.contains(input.key)) {
        auto part = std::make_shared<WaybackInput>();
        part->seen = kept;
        auto alone = std::make_shared<ProductionState>();
        alone->inputs.push_back(input);
        part->kept = std::move(alone);
        cut.inputs.emplace(input.key, std::move(part));
      }
    }
    copy.inputs.push_back(std::move(kept));
  }
  copy.withSecrets.inputs = std::move(withSecrets);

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
      std::shared_ptr<WaybackBlob> parts;
      if (last && sharedRevision == revision) {
        parts = std::move(last);
      } else {
        // Written since the way back last saw it: the twin's parts, else
        // cut beside the last parts taken of it.
        parts = twinned ? std::move(twinned)
                        : waybackBlobParts(production.ext, key, last, last ? sharedRevision : 0,
                                           copy.piecesCopied);
        cut.blobs.emplace(key, WaybackPrepared::Blob{revision, parts});
      }
      copy.blobs.emplace(key, std::move(parts));
    }
  // The way back takes what was cut under the revisions it was cut at: the
  // parts it held before of those blobs go on the freeing worker.
  if (!cut.inputs.empty() || !cut.blobs.empty()) shared.adopt(production, cut);
  inputsCopiedInRun() += copy.inputsCopied;
  piecesCopiedInRun() += copy.piecesCopied;
  return copy;
}

}  // namespace brv
