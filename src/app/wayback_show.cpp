/*
 * Copies a show into shared parts and turns those parts into a manifest of hashes.
 * WaybackShows::take compares the production with the parts of the take before (the rest as one
 * piece, each input alone, each blob whole or in chunks of rows) and copies what changed.
 * writeWaybackShow then gives the store the rest, and the inputs and blob pieces it does not hold
 * yet; their hashes are remembered in the parts, so one shared by two shows need not be serialised
 * again while the store keeps it. waybackShowDiffers compares a taken show with the production
 * without copying either.
 */
#include "app/wayback_show.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

#include "app/credentials/credential_store.h"
#include "app/preset_document.h"
#include "app/preset_secrets.h"
#include "app/wayback_store.h"
#include "state/json_map.h"

namespace brv {

using nlohmann::json;

namespace {

// Collects the credential items the state refers to. Empty refs are skipped, and a ref used twice
// is listed twice: writeWaybackShow removes the duplicates.
std::vector<std::string> secretsOf(ProductionState& production) {
  std::vector<std::string> items;
  forEachPresetSecret(production, [&items](std::string&, std::string& ref) {
    if (!ref.empty()) items.push_back(secretItem(SecretShelf::Preset, ref));
  });
  return items;
}

// The member of an object blob that holds a list long enough to keep in
// chunks: the longest, nullptr when none is.
const std::string* rowsMember(const json& blob) {
  // Starting `rows` at the chunk size leaves a list of exactly kWaybackChunkRows unsplit; of two
  // lists equally long, the first met wins. The pointer is to the key inside `blob`, so it lasts
  // only as long as that member.
  const std::string* best = nullptr;
  std::size_t rows = kWaybackChunkRows;
  for (auto it = blob.begin(); it != blob.end(); ++it)
    if (it->is_array() && it->size() > rows) {
      rows = it->size();
      best = &it.key();
    }
  return best;
}

// Whether the object `blob` and `skeleton` hold the same members but for
// `rowsKey`, which `skeleton` lacks.
bool sameBesideRows(const json& blob, const std::string& rowsKey, const json& skeleton) {
  // With the sizes one apart and each other member found in `skeleton`, a true result also proves
  // that `blob` has `rowsKey`.
  if (!skeleton.is_object() || blob.size() != skeleton.size() + 1) return false;
  for (auto it = blob.begin(); it != blob.end(); ++it) {
    if (it.key() == rowsKey) continue;
    const auto other = skeleton.find(it.key());
    if (other == skeleton.end() || !(*other == *it)) return false;
  }
  return true;
}

// The size is checked first, so a last chunk that grew from 3 rows to 4 differs before any row is
// read.
bool sameRows(const json& rows, std::size_t from, std::size_t count, const json& chunk) {
  if (!chunk.is_array() || chunk.size() != count) return false;
  for (std::size_t i = 0; i < count; ++i)
    if (!(rows[from + i] == chunk[i])) return false;
  return true;
}

// Whether each chunk of `rows` (kWaybackChunkRows each, from the first)
// equals the chunk of the same place in `chunks`. The comparisons only
// read: they are shared out between the calling thread and a few helpers,
// and all have ended on return.
std::vector<char> sameChunks(const json& rows,
                             const std::vector<std::shared_ptr<WaybackPiece>>& chunks) {
  // Rounds up: with N rows to a chunk, 2N + 1 rows make three chunks. Places that only one side
  // has are left out, so callers must compare the number of chunks themselves.
  const std::size_t n =
      std::min(chunks.size(), (rows.size() + kWaybackChunkRows - 1) / kWaybackChunkRows);
  // Chars, not bools: the threads write neighbouring elements at the same time, which the packed
  // bits of vector<bool> would turn into a data race.
  std::vector<char> same(n, 0);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    // Each fetch_add hands out one index, so no chunk is compared twice, and a thread held up by
    // long rows simply takes fewer.
    for (std::size_t c; (c = next.fetch_add(1)) < n;) {
      const std::size_t from = c * kWaybackChunkRows;
      same[c] =
          sameRows(rows, from, std::min(kWaybackChunkRows, rows.size() - from), *chunks[c]->value)
              ? 1
              : 0;
    }
  };
  // Below 16 chunks the calling thread works alone. With 4 hardware threads 3 helpers start, with
  // 12 the cap of 7 holds, and a count reported as 0 gives none.
  const std::size_t helpers =
      n < 16 ? 0 : std::min<std::size_t>(7, std::max(1u, std::thread::hardware_concurrency()) - 1);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the calling thread does the rest
    }
  }
  work();
  // The helpers use this function's locals by reference, so they must end before it returns;
  // joining also makes their results in `same` visible here.
  for (std::thread& t : threads) t.join();
  return same;
}

