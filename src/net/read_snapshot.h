// What the control surfaces read, published by the GUI thread as one
// immutable snapshot, so that reads (the XML state document, its text
// queries, tally) are answered on the servers' own threads without waiting
// for the GUI thread, which also drives drawing.
//
// While readers are about, the GUI thread publishes a new snapshot after
// every edit of the store, after run-time changes (at most every
// kPublishEveryMs) and a few times a second for the document's clock
// values. An edit, or a function run by a remote controller, makes older
// snapshots unusable: the next read waits for one taken after it, so a
// controller always reads what its own functions did.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/state_doc.h"

namespace brv::net {

struct ReadSnapshot {
  std::shared_ptr<const StateDoc> doc;
  std::string tally;
  std::uint64_t revision = 0;  // the store's change count when taken
  std::int64_t takenMs = 0;    // steady clock
};

inline constexpr int kPublishEveryMs = 50;
inline constexpr int kRepublishMs = 250;
// A snapshot older than this is not used (the GUI thread was held up).
inline constexpr int kStaleAfterMs = 1000;

// Any thread: the published snapshot when readers may use it; null when
// they must have the GUI thread publish one first (publishSnapshot).
std::shared_ptr<const ReadSnapshot> usableSnapshot();

// GUI thread: takes the store's state now, publishes it and returns it.
std::shared_ptr<const ReadSnapshot> publishSnapshot();

// GUI thread: a remote function ran; snapshots taken before now are not used.
void requireFreshSnapshot();

// GUI thread: publishes a snapshot now while readers read, so that they do
// not wait for the GUI thread's next turn to see what a function did.
void publishSnapshotForReaders();

// GUI thread: publishes on store changes and on a timer while readers read.
// Idempotent.
void startSnapshotPublishing();

}  // namespace brv::net
