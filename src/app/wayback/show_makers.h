// Who made each version of the show's inputs and blobs, for the ledger
// (app/wayback/ledger.h): the operator, a remote caller, or nobody known
// (a list that advances by itself, a clock, playback, a data source's
// load).
//
// Every write of an input or a blob gives it a new revision, from one
// counter for the inputs and one for the blobs, counted up as they go. So
// the GUI thread need not note each write: it notes where the revisions
// stand each time the maker of its changes may have changed (an edit
// scope opened or closed, another caller's turn, a store change begun or
// ended), and a revision belongs to the maker noted last below it. What
// the way back takes of the show (app/wayback/show_parts.h) marks each
// input and piece of a blob it copies anew as the maker of the revision
// it copied; a version nobody known made is counted to nobody's account
// (kWaybackNobody) when its bytes are new to the store, never to the
// operator nor to a remote caller.
//
// The rest of the show (all but its inputs and blobs) has no revision: it
// is cut (compared with its last cut, copied when it differs) as a store
// change of another maker than the last begins, so that each change of it
// found is the maker's before; each item of it (the record, a data source,
// a play list) a take copies is the maker's of the change found last in
// that item, or, when it differs from the last cut, of the maker since.
// Only store changes cut it, never a frame.
//
// A show installed whole (an open, a start, an undo of an open) keeps the
// revisions it was read with, which were given on whatever thread read
// it: its inputs and blobs are noted as the installer's as they stand
// (noteWaybackShowInstalled). One the program installs by itself (a
// start's Last Preset, crash recovery) is as the states it came from say.
//
// The notes stay few: a mark is added only where the maker changes, and
// once there are kWaybackMakerMarks those no input or blob of the store's
// show needs are dropped. GUI thread, but for the scopes' notes, which a
// worker's scopes make nothing of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/edit_authors.h"
#include "app/wayback/ledger.h"

namespace brv {

struct ProductionState;

inline constexpr std::size_t kWaybackMakerMarks = 4096;

// The maker of the show's changes made now, as the ledger names it: empty
// for the operator, the remote caller whose change runs, else
// kWaybackNobody (kWaybackUnknownMaker for a remote caller of no known
// name). A change of the settings is named by
// waybackMakerNow instead, which a recording's scope bends.
WaybackCaller waybackShowMakerNow();

// The maker of the show's changes may have changed: the revisions given
// from now on are its own. Cheap when it did not change; nothing on
// another thread than the GUI thread.
void noteWaybackShowMaker();
// The same, the author of the edits made from now on being `author` (an
// edit scope's, opened or closed).
void noteWaybackShowMaker(EditAuthor author);

// Around one change of the store (Store::update and updateInput): the
// revisions it gives are the maker's now, whatever the maker before it,
// and the maker before it is noted again after it.
class WaybackShowChange {
 public:
  WaybackShowChange();
  ~WaybackShowChange();
  WaybackShowChange(const WaybackShowChange&) = delete;
  WaybackShowChange& operator=(const WaybackShowChange&) = delete;

 private:
  // Where each data source loaded from as the change began.
  struct Address {
    std::string id, type, url;
  };
  WaybackCaller before_;
  WaybackCaller maker_;
  std::vector<Address> addresses_;
  std::uint64_t inputsBefore_ = 0;
  bool noted_ = false;
};

// `production` was just installed whole: its inputs and blobs as they
// stand are the maker's now, or, when nobody known installs it (the
// program itself), as the states they came from say. A remote caller's
// install makes the addresses remote callers chose for its data sources
// (DataSource::addressBy) its own.
void noteWaybackShowInstalled(ProductionState& production);

// Who made the input of `revision`, and the blob `key` of `revision`:
// empty for the operator, and for a revision older than every note (a
// show taken before any was made is as the states it came from say).
WaybackCaller waybackInputMaker(std::uint64_t revision);
WaybackCaller waybackBlobMaker(const std::string& key, std::uint64_t revision);
// Who made the bytes of the input `key` at `revision`, the way back having
// taken it last at `takenBefore` (0: never): the maker of that revision,
// unless nobody made it over a write of the operator or a remote caller
// made since then (a play list restarting an input a caller had just
// changed, playback moving it), whose bytes it still holds: then that
// write's maker.
WaybackCaller waybackInputMaker(const std::string& key, std::uint64_t revision,
                                std::uint64_t takenBefore);

// Who made each item of the rest of the show as `production` holds it now
// (a take's): its record, each data source (by its place) and each play
// list, empty for the operator, and for all before any cut. What a data
// source loads of itself (nobody's change) is the account of the remote
// caller that chose where it loads from (DataSource::addressBy: added it
// or changed its address, or opened a show holding a remote caller's
// choice), marked `loaded`: it gives way as nobody's does; nobody's when
// the operator chose, whoever opened the show. Its inputs and blobs, and its lists, are moved aside
// while it is compared and put back at once.
struct WaybackRestMakers {
  WaybackCaller record;
  std::vector<WaybackCaller> dataSources;
  std::vector<bool> loaded;
  std::vector<WaybackCaller> playLists;
};
WaybackRestMakers waybackRestMakers(ProductionState& production);

// Tests: every note forgotten.
void forgetWaybackShowMakers();
// Tests: how many marks are held.
std::size_t waybackShowMakerMarks();

}  // namespace brv
