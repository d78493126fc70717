// A show cut into the parts the way back keeps (app/wayback/wayback_store.h),
// taken on the GUI thread at the cost of what changed since the last one:
// an input whose revision is the one seen last time (or, in a copy of the
// show, that equals the one seen last time) is shared with the last show
// taken rather than copied again, and so is a module blob whose revision
// is the one seen last time, without comparing it. A blob written since
// whose writes said which rows of its long list they changed (state/
// blob_rows.h) shares every chunk holding none of them without comparing;
// any other is compared with the last one's, a long list in it (a
// rundown's rows) chunk by chunk. One changed row so copies one chunk
// or two. The rest of
// the production (everything but its inputs and blobs) is copied, or
// shared when asked and unchanged, and cut into its record and its long
// lists' items (WaybackRestCut): a data source's head and each table's
// rows, a play list, each shared with the last cut while it is as it was
// (rows compared, never serialised). Every part taken holds its secrets as
// references, as a preset keeps them.
//
// The writer turns the parts into the store's parts, serialising only
// those it has not written before (writeWaybackShow).
#pragma once

#include <QDateTime>
#include <QString>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/wayback/rest_lists.h"
#include "state/production_state.h"

namespace brv {

class CredentialStore;
class WaybackStore;
struct WaybackSettings;

// The name of a part's bytes in the store (the SHA-256 of its text, the
// same whichever writer works it out), empty until a writer has. The
// checkpoints' writer and the history's share the parts, so each reads and
// sets it under the name's own lock. A show's parts prepared where it was
// read are named there; the GUI thread only reads a name, to judge whether
// the store holds a part.
class WaybackName {
 public:
  std::string get() const {
    const std::lock_guard lock(lock_);
    return name_;
  }
  void set(std::string name) {
    const std::lock_guard lock(lock_);
    name_ = std::move(name);
  }

 private:
  mutable std::mutex lock_;
  std::string name_;
};

// A part as the writer sees it: a value no one changes any more, and the
// name a writer gave its bytes.
struct WaybackPiece {
  std::shared_ptr<const nlohmann::json> value;
  WaybackName hash;
  // A chunk of rows: the hash of its first row (waybackRowHash), by which
  // a later show finds the chunk again after rows before it were inserted
  // or removed.
  std::size_t firstRow = 0;
  // A chunk of rows: how many of them remote callers made
  // (app/wayback/remote_rows.h), once a writer has counted; -1 before.
  std::atomic<long long> remoteRows{-1};
  // The remote caller whose change made it, empty for the operator's
  // (app/wayback/ledger.h).
  WaybackName bringer;
  // What a data source loaded of itself, on the account of the caller
  // that chose where it loads from: it gives way as nobody's does. Set
  // before the piece is shared.
  bool loaded = false;
};

// The hash of one row of a long list that the chunks' ends are cut by:
// equal rows hash alike.
std::size_t waybackRowHash(const nlohmann::json& row);

struct WaybackInput {
  std::uint64_t revision = 0;
  std::shared_ptr<const InputState> seen;  // as the show held it
  // The input alone in a production, its address whole and its secrets
  // kept under references.
  std::shared_ptr<const ProductionState> kept;
  std::vector<std::string> secrets;  // the credential store items it names
  WaybackName hash;
  // The remote caller whose change made it, empty for the operator's.
  WaybackName bringer;
};

struct WaybackBlob {
  std::shared_ptr<WaybackPiece> whole;  // the blob, without its rows when split
  bool split = false;
  std::string rowsKey;  // the member holding the rows; empty: the blob is the rows
  std::vector<std::shared_ptr<WaybackPiece>> chunks;
};

// One item of a long list of the rest (a data source, a play list) as
// the way back keeps it: the item without its tables' rows, then each
// table's rows, each a part of its own.
struct WaybackRestItem {
  std::shared_ptr<WaybackPiece> head;
  // Each table's rows in chunks (as a blob's long list is cut), one table
  // after the other; `tableChunks` says how many chunks each table has.
  std::vector<std::shared_ptr<WaybackPiece>> rows;
  std::vector<std::size_t> tableChunks;
};

// The rest of the show cut into parts: its record (all but its inputs,
// blobs and long lists, a few kilobytes) and each item of its long lists
// apart, each shared with the last cut while it stays as it was, so that a
// change of a few characters makes a part of a few kilobytes however many
// rows the data sources hold. The manifest names them under
// kWaybackRestLists.
// The record is written out at its first use, on whichever thread asks
// (the writer, or a weighing that must know its bytes exactly): a take, a
// controller's cut among them, only copies the few kilobytes it is made of.
struct WaybackRestCut {
  std::vector<WaybackRestItem> dataSources, playLists;
  // The rest without its lists, with its secrets kept, that the record is
  // made of, and who made it; or, for the pieces a change made
  // (waybackPiecesMade), the cut whose record it made.
  std::shared_ptr<const ProductionState> recordOf;
  std::string maker;
  std::shared_ptr<const WaybackRestCut> recordFrom;
  // The record's piece, made at the first call. Any thread.
  std::shared_ptr<WaybackPiece> record() const;
  // Whether it has a record (a cut of what a change made may have none).
  bool hasRecord() const { return recordOf || recordFrom; }
  // The pieces of its lists, and every piece, the record first.
  std::vector<std::shared_ptr<WaybackPiece>> lists() const;
  std::vector<std::shared_ptr<WaybackPiece>> pieces() const;