// Whether `blob` holds what `parts` were taken of.
bool sameBlob(const json& blob, const WaybackBlob& parts) {
  if (!parts.split) return *parts.whole->value == blob;
  const json* rows = &blob;
  if (!parts.rowsKey.empty()) {
    if (!blob.is_object() || !sameBesideRows(blob, parts.rowsKey, *parts.whole->value))
      return false;
    // sameBesideRows has proved that the member is there, which operator[] on a const object
    // requires, as it cannot add a missing key.
    rows = &blob[parts.rowsKey];
  }
  // sameChunks looks only at the places both sides have, so a list that gained or lost a whole
  // chunk has to be caught here.
  if (!rows->is_array() ||
      (rows->size() + kWaybackChunkRows - 1) / kWaybackChunkRows != parts.chunks.size())
    return false;
  const std::vector<char> same = sameChunks(*rows, parts.chunks);
  return std::all_of(same.begin(), same.end(), [](char s) { return s != 0; });
}

// Runs `fn` on `production` with its inputs and blobs moved aside, and
// puts them back however it ends.
template <typename Fn>
auto withoutInputsAndBlobs(ProductionState& production, Fn&& fn) {
  struct Aside {
    ProductionState& production;
    ProductionInputs inputs;
    json ext;
    ~Aside() {
      production.inputs = std::move(inputs);
      production.ext = std::move(ext);
    }
  } aside{production, std::move(production.inputs), std::move(production.ext)};
  // A moved-from member need not be empty, so both are set to known empty values; two states seen
  // this way then differ only by their rest.
  production.inputs = ProductionInputs();
  production.ext = json::object();
  return fn(static_cast<const ProductionState&>(production));
}

std::shared_ptr<WaybackPiece> piece(json value) {
  auto p = std::make_shared<WaybackPiece>();
  p->value = std::make_shared<const json>(std::move(value));
  return p;
}

// Builds the parts of a blob, reusing those of `last` where they are equal and counting each new
// piece in `copied`. Returning `last` itself means nothing changed. An appended row touches only
// the last chunk or starts a new one, while a row put in at the front shifts the rows of every
// chunk, and those that now differ are copied.
std::shared_ptr<WaybackBlob> blobParts(const json& blob, const std::shared_ptr<WaybackBlob>& last,
                                       std::size_t& copied) {
  const std::string* key = blob.is_object() ? rowsMember(blob) : nullptr;
  const bool split = key || (blob.is_array() && blob.size() > kWaybackChunkRows);
  if (!split) {
    if (last && !last->split && *last->whole->value == blob) return last;
    auto b = std::make_shared<WaybackBlob>();
    b->whole = piece(blob);
    ++copied;
    return b;
  }
  auto b = std::make_shared<WaybackBlob>();
  b->split = true;
  b->rowsKey = key ? *key : std::string();
  // Chunks are comparable only when the same member was split: once another list has become the
  // longest, the skeleton and all chunks are made anew.
  const bool lastSplit = last && last->split && last->rowsKey == b->rowsKey;
  if (key) {
    if (lastSplit && sameBesideRows(blob, *key, *last->whole->value)) {
      b->whole = last->whole;
    } else {
      json skeleton = json::object();
      for (auto it = blob.begin(); it != blob.end(); ++it)
        if (it.key() != *key) skeleton[it.key()] = *it;
      b->whole = piece(std::move(skeleton));
      ++copied;
    }
  }
  const json& rows = key ? blob[*key] : blob;
  // Stays true while nothing is copied. For an array split at the top there is no skeleton, so
  // both `whole` pointers are null and equal.
  bool allShared = lastSplit && b->whole == last->whole;
  const std::vector<char> same = lastSplit ? sameChunks(rows, last->chunks) : std::vector<char>();
  for (std::size_t from = 0; from < rows.size(); from += kWaybackChunkRows) {
    const std::size_t c = from / kWaybackChunkRows;
    const std::size_t count = std::min(kWaybackChunkRows, rows.size() - from);
    if (c < same.size() && same[c]) {
      b->chunks.push_back(last->chunks[c]);
      continue;
    }
    json chunk = json::array();
    for (std::size_t i = 0; i < count; ++i) chunk.push_back(rows[from + i]);
    b->chunks.push_back(piece(std::move(chunk)));
    ++copied;
    allShared = false;
  }
  // The count still matters: a list cut from three full chunks to its first two shares both of
  // them, yet is not the same as `last`.
  if (allShared && b->chunks.size() == last->chunks.size()) return last;
  return b;
}

}  // namespace

