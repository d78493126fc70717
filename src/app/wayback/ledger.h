// The way back's ledger: which caller brought which parts, and what each
// caller's bytes come to. It is the one account the weighing of a remote
// caller's change, its refusal and the giving up of states to the bound
// all read (app/wayback/wayback.h, "What goes first, and what is refused").
//
// Who brought a part. A part is the operator's only when an operator's act
// made it: each version of the show's parts (an input, a blob or a chunk
// of its rows, the show's rest) is marked with the maker of the change
// that made it as the way back takes it (app/wayback/show_makers.h), the
// pieces a remote caller's change makes are marked with the caller when
// the change is weighed, and so are the long items of the settings (a
// macro), whatever document they land in. The state that first names a
// marked part says so in its manifest ("brought": {"<caller>": [the
// indices of the parts, as partsOf lists them]}), so that the account
// reads back from disk as it was kept. A caller is named as its turns are
// (app/call_turns.h): its address, or on this machine its program;
// "remote" when none is known.
//
// The rules, each row pinned by the test named under it (tests/app, but
// where another folder is named).
//
// | what                          | whose, counted to whom                    |
// |-------------------------------|-------------------------------------------|
// | a part an operator's act      | the operator's                            |
// | brought                       |                                           |
// |   WaybackStoreTest.RemoteCallersBytesNeverCostTheOperatorsRecentStates    |
// | a part a remote change made   | that caller's, whatever document it lands |
// | (an input, a chunk of rows, a | in; a long item of the settings is the    |
// | long item of the settings)    | caller's that changed it last, however    |
// |                               | many callers changed the settings between |
// |                               | two cuts of them                          |
// |   CheckpointFixture.TwoCallersChangingTheSettingsBetweenTwoSavesEachPayForTheirOwn |
// | a step a remote caller's      | that caller's, whoever's call it records  |
// | recording takes into its macro|                                           |
// |   MacroPlayer.ARecordingRefusedMidWaySaysSoAtItsStopAndKeepsTheMacroThatWasThere |
// | a version of the show a change| the maker's whose change wrote it last    |
// | wrote (an input, a blob's     | (the operator, a remote caller, nobody    |
// | pieces, the rest)             | known), however often the maker changed   |
// |   WaybackShowMakers.FewNotesStillNameTheMakerOfEveryInputTheShowHolds     |
// | a part nobody made (the       | nobody's ("(nobody)"): neither the        |
// | settings changed outside an   | operator's nor a caller's, never counted  |
// | operator's act or a remote    | in a share or the remote callers' part; a |
// | call; a version of the show   | version of the show's only when its bytes |
// | nobody known made: a play     | are new to the store (one whose meters    |
// | list stepping, a clock,       | alone moved stays whoever's brought those |
// | playback, a data source       | bytes); a refusal names them as nobody's  |
// | reloading)                    |                                           |
// |   CheckpointFixture.NobodysBytesAreNoCallersAndARefusalSaysWhoseTheyAre   |
// |   CheckpointFixture.AFreshCallersHeavyChangeIsKeptWhileOnlyNobodysBytesFillTheBound |
// |   CheckpointFixture.SettingsNoOneAskedForAreNeverTheOperators               |
// |   CheckpointFixture.ShowChangesNoOneAskedForAreNeverTheOperators            |
// |   PlayListWaybackTest.APlayListsStepsAreNeverTheOperatorsBytes (tests/show) |
// | a version of an input nobody  | that maker's: the bytes it made are still |
// | wrote (a play list restarting | in it, whatever nobody moved since        |
// | it, playback) over a change of|                                           |
// | the operator or a caller not  |                                           |
// | yet kept in a state           |                                           |
// |   PlayListWaybackTest.ACallersChangesOfAnInputTheListStepsAreTheCallers (tests/show) |
// | what a data source loads of   | the caller's that chose where it loads    |
// | itself (no one's act)         | from (added it, pointed it elsewhere, or  |
// |                               | opened a show holding a caller's choice:  |
// |                               | DataSource::addressBy, kept with the      |
// |                               | show), else nobody's, whoever opens the   |
// |                               | show; it gives way as nobody's does       |
// |                               | ("loaded"), and past its caller's share   |
// |                               | whatever room the store has               |
// |   OwnShare.RowsARemoteOpensSourcesLoadFromItsAddressAreTheOpeners         |
// |   OwnShare.RowsARemoteOpensSourcesLoadFromTheOperatorsAddressAreNobodys   |
// |   OwnShare.ACallersLoadedRowsGiveWayWithinItsShareWithNoFurtherCall       |
// |   OwnShare.WhatASourceLoadsIsTheCallersThatChoseItsAddressUntilTheOperatorChanges |
// | a show installed whole (an    | the installer's: the operator's, a remote |
// | open, an undo of one)         | caller's; one the program installs itself |
// |                               | (a start, crash recovery) as the states   |
// |                               | it came from say                          |
// |   CheckpointFixture.AShowTheProgramOpensIsNotNobodysWork                  |
//
// | what may be given up          | for whom                                  |
// |-------------------------------|-------------------------------------------|
// | the shows a start found, the  | anyone's change (WaybackStore::keepWithin |
// | operator's older states       | gives up the shows a start found first)   |
// |   CheckpointFixture.TheBoundGivesUpTheOldestForANewerOneOnly              |
// | the operator's recent states  | the operator's own bytes only: while what |
// | (the newest                   | the operator brought fits in the bound,   |
// | kOperatorsRecentStates and    | the store stays over it rather than give  |
// | those of the last             | one up (mayGiveUpRecent); a remote change |
// | kOperatorsRecentWindow)       | that would need one is refused            |
// |   CheckpointFixture.TheTenthNewestOperatorsStateIsNeverGivenUpForARemoteChange |
// |   CheckpointFixture.ARemoteChangesCheckpointOverTheBoundGivesUpNoneOfTheOperatorsRecentStates |
// | what nobody made in an older  | first, whoever's change needs the room:   |
// | checkpoint (a data source's   | the thing becomes the next newer          |
// | rows a reload brought,        | checkpoint's, no state is given up; its   |
// | whatever its tables; an       | bytes are room, never a reason to refuse; |
// | input, the show's record, a   | given up after the checkpoint is kept, in |
// | play list nobody changed)     | a write of its own, each manifest once    |
// |   CheckpointFixture.NobodysOldestBytesGiveWayAndTheOperatorsStatesStay    |
// |   CheckpointFixture.NobodysBytesOfEveryShapeGiveWay                       |
// |   CheckpointFixture.ARemoteChangeWaitsForNoGivingWayHoweverLongTheShowRan |
// | what nobody made in a thing   | no one: it stays with the states that     |
// | with no newer version to give | name it, and is no room                   |
// | way to (removed since, or the |                                           |
// | next checkpoint of another    |                                           |
// | show)                         |                                           |
// |   CheckpointFixture.NobodysBytesWithNoNewerVersionAreNoRoom               |
// |   CheckpointFixture.NobodysBytesGiveWayOnlyToTheirOwnShowsVersion         |
// | the newest state, the         | no one                                    |
// | operator's newest and latest, |                                           |
// | the Last Preset's             |                                           |
//
// | what is refused               | and what never is                         |
// |-------------------------------|-------------------------------------------|
// | a remote change bringing more | refused when its caller's bytes and it    |
// | than kWaybackLightChange      | pass the caller's share (share), when all |
// |                               | remote callers' bytes and it pass their   |
// |                               | part of the bound (remotePart, half of    |
// |                               | it), or when it would not fit beside the  |
// |                               | states a remote change never gives up     |
// |                               | without taking the reserve (reserve); the |
// |                               | words name the caller refused and what it |
// |                               | holds                                     |
// |   CheckpointFixture.ARemoteCallersMacrosCostItsOwnShareNeverTheOperatorsRecentStates |
// |   CheckpointFixture.AShareRefusalNamesTheCallerRefusedNotAnotherWithBytes |
// |   CheckpointFixture.RemoteCallersTogetherKeepWithinHalfTheBound           |
// |   CheckpointFixture.ARemoteChangeThatIsNotLightLeavesTheReserveToTheLightOnes |
// |   WaybackLedgerRules.AHeavyChangeLeavesTheReserveToTheLightOnes           |
// | a remote change bringing more | refused in the floor's words when it and  |
// | than kWaybackLightChange with | the checkpoint it makes due pass the      |
// | the disk's free room near     | disk's room above remote callers' floor,  |
// | remote callers' floor         | weighed with the bound by one rule        |
// |                               | (whoever would write its bytes later: the |
// |                               | operator's next state among them)         |
// |   CheckpointFixture.BelowTheFloorARemoteImportIsRefusedWhoeverWouldWriteIt |
// | a light change: the           | never refused by the bound, whatever the  |
// | checkpoint before it and at   | shares, the remote part or the bound hold |
// | most kWaybackLightChange (a   | (it takes the reserve, and the store may  |
// | switch, a rename, a fader, a  | stay over its bound rather than give up a |
// | preview)                      | recent state of the operator's)           |
// |   CheckpointFixture.RemoteCallersTogetherKeepWithinHalfTheBound           |
// |   MacroPlayer.ARemoteRecordingOfTheWholeBoundLeavesEveryStateSmall        |
// |   CheckpointFixture.ALightChangeIsJudgedWithoutTheCheckpointBeforeIt      |
// | a settings change of a caller | runs on a copy of the settings before it  |
// | whose share is full           | and is weighed once it ran (what it       |
// |                               | brings is known only then): kept when     |
// |                               | light, else put back and refused; the     |
// |                               | next change is weighed from the settings  |
// |                               | as the refused one found them, and a      |
// |                               | refused change claims none of its items   |
// |   CheckpointFixture.ACallerWhoseShareIsFullStillMakesALightSettingsChange |
// | a remote open                 | refused from the parts of its show the    |
// |                               | store lacks (the least it brings, never   |
// |                               | its file's size), named where it was read |
// |                               | ahead, before the GUI thread takes it;    |
// |                               | a refused open claims none of its bytes   |
// |                               | (its data sources' rows and play lists    |
// |                               | among them); one of a show with data      |
// |                               | sources once the opener's share is full,  |
// |                               | for what they would load is its own too   |
// |                               | (its older loaded rows gave way within    |
// |                               | it), or when the rows the show on air     |
// |                               | leaves in the newest checkpoint would     |
// |                               | take the store past its bound             |
// |   CheckpointFixture.ARemoteOpenReadAheadAndRefusedClaimsNoneOfTheShowsBytes |
// |   OwnShare.ARemoteOpenIsWeighedWithTheRowsItsFileCarries                  |
// |   OwnShare.RowsARemoteOpensSourcesLoadFromItsAddressAreTheOpeners         |
// |   CheckpointFixture.ARemoteOpenRefusedOnceIsRefusedAgainBeforeItIsRead    |
//
// The account is kept under the store's lock from state to state
// (app/wayback/tally.h, WaybackStore::accounts), each count what
// WaybackLedger::count gives of all the states; the rules are plain
// functions of it.
#pragma once