 private:
  mutable std::once_flag made_;
  mutable std::shared_ptr<WaybackPiece> record_;
};
struct WaybackShow {
  // The show's identity as it was taken (app/wayback/show_identity.h).
  std::string identity;
  // The production without its inputs and blobs, as it was and with its
  // secrets kept.
  std::shared_ptr<const ProductionState> restSeen;
  std::shared_ptr<const ProductionState> rest;
  // The rest cut into its parts (null for a show no take made).
  std::shared_ptr<WaybackRestCut> restCut;
  std::vector<std::string> restSecrets;
  // The rest was taken for this show rather than shared with the last.
  bool freshRest = false;
  // Who made the rest as it was taken, empty for the operator's
  // (app/wayback/show_makers.h).
  std::string restMaker;
  std::vector<std::shared_ptr<WaybackInput>> inputs;
  std::map<std::string, std::shared_ptr<WaybackBlob>> blobs;
  // The revision of each blob as it was taken (GUI thread only).
  std::map<std::string, std::uint64_t> blobRevisions;
  // What this show copied rather than shared.
  std::size_t inputsCopied = 0;
  std::size_t piecesCopied = 0;
};

// The parts of a show opened from a file, made where it was read (on the
// thread that read an open readied off the GUI thread, else within the
// open itself): every blob cut into the way back's pieces, with the
// revision it had there, and the inputs that name no secret, each part
// with the name of its bytes worked out. Handed to the way back as the
// show is installed (WaybackShows::adopt), they make the first take of the
// opened show, and the first judgement of what the store holds of it,
// cost the GUI thread next to nothing.
struct WaybackPrepared {
  struct Blob {
    std::uint64_t revision = 0;
    std::shared_ptr<WaybackBlob> parts;
  };
  std::map<std::string, Blob> blobs;
  std::unordered_map<std::string, std::shared_ptr<const WaybackInput>> inputs;  // by key
  // The rest's long lists cut into their parts (no record: a take makes it
  // with its secrets kept), and the lists as they were cut, which the take
  // compares the show's with.
  std::shared_ptr<WaybackRestCut> restCut;
  std::shared_ptr<const ProductionState> restLists;
  // Each of those parts by the name of its bytes, with how many bytes it
  // takes: what a store lacking them would be brought (app/wayback/
  // refused_opens.h), told without serialising them again.
  std::vector<std::pair<std::string, std::int64_t>> sized;
};

// Any thread: the parts of `production`, which is only read, made and
// named by the calling thread and a few helpers. An input that names a
// secret, or keeps its address apart, is left to the take, which keeps its
// secrets in the credential store (GUI thread only).
std::shared_ptr<const WaybackPrepared> prepareWaybackParts(const ProductionState& production);

// Whether the way back keeps `input` as the show holds it: it names no
// secret and keeps no address apart, so its part is the input alone.
bool waybackKeepsAsItIs(const InputState& input);

// GUI thread: each show taken shares what did not change with the last.
class WaybackShows {
 public:
  // `production`, just installed from the show `prepared` was made of (or
  // just copied for a preset file, whose copy cut them), takes the
  // prepared parts as if they had been taken of it: a blob that still has
  // the revision it was prepared under, and an input that still equals the
  // one prepared, under the revision the production gives it. What was
  // written since is taken as before.
  void adopt(const ProductionState& production, const WaybackPrepared& prepared);
  // The parts of `production`. Its inputs and blobs are moved aside while
  // the rest is copied and put back at once: it is as it was on return.
  // The rest gets references of its own for its secrets, unless
  // `shareRest` and it equals the last rest taken so: that one is shared.
  // A take only weighed (`forState` false: what a remote change made)
  // goes in no state: the versions it takes are not kept by it.
  WaybackShow take(ProductionState& production, CredentialStore& credentials,
                   bool shareRest = false, bool forState = true);
  // The next show taken shares nothing.
  void forget();