// With `shareRest` false the rest is copied anew and the kept one is left as it was; inputs and
// blobs are shared either way. The inputs and blobs of `production` are moved out and back during
// the call, so nothing else may use it meanwhile.
WaybackShow WaybackShows::take(ProductionState& production, CredentialStore& credentials,
                               bool shareRest) {
  WaybackShow show;
  // The rest, compared and copied with the inputs and blobs aside.
  if (shareRest && restSeen_ &&
      withoutInputsAndBlobs(production,
                            [this](const ProductionState& rest) { return *restSeen_ == rest; })) {
    show.restSeen = restSeen_;
    show.rest = rest_;
    show.restSecrets = restSecrets_;
  } else {
    auto seen = withoutInputsAndBlobs(production, [](const ProductionState& rest) {
      return std::make_shared<const ProductionState>(rest);
    });
    // Two copies are needed: `seen` stays as the production had it, for later comparisons, while
    // `rest` goes through two calls that may change it, after which it might no longer compare
    // equal.
    auto rest = std::make_shared<ProductionState>(*seen);
    revealAddresses(*rest);
    keepPresetSecrets(*rest, credentials, SecretShelf::Preset, true);
    show.restSecrets = secretsOf(*rest);
    show.rest = std::move(rest);
    show.restSeen = std::move(seen);
    show.freshRest = true;
    if (shareRest) {
      restSeen_ = show.restSeen;
      rest_ = show.rest;
      restSecrets_ = show.restSecrets;
    }
  }

  // Filled afresh and put in place of the old maps after the loop, so inputs that have left the
  // show also leave the cache.
  std::unordered_map<std::uint64_t, std::shared_ptr<WaybackInput>> byRevision;
  std::unordered_map<std::string, std::shared_ptr<WaybackInput>> byKey;
  const ProductionInputs& inputs = production.inputs;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const InputState& input = inputs.list()[i];
    const std::uint64_t revision = inputs.revision(i);
    std::shared_ptr<WaybackInput> part;
    // A known revision settles the match without a comparison. Only an input with a new revision
    // is compared, with the one last taken under its key.
    if (const auto it = byRevision_.find(revision); it != byRevision_.end()) {
      part = it->second;
    } else if (const auto k = byKey_.find(input.key);
               k != byKey_.end() && *k->second->seen == input) {
      // A copy of the show gives its inputs revisions of their own.
      part = k->second;
    } else {
      auto made = std::make_shared<WaybackInput>();
      made->revision = revision;
      made->seen = std::make_shared<const InputState>(input);
      auto alone = std::make_shared<ProductionState>();
      alone->inputs.push_back(input);
      revealAddresses(*alone);
      keepPresetSecrets(*alone, credentials, SecretShelf::Preset, true);
      made->secrets = secretsOf(*alone);
      made->kept = std::move(alone);
      part = std::move(made);
      ++show.inputsCopied;
    }
    // A part found by its key is filed under the input's present revision, so the next take finds
    // it without comparing. Its own `revision` stays the older one, and waybackShowDiffers then
    // falls back on comparing values.
    byRevision.emplace(revision, part);
    byKey.emplace(input.key, part);
    show.inputs.push_back(std::move(part));
  }
  byRevision_ = std::move(byRevision);
  byKey_ = std::move(byKey);

  std::map<std::string, std::shared_ptr<WaybackBlob>> blobs;
  if (production.ext.is_object())
    for (auto it = production.ext.begin(); it != production.ext.end(); ++it) {
      // Blobs are matched by name, so one stored under a new name is copied in full even when its
      // content is unchanged.
      const auto last = blobs_.find(it.key());
      blobs.emplace(it.key(), blobParts(*it, last == blobs_.end() ? nullptr : last->second,
                                        show.piecesCopied));
    }
  blobs_ = blobs;
  show.blobs = std::move(blobs);
  return show;
}

