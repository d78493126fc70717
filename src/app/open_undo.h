// The way back from a remote caller's open. A remote caller's open
// (OpenPreset, LastPreset, a foreign preset such as ZaroOpenPresetNoCache
// opens) keeps the production it replaces, with its rundown, schedule and
// data sources, and undoOpen brings the newest back. What holds the
// operator's work (installed by the operator, or edited by the operator
// since a remote caller installed it) is kept apart from what only remote
// callers made: at most kKeptOpens of each, so no number of remote opens
// pushes the operator's out, and together no more than kKeptOpenBytes in
// memory (the newest of the operator's work beyond it whatever its size):
// past the budget the remote callers' go first, oldest first. What is kept lives for the run only,
// until the operator installs a production of its own; the preset history, told by the listeners,
// keeps a version on disk.
//
// GUI thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace brv {

struct ProductionState;

inline constexpr std::size_t kKeptOpens = 10;
inline constexpr std::size_t kKeptOpenBytes = std::size_t{256} << 20;

// Before a remote caller's open replaces the store's production: keeps it
// and tells the listeners, while the store still holds it.
// `before` is the production to keep when the store's no longer is it (a
// reader that changed the settings, and so the show's local items, first).
void keepBeforeRemoteOpen(const ProductionState* before = nullptr);
// The same for an open that installs its production right after: what is
// kept is the production the install takes out of the store, handed over
// with keepReplacedProduction instead of copied now (a long show is a big
// copy). Until then the way back names it but cannot be taken; an install
// that ends without handing it over gives it up with dropPendingKeep.
void keepBeforeRemoteInstall();
// True between keepBeforeRemoteInstall and the hand-over.
bool keepPending();
void keepReplacedProduction(ProductionState&& replaced);
void dropPendingKeep();
// After a production was installed, by a remote caller's open or not. What
// the operator installs (an open, a new preset, a version of the history)
// ends the way back: Undo then never replaces the operator's newer show.
void noteInstalled(bool byRemote);

// A listener of keepBeforeRemoteOpen; the id removes it.
int addRemoteOpeningListener(std::function<void()> listener);
void removeRemoteOpeningListener(int id);

// A listener of what a remote caller's open took off air, told once it is
// kept: the production as it was on air (its whole addresses on the
// shelf), which stays unchanged while the way back holds it, so a writer on
// another thread may read it without a copy. Null when the install handed
// nothing over: the show on air is still the one the open would replace.
using ReplacedKeptListener = std::function<void(std::shared_ptr<const ProductionState>)>;
int addReplacedKeptListener(ReplacedKeptListener listener);
void removeReplacedKeptListener(int id);

bool canUndoOpen();
// The operator's way back starts with the open: the show on air is one a
// remote caller's open installed and the operator has not edited it since,
// so the inputs closed in it are that caller's and come after the
// operator's show.
bool undoOpenFirst();
// The preset name of the production undoOpen would bring back.
std::string undoOpenName();
// The production undoOpen would bring back, as it was on air; null when
// there is none. Valid until the next open, Undo or install.
const ProductionState* undoOpenShow();
// Brings back the production the newest remote open replaced, marked
// unsaved when its preset file was written or removed since; false when
// there is none. The operator's Undo only: a remote caller's Undo brings
// back closed inputs alone.
bool undoOpen();
// Forgets what was kept (tests).
void forgetOpens();
// Bytes the kept productions hold in memory, as estimated when kept.
std::size_t keptOpensBytes();
// How many kept shows' blobs were measured on the GUI thread in this run,
// because their size was wanted before the freeing thread had it.
std::size_t keptBlobsMeasuredOnGuiThread();
// The byte budget of what is kept, kKeptOpenBytes unless set (tests).
void setKeptOpenBytes(std::size_t bytes);

// While one lives, the production being installed is one this program kept
// itself (the Undo of a remote open, a checkpoint): its scripts and
// shortcuts ran here before and are not asked about again.
class KeptShowRestore {
 public:
  KeptShowRestore();
  ~KeptShowRestore();
  KeptShowRestore(const KeptShowRestore&) = delete;
  KeptShowRestore& operator=(const KeptShowRestore&) = delete;
};
bool restoringKeptShow();

}  // namespace brv
