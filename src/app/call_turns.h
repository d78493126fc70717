// Turns for remote callers' heavy calls. A heavy call (opening or saving a
// show, and any function whose runs cost the GUI thread more than a few
// milliseconds) runs only in its caller's turn: one heavy call at a time
// over all remote callers, the turn going round the callers that have one
// waiting, so that a hundred opens sent at once never stand on the GUI
// thread together. Between two heavy calls the GUI thread serves the
// operator and every controller's light calls. A caller waits for its turn
// on its own connection; past a bounded queue, or past the longest wait
// (turnWaitMs), it is answered busy, and its call does not run.
//
// The bounds are shares: a caller (one machine: an address, on this machine
// one program) with nothing waiting always finds a place, whatever the
// others hold, and has its turn after at most one call of each caller
// ahead of it.
//
// Which calls are heavy: the functions their modules name heavy, and any
// function whose recent runs cost the GUI thread's own processor time more
// than kHeavyCallCpuMs. Processor time rather than the wall clock, so that a
// loaded machine never makes a light call look heavy.
//
// Everything here may be called from any thread, but the caller whose call
// runs (TurnsOf), which belongs to the GUI thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brv {

// A run of a function that took more of the GUI thread's processor time
// than this makes its next calls heavy.
inline constexpr double kHeavyCallCpuMs = 30.0;
// Heavy calls waiting for their turn: of one caller, and of all together.
inline constexpr std::size_t kMaxTurnsWaitingPerCaller = 32;
// Past it only callers with nothing waiting find a place.
inline constexpr std::size_t kMaxTurnsWaiting = 256;
// The longest a remote caller's heavy call waits for its turn; it is then
// answered kTurnWaitBusy and does not run.
inline constexpr int kTurnWaitMs = 15000;
// The bound in force: kTurnWaitMs unless set (tests set a short one). Any
// thread.
int turnWaitMs();
void setTurnWaitMs(int ms);

// Names `function` heavy for good (matched without regard to case): a
// function that opens or saves a show.
void markHeavyCall(const std::string& function);
// Whether a remote caller's call of `function` waits for its turn.
bool isHeavyCall(const std::string& function);
// What one run of `function` cost the GUI thread's processor, in ms; a few
// costly runs make it heavy, a few cheap ones light again.
void noteCallCpu(const std::string& function, double cpuMs);
// The processor time the calling thread has used, in ms.
double threadCpuMs();
// While one lives, the processor time the calling thread spends is charged
// to no caller: what the program keeps of the operator's work because the
// operator acted (the checkpoint before a remote caller's first change, a
// version of the preset history) costs the call that sets it off nothing,
// so that it never makes a light function heavy. Scopes nest.
class NotTheCallersCost {
 public:
  NotTheCallersCost();
  ~NotTheCallersCost();
  NotTheCallersCost(const NotTheCallersCost&) = delete;
  NotTheCallersCost& operator=(const NotTheCallersCost&) = delete;

 private:
  double startMs_;
  bool outermost_;
};
// threadCpuMs without what the thread spent inside NotTheCallersCost
// scopes: what a call's cost is measured with.
double callerCpuMs();
// Forgets what noteCallCpu learnt (for tests).
void forgetCallCosts();

class CallTurns;
class CallTurn;

// The remote caller whose call runs now on the GUI thread, by the name its
// turns are taken under (its address, or on this machine its program);
// empty while none runs. What that call starts and what runs calls later on
// its behalf (a macro's steps, a script's calls) takes the name along, so
// that those calls take the caller's turns as its own calls do. GUI thread.
const std::string& currentTurnCaller();
// While one lives, the calls run are `caller`'s (an empty name: nobody's,
// the operator's). Scopes nest; the innermost one holds. GUI thread.
class TurnsOf {
 public:
  explicit TurnsOf(std::string caller);
  ~TurnsOf();
  TurnsOf(const TurnsOf&) = delete;
  TurnsOf& operator=(const TurnsOf&) = delete;

 private:
  std::string saved_;
};
// The answer of a heavy call refused because too many of its caller wait
// their turn.
inline constexpr const char* kTurnsBusy =
    "Busy: too many heavy calls are waiting their turn; it did not run, sending it again later "
    "is safe";