#include <QString>
#include <algorithm>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>
#include <vector>

namespace brv {

// A remote caller by the name its turns are taken under; empty for the
// operator. Nobody's work (a list that advances, a clock, a data source
// reloading) is counted under kWaybackNobody.
using WaybackCaller = std::string;

// The remote caller whose change runs now, empty for the operator's and
// nobody's. GUI thread.
WaybackCaller waybackCallerNow();
// The name a remote caller whose name is not known is counted under: the
// remote callers', never the operator's.
inline constexpr const char* kWaybackUnknownMaker = "remote";
// The name the bytes no operator's act and no remote caller brought are
// counted under (a data source reloading, a play list stepping, a clock):
// nobody's account, which is neither the operator's nor any caller's, and
// never counts against a caller's share or the remote callers' part. No
// caller's name has parentheses.
inline constexpr const char* kWaybackNobody = "(nobody)";
// Who makes a change of the settings now: the innermost WaybackMadeFor's
// caller; else empty for the operator, the remote caller whose change
// runs, else kWaybackNobody (nobody's work, which no operator's act
// asked for). GUI thread.
WaybackCaller waybackMakerNow();
// While one lives, the changes of the settings made are `caller`'s work,
// whoever's act sets them off: a remote caller's recording takes the
// operator's calls into its macro. Scopes nest. GUI thread.
class WaybackMadeFor {
 public:
  explicit WaybackMadeFor(WaybackCaller caller);
  ~WaybackMadeFor();
  WaybackMadeFor(const WaybackMadeFor&) = delete;
  WaybackMadeFor& operator=(const WaybackMadeFor&) = delete;