  // What the last take holds, with what a copy of the show for a preset
  // file cut anew since (handed over by `adopt`), for a copy that shares
  // it (GUI thread): `input`, of `revision`, as the show held it (found by
  // its revision, else by its key and equal), null when none was taken;
  // the parts of the blob `key` and the revision they hold (null when none
  // were taken).
  std::shared_ptr<const InputState> inputTaken(std::uint64_t revision,
                                               const InputState& input) const;
  std::shared_ptr<WaybackBlob> blobTaken(const std::string& key, std::uint64_t* revision) const;

 private:
  std::unordered_map<std::uint64_t, std::shared_ptr<WaybackInput>> byRevision_;
  std::unordered_map<std::string, std::shared_ptr<WaybackInput>> byKey_;
  // The revision of each input, by its key, as the last take for a state
  // held it: who made a later version nobody wrote is told from it.
  std::unordered_map<std::string, std::uint64_t> keptRevisions_;
  std::map<std::string, std::shared_ptr<WaybackBlob>> blobs_;
  std::map<std::string, std::uint64_t> blobRevisions_;
  std::shared_ptr<const ProductionState> restSeen_, rest_;
  std::shared_ptr<WaybackRestCut> restCut_;
  std::vector<std::string> restSecrets_;
  std::string restMaker_;
  // The last rest cut, and the rest as the show held it then: a list's
  // rows are compared with it, never serialised, to be shared.
  std::shared_ptr<const ProductionState> cutSeen_;
  std::shared_ptr<WaybackRestCut> cut_;
  // The reference each secret value was kept under by an earlier take: a
  // part taken anew with a secret that did not change names the same item,
  // so the credential store is written only when a secret is.
  std::unordered_map<std::string, std::string> keptRefs_;

  // Gives `part`'s secrets references of the way back's own, those of
  // keptRefs_ where a value was kept before, and keeps new values.
  void keepSecrets(ProductionState& part, CredentialStore& credentials);
};

// GUI thread: whether a store holds the parts of the shows taken, by the
// names the parts were given where they were prepared or written, else
// worked out from the parts' bytes, each part's once while it lives.
class WaybackKeptParts {
 public:
  // Whether `store` holds every part of `show` that keeping it would name
  // but its record: the rest and the inputs that name secrets, which each
  // checkpoint keeps anew under references of its own. Parts not named
  // before are serialised and hashed now, shared out between a few threads.
  bool allHeld(const WaybackShow& show, const WaybackStore& store);
  // Every part keeping `show` would name but its record and settings (the
  // rest, each input, each blob's pieces), by the name of its bytes, with
  // the bytes it takes where `store` counts none for it (0 where it does:
  // WaybackStore::uncounted). Parts not named before are serialised and
  // hashed now, shared out between a few threads; a part's bytes once
  // worked out are remembered while it lives.
  std::vector<std::pair<std::string, std::int64_t>> parts(const WaybackShow& show,
                                                          const WaybackStore& store);
  // An upper bound of the bytes of every part of `after` but its record,
  // a take made just after `before`, without serialising what one change
  // made: a part whose bytes are known counts them; a new version of the
  // rest or of an input counts its last version's bytes (known, or bounded
  // so) and kWaybackChangeAllowance; a part met for the first time is
  // serialised once. When that bound is past `within`, the rest and the
  // inputs are serialised to tell it exactly. Null when `after` holds a
  // piece of a blob whose bytes are not known (rows imported, a blob
  // changed): only serialising tells what those take.
  std::optional<std::int64_t> bytesAtMost(const WaybackShow& before, const WaybackShow& after,
                                          std::int64_t within);
  void forget() {
    names_.clear();
    bounded_.clear();
    roles_.clear();
  }