bool waybackShowDiffers(const WaybackShow& show, ProductionState& production) {
  const ProductionInputs& inputs = production.inputs;
  // Inputs are paired by place from here on, so a changed order counts as a difference too.
  if (inputs.size() != show.inputs.size()) return true;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const WaybackInput& taken = *show.inputs[i];
    // Equal revisions hold equal inputs; a writable reach without a change
    // gives a new one, so the input itself is compared then.
    if (inputs.revision(i) != taken.revision && !(*taken.seen == inputs.list()[i])) return true;
  }
  // The rest before the blobs: a long blob is the dearest to compare, and
  // most changes are found before it.
  if (withoutInputsAndBlobs(
          production, [&show](const ProductionState& rest) { return !(*show.restSeen == rest); }))
    return true;
  // With equal counts and every name found below, no blob of the taken show can be missing from
  // the production.
  if (!production.ext.is_object() || production.ext.size() != show.blobs.size()) return true;
  for (auto it = production.ext.begin(); it != production.ext.end(); ++it) {
    const auto taken = show.blobs.find(it.key());
    if (taken == show.blobs.end() || !sameBlob(*it, *taken->second)) return true;
  }
  return false;
}

// Makes the next take copy everything. Shows already taken are unaffected, since they share
// ownership of their parts.
void WaybackShows::forget() {
  byRevision_.clear();
  byKey_.clear();
  blobs_.clear();
  restSeen_.reset();
  rest_.reset();
  restSecrets_.clear();
}

// Returns a null json as soon as a part cannot be put, with `why` passed to the store for the
// cause. Hashes gained until then stay in the inputs and blob pieces, so another try skips those
// the store still holds. The manifest is returned only once every part it names is in the store.
json writeWaybackShow(WaybackShow& show, WaybackStore& store, const QDateTime& savedUtc,
                      json record, const std::vector<std::string>& secrets, QString* why) {
  const auto put = [&store, why](const json& value, std::string& hash) {
    // A remembered hash is not enough: the store may have removed the part since, and it is then
    // serialised and put again.
    if (!hash.empty() && store.holds(hash)) return true;
    hash = store.put(QByteArray::fromStdString(dumpJson(value, -1)), why);
    return !hash.empty();
  };
  json manifest = json::object();
  {
    // Inputs and blobs are emptied in this document because the manifest names them separately.
    // The rest's hash is not remembered in the show, so the rest is serialised on each write.
    json doc = presetDocumentJson(ProductionState(*show.rest), show.rest->unsaved, savedUtc);
    doc["state"]["inputs"] = json::array();
    doc["state"]["ext"] = json::object();
    std::string hash;
    if (!put(doc, hash)) return {};
    manifest["rest"] = hash;
  }
  json inputs = json::array();
  std::vector<std::string> items = secrets;
  items.insert(items.end(), show.restSecrets.begin(), show.restSecrets.end());
  for (const std::shared_ptr<WaybackInput>& input : show.inputs) {
    if (input->hash.empty() || !store.holds(input->hash)) {
      // `kept` is a state made for this input alone, so element 0 is the whole of its list.
      json state;
      to_json(state, cleanedForPreset(*input->kept));
      input->hash = store.put(QByteArray::fromStdString(dumpJson(state["inputs"][0], -1)), why);
      if (input->hash.empty()) return {};
    }
    inputs.push_back(input->hash);
    items.insert(items.end(), input->secrets.begin(), input->secrets.end());
  }
  manifest["inputs"] = std::move(inputs);
  json ext = json::object();
  for (auto& [name, blob] : show.blobs) {
    json entry = json::object();
    if (blob->whole) {
      if (!put(*blob->whole->value, blob->whole->hash)) return {};
      entry["part"] = blob->whole->hash;
    }
    if (blob->split) {
      if (!blob->rowsKey.empty()) entry["rows"] = blob->rowsKey;
      json chunks = json::array();
      for (const std::shared_ptr<WaybackPiece>& chunk : blob->chunks) {
        if (!put(*chunk->value, chunk->hash)) return {};
        chunks.push_back(chunk->hash);
      }
      entry["chunks"] = std::move(chunks);
    }
    ext[name] = std::move(entry);
  }
  manifest["ext"] = std::move(ext);
  // std::unique drops only equal neighbours, so the sort has to come first: b, a, a becomes a, a,
  // b and then a, b.
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
  manifest["secrets"] = items;
  manifest["record"] = std::move(record);
  return manifest;
}

}  // namespace brv