 private:
  friend WaybackCaller waybackMakerNow();
  WaybackMadeFor* outer_;
  WaybackCaller caller_;
};

// The remote callers' part of the bound, all of them together: one part
// in this many (half), so that the operator's work always has the rest.
inline constexpr std::int64_t kWaybackRemoteParts = 2;
// Each remote caller's share of that part: one part in this many, and at
// least kWaybackCallerShareFloor, so that a small bound still takes a
// controller's ordinary changes.
inline constexpr std::int64_t kWaybackCallerShares = 4;
inline constexpr std::int64_t kWaybackCallerShareFloor = std::int64_t{1} << 20;
// A change that brings at most this many bytes besides the checkpoint
// before it is light: the bound never refuses it.
inline constexpr std::int64_t kWaybackLightChange = std::int64_t{64} << 10;
// The room of the bound a change that brings more leaves for the light
// ones: one part in this many (8 MiB of 256).
inline constexpr std::int64_t kWaybackReserveParts = 32;

// What the way back's states come to, each part once and the manifests.
struct WaybackAccounts {
  std::int64_t bytes = 0;
  // Of them, the states a remote change never gives up (the operator's
  // recent ones, the newest, the operator's latest and the Last Preset's).
  std::int64_t keptForRemote = 0;
  // Each remote caller's bytes, in all states and in those kept for a
  // remote change.
  std::map<WaybackCaller, std::int64_t> callers;
  std::map<WaybackCaller, std::int64_t> callersKept;
  // Of each caller's bytes, the rows its data sources loaded of themselves
  // from where it chose (listed as "loaded"), the same two ways.
  std::map<WaybackCaller, std::int64_t> loaded;
  std::map<WaybackCaller, std::int64_t> loadedKept;
  // Nobody's bytes (kWaybackNobody), the same two ways: no caller's.
  std::int64_t nobody = 0;
  std::int64_t nobodyKept = 0;
  // Of nobody's bytes, those that give way when the bound needs room
  // (WaybackStore::giveUpNobodys): each state that names them a checkpoint
  // whose version of the thing gives way to the next newer checkpoint's,
  // so none that keeps what it names whatever the bound (the newest
  // checkpoint, the operator's latest and the Last Preset's states), nor a
  // version with no newer one (a thing removed since). They are room; the
  // same of those in the states kept for a remote change.
  std::int64_t nobodyGivable = 0;
  std::int64_t nobodyGivableKept = 0;
  // How many of the operator's recent states a giving up could take (not
  // the newest, nor the newest after an operator's act): with none, a
  // remote change over the bound costs the operator nothing.
  std::size_t recentStates = 0;