 private:
  struct Named {
    std::weak_ptr<const void> part;
    std::string hash;
    std::int64_t bytes = -1;  // its text's, once serialised
  };
  std::unordered_map<const void*, Named> names_;
  // The bytes a part takes at most, for versions bytesAtMost did not
  // serialise.
  struct Bounded {
    std::weak_ptr<const void> part;
    std::int64_t bytes = 0;
  };
  std::unordered_map<const void*, Bounded> bounded_;
  // The bytes of the last version of each record met, known or bounded.
  std::unordered_map<std::string, std::int64_t> roles_;
  // Known (or, unless `exactOnly`, bounded) bytes of `part`; -1 when
  // neither.
  std::int64_t bytesKnown(const std::shared_ptr<const void>& part, bool exactOnly) const;
};

// What one change (one update of the store by one call) is taken to add at
// most to a record it changes (the rest, an input) beyond its last version:
// a remote call carries at most a mebibyte (the TCP API's longest line),
// and what brings more (rows imported, a blob filled) lands in blobs,
// which are always serialised to be weighed.
inline constexpr std::int64_t kWaybackChangeAllowance = std::int64_t{1} << 20;

// How many blobs the way back compared with the last show's in this run
// (WaybackShows::take and waybackShowDiffers).
std::size_t waybackBlobsCompared();
// How many inputs and pieces of blobs WaybackShows::take copied rather than
// shared in this run.
std::size_t waybackPartsCopied();
// How many parts WaybackKeptParts::allHeld serialised and hashed to name
// them in this run.
std::size_t waybackPartsNamed();

// Any thread: the blob `parts` were taken of, put together from them.
nlohmann::json waybackBlobOf(const WaybackBlob& parts);

// The parts of the blob `key` of `blobs` as a take cuts them, sharing with
// `last` (null: nothing), taken of the blob's revision `lastRevision`
// (0: unknown), every part the blob still holds: without comparing the
// rows when the writes since said which they changed. `copied` counts the
// parts copied.
std::shared_ptr<WaybackBlob> waybackBlobParts(const ProductionBlobs& blobs, const std::string& key,
                                              const std::shared_ptr<WaybackBlob>& last,
                                              std::uint64_t lastRevision, std::size_t& copied);
// A copy of `production` but for its inputs and blobs, which are moved
// aside while it is copied and put back at once.
ProductionState copyWithoutInputsAndBlobs(ProductionState& production);

// Whether the rest of `production` (all but its inputs and blobs, which
// are moved aside while it is compared and put back at once) equals
// `rest`.
bool waybackRestIs(ProductionState& production, const ProductionState& rest);

// Whether `production` differs from the show `show` was taken of.
// `production`'s inputs and blobs are moved aside while the rest is
// compared and put back at once.
bool waybackShowDiffers(const WaybackShow& show, ProductionState& production);

// The pieces of `after`, a take made just after `before`, that `before`
// does not hold: what one change made, each marked as `caller`'s where no
// caller has it yet (app/wayback/ledger.h). Its rest is `after`'s when that
// is another than `before`'s (and is no caller's). GUI thread.
WaybackShow waybackPiecesMade(const WaybackShow& before, const WaybackShow& after,
                              const std::string& caller);

// Puts `production` back as the show `show` was taken of: the inputs, the
// rest and the blobs that differ from it are replaced by what it holds,
// blobs it lacks removed. For a change that is refused after it ran.
void putWaybackShowBack(const WaybackShow& show, ProductionState& production);

// The writer: puts `piece` in `store` unless it is there already, and
// names it. False when it could not be written (`why`).
bool putWaybackPiece(WaybackPiece& piece, WaybackStore& store, QString* why);

// What a manifest says of an input beside its part: its key and its name
// (at most kWaybackLabelChars of it), ["key", "name"].
inline constexpr int kWaybackLabelChars = 80;
nlohmann::json waybackInputLabel(const WaybackInput& input);

// What the pieces of `made` (a change's, as waybackPiecesMade gives them)
// take that `store` lacks, each serialised and named as a writer would:
// the count of a light change's bytes, off the GUI thread. Any thread: the
// pieces are values no one changes.
std::int64_t waybackBytesLacking(const WaybackShow& made, const WaybackStore& store);

// The writer: puts every part of `show` not in `store` yet and returns
// the manifest naming them, `record` as its record and `secrets` beside
// the parts' own items. Empty when a part could not be written (`why`).
nlohmann::json writeWaybackShow(WaybackShow& show, WaybackStore& store, const QDateTime& savedUtc,
                                nlohmann::json record, const std::vector<std::string>& secrets,
                                QString* why);

// The writer: keeps `show` as the state `name` of `store`, its parts put
// as writeWaybackShow puts them and, when given, `settings` as the parts
// the manifest names for the settings (app/wayback/settings_parts.h),
// then the manifest committed, all inside one WaybackStore::Writing scope, so that no other writer
// takes a part away before the state names it. False when it could not be kept
// (`why`); the credential store items only a state of that name it
// replaced named are added to `freedSecrets`.
bool keepWaybackShow(WaybackShow& show, WaybackStore& store, const QString& name,
                     const QDateTime& savedUtc, nlohmann::json record,
                     const std::vector<std::string>& secrets, QString* why,
                     std::vector<std::string>* freedSecrets = nullptr,
                     const WaybackSettings* settings = nullptr);

}  // namespace brv