// The answer of a heavy call that waited turnWaitMs for its turn, or gave
// its place up for another caller's connection.
inline constexpr const char* kTurnWaitBusy =
    "Busy: the call waited too long for its turn behind other callers' heavy calls; it did not "
    "run, sending it again is safe";

// The writes a heavy call leaves to background writers (a version of the
// show for the preset history, the Last Preset) are written before the
// next heavy call has its turn, so that a pile of heavy calls neither piles
// up copies of the show for the writers nor finds the GUI thread waiting
// for a writer to take one more. A writer's owner registers how to be told
// that its writer has written what it was given so far.
using WrittenSoFar = std::function<void(std::function<void()> done)>;
// GUI thread. Returns an id for removeTurnWriter.
int addTurnWriter(WrittenSoFar writer);
void removeTurnWriter(int id);
// GUI thread: while it lives, the writers added before it are set aside
// (a heavy call's turn waits for none of them); they are back when it goes.
// For a check of the writers it adds itself, whatever the program added.
class TurnWritersAside {
 public:
  TurnWritersAside();
  ~TurnWritersAside();
  TurnWritersAside(const TurnWritersAside&) = delete;
  TurnWritersAside& operator=(const TurnWritersAside&) = delete;

 private:
  std::map<int, WrittenSoFar> aside_;
};
// GUI thread, after a heavy call of `function` ran in `turn`: for a
// function named heavy (one that opens or saves a show), keeps the turn
// until every writer added has written what it was given so far; a function
// learnt heavy by its cost lets it go at once, so that a controller's
// costly edits never wait for a show being written.
void keepTurnUntilWritten(std::shared_ptr<CallTurn> turn, const std::string& function);

// A caller's turn: while it lives no other remote caller's heavy call runs.
// Letting it go hands the turn to the next caller waiting.
class CallTurn {
 public:
  explicit CallTurn(CallTurns& turns) : turns_(turns) {}
  ~CallTurn();
  CallTurn(const CallTurn&) = delete;
  CallTurn& operator=(const CallTurn&) = delete;

 private:
  CallTurns& turns_;
};

class CallTurns {
 public:
  using Granted = std::function<void(std::shared_ptr<CallTurn> turn)>;

  CallTurns(std::size_t perCaller = kMaxTurnsWaitingPerCaller,
            std::size_t total = kMaxTurnsWaiting);
  // The one the servers share.
  static CallTurns& get();

  // Queues a request of `caller` (its address, or on this machine its
  // program); `granted` gets the turn once it is the caller's, on the thread
  // that hands it on (this one when no call holds it). 0 when the queue
  // holds its bound of the caller's requests, or of all requests while the
  // caller has one waiting already: the caller is busy.
  std::uint64_t request(const std::string& caller, Granted granted);
  // Takes a request not yet granted out of the queue; false when its turn
  // was handed to it already.
  bool withdraw(std::uint64_t ticket);
  // Waits on the calling thread for `caller`'s turn; null when the queue is
  // full (`full` set), or when `stop` was set or `timeoutMs` passed first.
  std::shared_ptr<CallTurn> wait(const std::string& caller, const std::atomic<bool>* stop,
                                 int timeoutMs, bool* full = nullptr);
  // The same, giving up as soon as `giveUp` returns true (asked every few
  // milliseconds on the waiting thread).
  std::shared_ptr<CallTurn> wait(const std::string& caller, const std::function<bool()>& giveUp,
                                 int timeoutMs, bool* full = nullptr);

  std::size_t waiting() const;
  // The callers with a request waiting, by the names they queued under.
  std::vector<std::string> waitingCallers() const;
  bool held() const;

 private:
  friend class CallTurn;
  struct Request {
    std::uint64_t ticket = 0;
    Granted granted;
  };

  void released();
  // Hands the turn to the next request while none holds it.
  void handOn();

  const std::size_t perCaller_;
  const std::size_t total_;
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<Request>> queues_;
  std::string lastServed_;
  std::size_t waiting_ = 0;
  std::uint64_t nextTicket_ = 1;
  bool held_ = false;
  bool handing_ = false;  // a hand-on loop runs (on some thread)
};

}  // namespace brv