  std::int64_t remoteBytes() const;
  // The bytes but those remote callers and nobody brought: the operator's
  // own.
  std::int64_t operatorsBytes() const { return bytes - remoteBytes() - nobody; }
};

class WaybackLedger {
 public:
  // A state as the ledger counts it.
  struct Entry {
    const std::vector<std::string>* parts = nullptr;
    // The parts of it remote callers brought, by part.
    const std::map<std::string, WaybackCaller>* brought = nullptr;
    std::int64_t manifestBytes = 0;
    bool keptForRemote = false;
  };
  // The account of `states`, each part's bytes from `partBytes` (a part
  // it lacks counts nothing); of nobody's parts, those of `givable` give
  // way when the bound needs room (WaybackStore::giveUpNobodys); a
  // caller's parts of `loaded` are rows a data source loaded.
  static WaybackAccounts count(const std::vector<Entry>& states,
                               const std::map<std::string, std::int64_t>& partBytes,
                               const std::set<std::string>& givable,
                               const std::set<std::string>& loaded = {});

  // Whether the bound may give up one of the operator's recent states:
  // only while the operator's own bytes do not fit in it.
  static bool mayGiveUpRecent(const WaybackAccounts& accounts, std::int64_t bound);

  // All remote callers' part of `bound`, and each one's share of it.
  static std::int64_t remotePart(std::int64_t bound) { return bound / kWaybackRemoteParts; }
  static std::int64_t share(std::int64_t bound) {
    return std::max(remotePart(bound) / kWaybackCallerShares,
                    std::min(kWaybackCallerShareFloor, remotePart(bound)));
  }
  // What of `bound` a change that is not light leaves to the light ones.
  static std::int64_t reserve(std::int64_t bound) { return bound / kWaybackReserveParts; }
  // Whether a change bringing `need` bytes besides the checkpoint before
  // it is light: the bound never refuses it.
  static bool light(std::int64_t need) { return need <= kWaybackLightChange; }
  // Empty when `caller`'s change bringing `need` bytes keeps within its
  // share and, with the other remote callers' bytes, within their part of
  // the bound, or is light; else the refusal's words, naming the caller
  // refused and what it holds, after `kept` (what the way back keeps for
  // the operator, in words).
  static QString shareRefusal(const WaybackAccounts& accounts, const WaybackCaller& caller,
                              std::int64_t need, std::int64_t bound, const QString& kept);
  // Empty unless `caller`'s bytes fill its share already: for a change
  // refused before it runs, whatever it would bring.
  static QString shareFullRefusal(const WaybackAccounts& accounts, const WaybackCaller& caller,
                                  std::int64_t bound, const QString& kept);
  // Whether a remote change bringing `need` can be kept without giving up
  // one of the operator's recent states or taking the light changes'
  // reserve: it fits beside the states a remote change never gives up, no
  // such state could be given up, or it is light.
  static bool fitsBesideKept(const WaybackAccounts& accounts, std::int64_t need,
                             std::int64_t bound) {
    return light(need) ||
           accounts.keptForRemote - accounts.nobodyGivableKept + need <= bound - reserve(bound) ||
           accounts.recentStates == 0;
  }
  // What the remote callers' bytes come to in the states a remote change
  // never gives up.
  static std::int64_t remoteKept(const WaybackAccounts& accounts);
  // Whose the bytes kept for a remote change are, in words: "of those
  // states 1.2 MiB are the operator's own, 12.0 MiB brought by the remote
  // caller 10.0.0.2"; empty when none is a remote caller's.
  static QString whose(const WaybackAccounts& accounts);
  // Who holds all the bytes, largest first, as an operator reads it: "the
  // remote caller 10.0.0.2 holds 12.0 MiB, nobody (a data source
  // reloading, …) 240.1 MiB, the operator 4.0 MiB".
  static QString holders(const WaybackAccounts& accounts);

