// Running one concrete /brv address: the function it names runs as a remote
// call; ping, state and subscriptions answer the sender.
#include <QCoreApplication>
#include <QPointer>
#include <QScopeGuard>
#include <chrono>
#include <exception>
#include <set>

#include "app/call_turns.h"
#include "app/door_wait.h"
#include "app/later_answer.h"
#include "app/queued_call.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "control/osc/osc_routes.h"
#include "control/osc/osc_server.h"
#include "engine/catalog/calls_in_turn.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"
#include "state/api_refusal.h"

namespace brv {

void OscServer::logFailure(const std::string& address, const Dest& from, const char* text) {
  // The application log names failed requests, a few a second at most:
  // a flood of bad datagrams must not fill the disk.
  const std::int64_t now = nowMs();
  if (now - failureWindowStart_ >= 1000) {
    if (failuresHidden_ > 0) qWarning("OSC: %d more failed requests not logged", failuresHidden_);
    failureWindowStart_ = now;
    failuresLogged_ = 0;
    failuresHidden_ = 0;
  }
  if (failuresLogged_ >= kFailuresLoggedPerSecond) {
    ++failuresHidden_;
    return;
  }
  ++failuresLogged_;
  qWarning("OSC: %s from %s failed: %s", address.c_str(), qPrintable(from.text()), text);
}

void OscServer::answerFailure(const std::string& address, const Dest& from, const char* text) {
  logFailure(address, from, text);
  tell(address, from, text);
}

void OscServer::tell(const std::string& address, const Dest& from, const char* text) {
  addError(from.text(), QString::fromStdString(address), QString::fromUtf8(text));
  if (from.port == 0) return;
  const osc::Message reply{"/brv/error", {osc::Arg::string(address), osc::Arg::string(text)}};
  const std::string bytes = osc::encode(reply);
  // Many surfaces send from one port and listen on another: the answer also
  // goes where that machine takes its feedback (a target or a subscription
  // on the sender's address), so the operator of the surface learns that
  // the call took nothing.
  std::set<Dest> to{from};
  for (const Dest& d : destinations())
    if (d.address.isEqual(from.address, QHostAddress::ConvertV4MappedToIPv4)) to.insert(d);
  for (const Dest& d : to) sendTo(d, reply, bytes, false);
}

void OscServer::tellLateRefusal(const std::string& function, const std::string& text) {
  // Nobody waits for this answer: it goes where controllers take their
  // feedback, as a change of state would.
  if (!config.enabled) return;
  const std::string address = "/brv/function/" + function;
  addError(QStringLiteral("feedback"), QString::fromStdString(address),
           QString::fromStdString(text));
  const osc::Message reply{"/brv/error", {osc::Arg::string(address), osc::Arg::string(text)}};
  const std::string bytes = osc::encode(reply);
  for (const Dest& d : destinations()) sendTo(d, reply, bytes, false);
}

std::vector<std::string> OscServer::addressSpace() const {
  std::vector<std::string> list = osc::patternAddresses(store_);
  for (const FunctionDef& def : functions()) list.push_back("/brv/function/" + def.name);
  return list;
}

void OscServer::runFunction(const FunctionCall& call, const std::string& address,
                            const Dest& from) {
  // Any sender address can be forged, so the senders are one caller
  // together: however many addresses a flood takes, OSC holds one caller's
  // share of the turns, and the other controllers find room for theirs.
  const std::string caller = kTurnsCaller;
  if (!isHeavyCall(call.function())) {
    runNow(call, caller, address, from);
    return;
  }
  // A heavy call waits for the senders' turn, as long as a TCP or HTTP
  // caller's would, and runs on the GUI thread after what is waiting there;
  // its failure, or its refusal at a bound of the turns, is answered as any
  // other.
  const auto self = QPointer<OscServer>(this);
  // Whatever it waits for (its turn, the writer), it waits the doors' bound
  // from now at most in all.
  const auto until = std::chrono::steady_clock::now() + doorsWholeWait();
  requestTurnWithin(
      caller,
      [self, call, address, from, caller, until](std::shared_ptr<CallTurn> turn) {
        if (!self) return;
        // The operator's work due before it is written ahead and kept
        // first, as before a light call: the call waits for the writer
        // within its bound, keeping its turn, and is answered busy only
        // then.
        whenRemoteChangeMayRun(
            CallOrigin::Osc, until,
            [self, call, address, from, caller, turn] {
              if (!self) return;
              try {
                self->runNow(call, caller, address, from);
              } catch (const std::exception& e) {
                self->answerFailure(address, from, e.what());
              }
              // The next heavy call's turn waits for what this one left
              // the background writers.
              keepTurnUntilWritten(turn, call.function());
            },
            [self, address, from] {
              if (self) self->answerFailure(address, from, kCheckpointBusy);
            });
      },
      [self, address, from](const std::string& why) {
        if (self) self->answerFailure(address, from, why.c_str());
      });
}

void OscServer::runNow(const FunctionCall& call, const std::string& caller,
                       const std::string& address, const Dest& from) {
  // The passes hold the calls while the operator's work waits for the
  // writer; one run outside them (a heavy call whose turn came) is refused
  // then, and logged as failed, rather than piling up another copy of the
  // show.
  if (checkpointBehind()) throw ApiRefusal(kCheckpointBusy);
  // What the call cost the GUI thread tells whether the function's next
  // calls take turns.
  const double cpuBefore = callerCpuMs();
  const auto noted =
      qScopeGuard([&call, cpuBefore] { noteCallCpu(call.function(), callerCpuMs() - cpuBefore); });
  // Local-only functions (scripts, typed keys) are refused by the engine
  // for remote calls under enhanced security. What the call starts takes
  // the sender's turns (a macro's steps).
  const TurnsOf callers(caller);
  std::shared_ptr<LaterAnswer> later;
  {
    LaterAnswers answers(call.function());
    const std::string result = engine_.functions().execute(call, CallOrigin::Osc);
    later = answers.take();
    // A call that changed nothing is told as a refusal is: the surface's
    // operator learns why, in the words TCP and HTTP answer.
    if (engine_.functions().nothingMatched()) tell(address, from, result.c_str());
  }
  // A call whose answer comes later (a macro's first step, a save on the
  // background writer) is told as a failed call when it fails; OSC waits
  // for it on neither its reading nor the GUI thread.
  if (!later) return;
  later->whenDone([self = QPointer<OscServer>(this), address, from](const std::string& error) {
    if (error.empty()) return;
    queueCall(QCoreApplication::instance(), [self, address, from, error] {
      if (self) self->answerFailure(address, from, error.c_str());
    });
  });
}

void OscServer::subscribe(const Dest& dest) {
  if (subscribers.count(dest) == 0) {
    // The oldest subscription gives way: senders can be spoofed, so the set
    // stays small whatever arrives.
    while (subscribers.size() >= kMaxSubscribers && !subscriberOrder_.empty()) {
      subscribers.erase(subscriberOrder_.front());
      subscriberOrder_.pop_front();
    }
    subscribers.insert(dest);
    subscriberOrder_.push_back(dest);
  }
  dump({dest});
}

void OscServer::dispatch(const std::string& address, const std::vector<osc::Arg>& args,
                         const QHostAddress& sender, quint16 senderPort) {
  const Dest from{sender, senderPort};
  // Counted against the frame's budget over all senders.
  ++frameCalls_;
  try {
    const osc::Route r = osc::route(address, args, store_);
    switch (r.kind) {
      case osc::Route::Nothing: break;
      case osc::Route::Unchanged:
        tell(address, from, r.told.c_str());
        break;
      case osc::Route::Call:
        runFunction(r.call, address, from);
        break;
      case osc::Route::State: {
        std::set<Dest> dests = destinations();
        dests.insert(from);
        dump(dests);
        break;
      }
      case osc::Route::Ping: {
        const osc::Message pong{"/brv/pong", {osc::Arg::string("Brivane")}};
        sendTo(from, pong, osc::encode(pong), false);
        break;
      }
      case osc::Route::Subscribe:
      case osc::Route::Unsubscribe: {
        Dest dest = from;
        if (r.port > 0) dest.port = static_cast<quint16>(r.port);
        if (r.kind == osc::Route::Subscribe) {
          subscribe(dest);
        } else if (subscribers.erase(dest) > 0) {
          std::erase(subscriberOrder_, dest);
        }
        break;
      }
    }
  } catch (const std::exception& e) {
    answerFailure(address, from, e.what());
  }
}

}  // namespace brv
