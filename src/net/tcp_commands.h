// The commands of the TCP API line protocol: where each is answered, and
// the ones that run on the GUI thread (functions, subscriptions, activator
// values), run there in order.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "app/call_turns.h"
#include "app/later_answer.h"
#include "app/prepared_calls.h"
#include "net/control_version.h"

namespace brv::net::tcp {

// Where a command is answered.
enum class Where {
  Here,      // on the server's thread at once: PING, VERSION, QUIT, UNSUBSCRIBE, unknown ones
  Snapshot,  // from the published state snapshot: XML, TALLY
  Query,     // a text query on the snapshot, on the query pool: XMLTEXT
  Gui,       // on the GUI thread: FUNCTION, SUBSCRIBE, ACTS
};

struct Command {
  QString name;  // upper case
  QString arg;   // trimmed; a FUNCTION's keeps the blanks at its end (its last value's)
  Where where = Where::Here;
  // A function readied off the GUI thread before it runs (app/prepared_calls.h).
  std::shared_ptr<PreparedCall> prepared;
  // The caller's turn for a heavy function (app/call_turns.h), held until
  // the command is answered.
  std::shared_ptr<CallTurn> turn;
  // A function that waited (for the checkpoints' writer, for its turn)
  // waits until then at most, in all: the doors' bound from `takenAt`.
  std::optional<std::chrono::steady_clock::time_point> heldUntil;
  // When the door took it (read its line); none: when it first waits.
  std::optional<std::chrono::steady_clock::time_point> takenAt;
  // The busy answer once its wait is over, in the words of what it waited
  // for last (the operator's checkpoint, its turn).
  const char* pastWait = nullptr;
};

Command parseCommand(const QString& line);

// What makes `line` (trimmed) a line of HTTP rather than a command: "an HTTP
// request line" for "METHOD target HTTP/x.y", "the HTTP header <Name>" for
// "Name: value"; nothing for any other line. No command of this protocol has
// either form, and a web page can make a browser send both to this port
// (with the commands it wants run in the body): a connection that sends one
// is closed before anything runs.
std::optional<QString> httpLineKind(const QString& line);

// Line breaks inside a reply value would end the reply early.
QByteArray oneLine(QByteArray text);

// What GUI-thread commands answered.
struct GuiAnswer {
  QByteArray replies;  // reply lines with their CR LF
  int done = 0;        // commands run, from the first
  std::optional<bool> tally;  // the client's tally subscription, when changed
  QByteArray tallySent;       // the tally line its subscription was answered with
  std::optional<bool> acts;   // its activator subscription, when changed
  // The next command, a function whose slow work is to be done first: once
  // that work is done (PreparedCall::start), the commands from it are run
  // again with it as their first command's `prepared`.
  std::shared_ptr<PreparedCall> preparing;
  // The next command is a heavy function: it runs once the client's turn
  // has come, as its first command's `turn`.
  bool needsTurn = false;
  // The last command run answers when its work is over (app/later_answer.h),
  // still in the turn it ran in.
  std::shared_ptr<LaterAnswer> later;
  std::shared_ptr<CallTurn> laterTurn;
  // The next command, a function, waits until the operator's checkpoints
  // are written (app/wayback/checkpoint.h), until this time at most (the
  // doors' bound from when the door took it); then
  // the commands from it are run again with it as their first command's
  // `heldUntil`.
  std::optional<std::chrono::steady_clock::time_point> heldUntil;
};

// GUI thread: runs the commands in order until `sliceMs` has passed (at
// least one; 0: all), or up to a heavy function without its turn, a
// function that waits for the operator's checkpoints to be written, or a
// function that can be readied first. A
// function makes older state snapshots unusable, so the client's next read
// waits for one that shows what it did; one that was readied publishes a
// snapshot as it starts and as it ends, so that no reader waits behind what
// is left of its work or behind the work its change sets off.
GuiAnswer runOnGuiThread(const std::vector<Command>& commands, int sliceMs);

}  // namespace brv::net::tcp