  // The manifest's member naming the parts remote callers brought.
  static constexpr const char* kManifestMember = "brought";
  // The parts of a manifest remote callers brought, by part: `parts` as
  // partsOf lists them.
  static std::map<std::string, WaybackCaller> broughtOf(const nlohmann::json& manifest,
                                                        const std::vector<std::string>& parts);
  // Names in `manifest` the parts of `parts` (as partsOf lists them) that
  // `byPart` says remote callers brought.
  static void noteBrought(nlohmann::json& manifest, const std::vector<std::string>& parts,
                          const std::map<std::string, WaybackCaller>& byPart);
  // The manifest's member naming the parts a data source loaded of itself
  // (no one's act), whoever's account they are on: they give way as
  // nobody's do. Its indices are into `parts` as partsOf lists them.
  static constexpr const char* kLoadedMember = "loaded";
  static std::set<std::string> loadedOf(const nlohmann::json& manifest,
                                        const std::vector<std::string>& parts);
  static void noteLoaded(nlohmann::json& manifest, const std::vector<std::string>& parts,
                         const std::set<std::string>& loaded);

 private:
  // "the changes of the remote caller 10.0.0.2 hold 1.2 MiB of those
  // states (900 KiB of them rows a source loaded)", of `caller`'s kept
  // bytes.
  static QString heldWords(const WaybackAccounts& accounts, const WaybackCaller& caller);
  // The largest remote holders of the states kept for a remote change, in
  // words, largest first.
  static QString largestHolders(const WaybackAccounts& accounts);
  // shareRefusal's words, light or not.
  static QString partRefusal(const WaybackAccounts& accounts, const WaybackCaller& caller,
                             std::int64_t need, std::int64_t bound, const QString& kept);
};

// The parts remote callers' changes made, by the name of their bytes, as
// the weighing named them: the writer names them in the manifest of a
// state that holds them also when the piece it writes was cut again from
// another copy of the same bytes (the settings cut from the state before a
// change, then from the one after it). The newest kWaybackClaims are
// kept. Any thread.
inline constexpr std::size_t kWaybackClaims = 1 << 16;
void noteWaybackClaim(const std::string& hash, const WaybackCaller& caller);
// The caller that made the part `hash`, empty when none is known.
WaybackCaller waybackClaim(const std::string& hash);
void forgetWaybackClaims();

// A maker of bytes in words, as an operator reads them: "the remote caller
// 10.0.0.2", "a remote caller whose address is not known" (kWaybackUnknownMaker),
// "nobody (a data source reloading, a play list stepping, a clock)"
// (kWaybackNobody), "the operator" (empty), and a program on this machine
// by its process: "the program of process 4242 on this machine".
QString waybackCallerWords(const WaybackCaller& caller);

}  // namespace brv
