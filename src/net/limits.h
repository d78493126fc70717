// The limits every network control surface keeps (the TCP API today, the
// HTTP API next), so that one client can neither stall the GUI thread nor
// exhaust memory or file descriptors for everyone else.
#pragma once

#include <QtGlobal>

namespace brv::net {

// Longest unfinished request line kept for a client; one byte more drops it.
inline constexpr qsizetype kMaxLineBytes = 1 << 20;
// Output held for one client past which it counts as not reading.
inline constexpr qint64 kMaxUnsentPerClient = 32ll << 20;
// Output held for all clients together. Each client's share is this divided
// by the number of clients (never more than kMaxUnsentPerClient); a client
// past its share is dropped.
inline constexpr qint64 kMaxUnsentTotal = 256ll << 20;
// Output held for a client past which its further requests wait until it
// has read its replies.
inline constexpr qint64 kBackedUpBytes = 1ll << 20;
// GUI time one client's requests may take in one pass before the event loop
// runs again; the client's next pass comes no sooner than the time it used,
// so it never takes more than about half of the GUI thread.
inline constexpr int kSliceMs = 4;
// Connections kept open at once, unless the settings say otherwise.
inline constexpr int kDefaultMaxConnections = 256;
// Connections one peer address may hold at once; on loopback each program
// has a share of its own. Beyond it a new connection of the address takes
// the place of the address's oldest idle connection that never sent a
// request, or is refused.
inline constexpr int kDefaultMaxPerAddress = 32;
// A connection that sent no request for this long counts as idle: when
// every place is taken, the oldest idle connection of the address holding
// the most is closed to make room for a newcomer.
inline constexpr int kIdleAfterMs = 10000;
// File descriptors left for everything else (presets, media, recordings)
// whatever the connection cap says.
inline constexpr int kDescriptorReserve = 256;

// How long a remote call or read waits for a held GUI thread to take it
// up, over every door: past it, a call the GUI thread has not started is
// withdrawn and answered kGuiCallBusy, a read kGuiReadBusy. A call it has
// started is answered when it ends, as run. This is the bound of one visit
// to the GUI thread; a call's whole wait over all its visits, its turn and
// the operator's checkpoint is kDoorsWholeWait (app/door_wait.h, below the
// doors, so that the calls run in turn and the scripts keep it too).
inline constexpr int kGuiWaitMs = 15000;
inline constexpr const char* kGuiCallBusy =
    "Busy: the program did not take the call up in time (its GUI thread is held); it did not "
    "run, sending it again is safe";
inline constexpr const char* kGuiReadBusy =
    "Busy: the program did not give its state in time (its GUI thread is held); nothing was "
    "read, ask again";

struct ServerLimits {
  int maxConnections = kDefaultMaxConnections;
  int maxPerAddress = kDefaultMaxPerAddress;
  int idleAfterMs = kIdleAfterMs;
  // 0: every line of a read is handled at once, as before time slices.
  int sliceMs = kSliceMs;
  // 0: replies are never held back.
  qint64 backedUpBytes = kBackedUpBytes;
  qint64 maxUnsentTotal = kMaxUnsentTotal;
  qint64 maxUnsentPerClient = kMaxUnsentPerClient;
  // How long a command waits for the GUI thread (kGuiWaitMs).
  int guiWaitMs = kGuiWaitMs;

  // No time slices, no hold-back, one fixed output cap per client and no
  // total: the behaviour before the budgets, for comparison in benchmarks.
  static ServerLimits unbudgeted() {
    return {.maxConnections = 1 << 20,
            .maxPerAddress = 1 << 20,
            .idleAfterMs = kIdleAfterMs,
            .sliceMs = 0,
            .backedUpBytes = 0,
            .maxUnsentTotal = 0,
            .maxUnsentPerClient = kMaxUnsentPerClient,
            .guiWaitMs = kGuiWaitMs};
  }
};

// The connection cap in force: `setting` (at least 1), but never so many
// that the descriptors left under the process's open-file limit fall below
// kDescriptorReserve.
int connectionCap(int setting);

// Output one client may hold when `clients` are connected.
qint64 unsentShare(const ServerLimits& limits, qsizetype clients);

// Turns on TCP keepalive for an accepted socket, with probes after a minute
// of silence, so that peers that vanished are noticed within a few minutes.
void enableKeepAlive(qintptr socketDescriptor);

}  // namespace brv::net
