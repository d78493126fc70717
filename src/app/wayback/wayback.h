// The way back: every state of the show the program keeps so that the
// operator can go back to it, in one store. This header is its map and
// declares nothing; docs/security.md ("The way back from a remote caller",
// "How the way back is kept") says the same for the operator.
//
// What is kept
// - A checkpoint of the operator's work before a remote caller's first
//   change since the operator last acted (checkpoint.h).
// - The operator's latest state, replaced after each of the operator's
//   acts, at most four times a second, by the background writer, which
//   needs no GUI thread: a forced stop while the GUI thread is held still
//   finds the last act before the hold (checkpoint.h).
// - The Last Preset's state, kept by the timed autosave (checkpoint.h,
//   app/autosave.h); the Last Preset's file beside it is written whole at
//   a quit, a shutdown or a lost display (app/presets.h).
// - The preset history's versions, the operator's and remote callers'
//   (history.h).
// Each is a state: a manifest naming parts (each input's key and name
// beside its part); a checkpoint's record carries its instance's slot,
// and crash recovery opens only its own slot's. The parts are the show's
// record (the production without its inputs, module blobs, data sources and
// play lists), each data source (its head, then each table's rows in chunks) and each
// play list (rest_lists.h), one per input, one per module blob or, for a
// long list in a blob (a rundown's rows), its chunks of rows: a change of a
// few characters makes a part of a few kilobytes, whatever the rows hold.
// States of earlier builds keep the data sources and play lists in the
// record, and still read. A state's record says what it is (its time, the caller's
// surface, whether it follows an operator's act, or a version's note,
// preset and author). A checkpoint and the latest state keep the settings
// as parts too: their record, and each of its long documents (the macros,
// the shortcuts) as parts of their own, each long item of them (a macro)
// apart (settings_parts.h), shared while they
// stay as they were, so that a state costs what it changed. States written
// by earlier builds hold the settings inline in their record and still
// read. Secrets are never in a part: each part holds
// references, and the manifest lists the credential store items they name
// (app/credentials/credential_store.h); a state's own references keep a
// later change of a live key from reaching it. The manifest is made by
// writeWaybackShow (show_parts.h) with the record each keeper gives it, and
// read back into a preset document by WaybackStore::read (wayback_store.h).
//
// Where
// The data folder's "wayback" folder, owner-only; the store follows no
// link in it and removes or changes only files it made (wayback_store_files.h):
//   parts/ab/<sha-256>   a part, its JSON text named by its hash, written once
//   states/<name>.json   a manifest: "yyyyMMdd-hhmmss-zzz" (then "-2"…) for
//                        a checkpoint, reserved as an empty file while it
//                        waits for the writer; the same with "-version"
//                        (and "-remote") for a history version; "latest"
//                        and "last" for the operator's latest and the Last
//                        Preset's states
//   index                the size, times and inode of each part as written
//   writers.lock         held shared while a process is between its parts
//                        and its manifest
// The instance of slot n on the data folder (app/startup/instance_slot.h)
// keeps its states "latest-n" and "last-n" in the same store, and its Last
// Preset's file as "last-n.brvp". Whole preset files earlier builds wrote in
// the data folder's "checkpoints" and "history/<preset>" folders are listed
// and restored, never written.
//
// What is checked (wayback_store.h, part_index.h)
// - A put writes a part again when its file is missing, or differs from
//   the index's stamp and does not hash to its name.
// - A commit stats every part its state names, hashes those whose stamp
//   differs and those the open could not vouch for (found under another
//   time or inode, or with no index), writes the manifest only when all
//   check out and reads it back;
//   only then is the state reported kept (the writer puts the parts again
//   once when a part went between its put and its commit).
// - Reading a state checks each part against its name: a state that
//   cannot be read whole is never another show.
// - When no state of the instance reads whole, crash recovery opens the
//   newest with what it holds: each part it cannot read taken from the
//   newest other state that holds the same input (by the key its manifest
//   keeps beside the part), module data or settings, the show's own parts
//   only from states of the same show (show_identity.h), else an input
//   kept as a named placeholder and rows left out, each named in the
//   notice.
// - The open looks at every part a state names (present, of the size
//   written) and hashes at once those of another size; tidy, for the
//   program's own store, removes the empty manifests a kill left,
//   manifests that do not read, parts no state names and the new files
//   of writes cut short whose writers cannot be at work on them
//   (wayback_store_leftovers.cpp), and logs each
//   damaged state with what of it is missing, which the Preset History
//   shows too.
// - A background pass hashes the parts in turn, about a second a minute
//   (kWaybackCheckPerMinute), those the open could not vouch for first;
//   a commit queues the parts its state names that the pass has not
//   hashed within its round (the newest state's first) and wakes it,
//   within the same share. A part it finds changed is written again at
//   once from the show in memory when the program still holds it
//   (held_parts.h), so the states that name it read whole again.
//
// What goes first, and what is refused
// - The checkpoints' bound (kCheckpointBytes, checkpoint.h), each shared
//   part once: first what nobody made, without giving up a state (an
//   older checkpoint's data source a reload rewrote, whatever its tables,
//   an input, the record or a play list only nobody changed, takes the next
//   newer checkpoint's version: WaybackStore::giveUpNobodys,
//   wayback_store_nobody.cpp, in a write of its own after the checkpoint,
//   behind the program's own writes and letting those given meanwhile go
//   between its steps, so no call waits for it; its bytes count as room in
//   every weighing),
//   then the shows a start found, then the operator's oldest,
//   each with a log line; the newest, the newest after an operator's act,
//   the latest and the Last Preset's states are never given up
//   (WaybackStore::keepWithin).
// - Who brought which parts is the ledger's (ledger.h): each part a remote
//   caller's change made is that caller's, whatever document it lands in,
//   what nobody known made (a play list stepping, a clock, a data source
//   reloading) is nobody's, an account of its own that counts in no
//   caller's share nor in the remote callers' half and that a refusal
//   names as nobody's, each version of the show's parts marked with the maker of
//   the change that wrote it (show_makers.h: an input's version nobody
//   wrote over an unkept change stays that change's maker's, each item of
//   the rest is marked apart, and what a data source loads of itself is
//   the caller's that chose where it loads from (kept with the source),
//   listed as "loaded" so that it gives way as nobody's does, and past
//   that caller's share whatever room the store has), and a manifest names the
//   parts remote callers brought. The weighing of
//   a remote change by what it made, the remote callers' half of the bound
//   and each one's share of it, the light changes that always fit, the
//   refusals' words on whose bytes fill it and the bound's giving up of the
//   operator's recent states (only for the operator's own work) all read
//   its account (WaybackStore::accounts). Its rules stand as one table at
//   the head of ledger.h, each row named by the test that pins it.
// - A remote caller's change never gives up the operator's recent states
//   (the newest ten and those of the last 30 minutes): what it brings
//   beyond the bound is paid for with the shows a start found, then the
//   operator's oldest states, each named in the log, in the status bar
//   (given_up.h) and in the note of the checkpoint that gave them up; once
//   only the recent states are left it is refused with what fills the
//   bound (CheckpointBeforeChange::boundRefusal, openBoundRefusal), naming
//   what of it remote callers made: the macros (settings_parts.h) and the
//   rows of a blob whose module tells (remote_rows.h; each manifest says
//   how many rows of each chunk they made). Below
//   the disk's free-space floor a remote change that would keep the
//   operator's work is refused (room.h), and past a light change what a
//   remote change brings, with the checkpoint it makes due, is weighed
//   against the disk's room above the floor by the bound's own rule
//   (roomAboveFloor in checkpoint.cpp); so is any such change while
//   the store cannot write (a read-only or failing disk, a file not put in
//   place or not read back, as the writer's probe says: write_ahead.h;
//   no file is written while the store's lock is held, so the GUI
//   thread's looks at the store never wait for the disk): before it runs,
//   with errno's words for the
//   cause, the status bar saying so meanwhile. Once a state it was given
//   could not be written, the store refuses every remote change until a
//   state is kept again, and the operator's work (the show of a checkpoint
//   that failed) is given to the writer again meanwhile (keepUnkeptWork,
//   checkpoint.h); a remote import is refused before it is read when the
//   store will refuse it (wayBackWriteRefusal, room.h), and before it is
//   parsed or installed when the bound will (incomingBoundRefusal,
//   checkpoint.h); a remote open read ahead is refused from the parts the
//   store lacks, named where it was read, before the GUI thread takes any
//   of it, and a file refused before, unchanged, before it is read
//   (refused_opens.h).
// - The history keeps the newest versions of each preset name, counted
//   apart for the operator's and remote callers', and within its own bound
//   (kHistoryBytes, history.h) gives up remote callers' versions before the
//   operator's; the operator's newest stays. Neither bound counts or gives
//   up the other's states.
//
// Which file does what
//   wayback_store.h, .cpp        the store: parts, manifests, reading, bounds
//   wayback_store_check.cpp      the background pass over the parts
//   held_parts.h                 the parts the shows in memory hold, by name, for the pass to write
//                                a damaged one again
//   wayback_store_salvage.cpp    a state that cannot be read whole, read with what it holds (the
//                                newest opened so when none reads)
//   show_identity.h              which show a state is of, kept in each manifest
//   wayback_store_shared.cpp     sharing the folder with other instances
//   wayback_store_nobody.cpp     what nobody made given up oldest first, each state kept
//   wayback_store_leftovers.cpp  the new files of writes a stop cut short, removed at the start's
//                                clean-up once their writers are gone
//   wayback_store_files.h        the store's files, opened without following links, their failures
//                                in errno's words
//   write_problem.h              what the operator is told while the store cannot write
//   part_index.h                 the stamps of the parts as written
//   show_parts.h                 the show cut into parts on the GUI thread, at the cost of what
//                                changed, and written by the writer
//   rest_lists.h                 the data sources and play lists as parts of their own in a
//                                manifest, and read back
//   settings_parts.h             the settings cut into parts, their long documents shared between
//                                states
//   remote_rows.h                which rows of a blob's long list remote callers made, as the
//                                module keeping it tells
//   ledger.h                     which caller brought which parts, each caller's share of the bound
//                                and the rules that read them, as one table
//   tally.h                      that account and nobody's parts that give way, kept from state to
//                                state at the cost of what each state names
//   things.h                     the things of a state with versions of their own, and whether
//                                nobody's older version of one gives way to the next newer's
//   show_makers.h                who made each version of the show's inputs, blobs and rest
//   given_up.h                   the account of the operator's states the bound gave up, for the
//                                status bar
//   checkpoint.h                 opening the store; checkpoints, the operator's latest state and
//                                the Last Preset's state; the weighing of a remote change against
//                                the bound
//   kept_before.h                what the store makes a remote caller's change on: refused before
//                                it runs or put back once it ran, the checkpoint before it kept
//   write_ahead.h                the operator's work given to the writer before a remote change,
//                                the writer's probe of the store's writes before it; the call
//                                waits for both at its own door, until the work before it is
//                                written, never on the GUI thread
//   room.h                       the free-space floor before a remote change
//   refused_opens.h              remote opens the bound refuses from the parts their show would
//                                bring, weighed before the GUI thread takes it, and the files
//                                refused so, known again unchanged before they are read
//   history.h                    the preset history's versions, and restoring any state
//                                (HistoryStore::restoreNow; a checkpoint's settings with it)
//   last_preset_places.h         the places the Last Preset is kept, newest first, and the reading
//                                of the newest that reads whole (else of the newest checkpoint that
//                                does), which crash recovery opens (readLastPreset; the places are
//                                named by Presets::lastPresetSource in app/presets.h, the notice is
//                                made in app/startup/crash_recovery.h)
// Callers elsewhere: the Preset History window (workspace/history/ui) lists
// and restores through history.h, run by the history module
// (workspace/history); remote callers' edits through the store
// (app/store.cpp, weighed by kept_before.h) and their opens
// (app/presets.cpp, app/open_undo.cpp) ask for the checkpoints; the
// operator's acts (app/edit_authors.h) ask for the latest state.
#pragma once
