// The OSC endpoint: listens on a UDP port, decodes every datagram, runs each
// message (at once, or when its time tag is due), sends feedback and meters
// to the controllers that want them, and keeps counters, a status line and
// a bounded log for the OSC windows.
//
// Outside input is bounded: with the web LAN rule on, datagrams from peers
// outside the local network are dropped; at most kMaxHeld timed messages
// wait, kMaxSubscribers controllers subscribe, and each destination gets at
// most one full state dump a second; the application log gets one line per
// sender a minute about refused datagrams and dropped timed messages, and
// at most 20 failed requests a second. The calls of a datagram (its
// patterns expanded) and of a sender in a second are capped, and they run
// in passes of a few milliseconds, the next pass no sooner than the last
// took. Over all senders together, a frame's time (kFrameMs) holds at most
// kCallsPerFrame calls and kFrameWorkMs of passes, and a second at most
// kDumpsPerSecond full state dumps: what is left waits for the next frame,
// so senders gain nothing by their numbers. The same holds while the
// operator's work waits for the checkpoints' writer
// (app/wayback/checkpoint.h). Meanwhile the socket is read all the same,
// on a thread of its own, into a bounded inbox of the program's
// (osc_inbox.h): past it a datagram is dropped, counted in the log and
// answered /brv/error to its sender. All senders together take turns as
// one caller (kTurnsCaller). GUI thread only, but what the reader's thread
// calls.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/registries/door_states.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/write_ahead.h"
#include "control/osc/osc_codec.h"
#include "control/osc/osc_config.h"
#include "control/osc/osc_inbox.h"
#include "control/osc/osc_reader.h"
#include "control/osc/osc_warnings.h"
#include "state/function_call.h"

class QHostInfo;

namespace brv {

class Engine;
class Store;

class OscServer : public QObject {
  Q_OBJECT

 public:
  struct Dest {
    QHostAddress address;
    quint16 port = 0;
    QString text() const { return QStringLiteral("%1:%2").arg(address.toString()).arg(port); }
    bool operator<(const Dest& o) const {
      const int c = address.toString().compare(o.address.toString());
      return c != 0 ? c < 0 : port < o.port;
    }
    bool operator==(const Dest& o) const { return address == o.address && port == o.port; }
  };

  struct LogEntry {
    std::uint64_t seq = 0;
    std::int64_t time = 0;  // ms since 1970
    char dir = '<';         // '<' in, '>' out, '!' error
    QString peer;
    QString address;        // for an error: the detail
    QString types;
    QString args;           // for an error: the error text
    bool meter = false;
  };

  static constexpr std::size_t kMaxLog = 2000;
  static constexpr int kMaxHeld = 1000;
  static constexpr std::size_t kMaxSubscribers = 32;
  static constexpr std::int64_t kDumpIntervalMs = 1000;
  static constexpr std::int64_t kHoldLimitMs = 3600000;
  // Calls one datagram may make once its patterns are expanded; the rest
  // are dropped with an error.
  static constexpr int kMaxCallsPerDatagram = 1024;
  // Calls one sender address may make in a second.
  static constexpr int kMaxCallsPerSecond = 4096;
  // GUI time the calls take in one pass before the event loop runs again;
  // the next pass comes no sooner than the time this one took, as for the
  // TCP API's clients.
  static constexpr int kSliceMs = 4;
  // What one frame of OSC work holds over all senders together.
  static constexpr int kFrameMs = 16;
  static constexpr int kCallsPerFrame = 32;
  static constexpr int kFrameWorkMs = 4;
  // Full state dumps a second over all destinations together.
  static constexpr int kDumpsPerSecond = 10;
  // The name every sender's calls take turns under (app/call_turns.h).
  static constexpr const char* kTurnsCaller = "osc";

  OscServer(Engine& engine, Store& store, QObject* parent = nullptr);
  ~OscServer() override;

  // The server the application runs; null before the module starts.
  static OscServer* instance();
  static void setInstance(OscServer* server);

  // Loads the settings, listens, resolves the targets and follows the
  // settings from then on.
  void init();
  void bind();
  void apply();
  QString status() const;
  // The door's name among the control doors (app/registries/door_states.h)
  // and whether it listens, as the server tells it once init has run.
  static constexpr const char* kDoorName = "OSC";
  DoorState doorState() const;

  // ---- receiving ----
  // One datagram as the socket delivered it.
  void receive(const QByteArray& bytes, const QHostAddress& sender, quint16 port);
  // Whether datagrams of this peer are taken (the web LAN rule); a refused
  // peer is counted and logged at most once a minute.
  bool admit(const QHostAddress& peer);
  void handle(const osc::Message& message, const QHostAddress& sender, quint16 port);
  // Calls and datagrams waiting for a later pass.
  std::size_t waitingCalls() const { return waiting_.size() + inbox_.size(); }
  // Datagrams dropped because the inbox was full, over the run; any thread.
  std::uint64_t droppedDatagrams() const { return dropped_.load(std::memory_order_relaxed); }
  // The answer to a datagram dropped because too many wait.
  static constexpr const char* kInboxFullText =
      "Busy: too many datagrams are waiting their turn; this one was dropped, send fewer";
  // Dropped datagrams answered a second, over all senders.
  static constexpr int kDropAnswersPerSecond = 100;
  // How long a datagram waits in the inbox for the GUI thread to take it
  // up (net/limits.h's kGuiWaitMs, the bound of every door): past it, while
  // the GUI thread is held (an operator's script, a long dialog), the
  // reader answers it /brv/error with net's kGuiCallBusy, and none of it
  // runs later, nor anything that came before it. Tests set a short one.
  void setGuiWaitMs(int ms) { guiWaitMs_.store(ms); }
  int guiWaitMs() const { return guiWaitMs_.load(); }
  // The monotonic nanoseconds that wait is counted by: a datagram's arrival
  // and the reader's look at what waits past the bound. Read on the
  // reader's thread too, so a plain function; tests replace it (nullptr:
  // the steady clock).
  using WaitClock = std::int64_t (*)();
  void setWaitClock(WaitClock clock) { waitClock_.store(clock); }

  // ---- address space ----
  std::vector<std::string> addressSpace() const;
  void dispatch(const std::string& address, const std::vector<osc::Arg>& args,
                const QHostAddress& sender, quint16 senderPort);

  // ---- feedback ----
  std::set<Dest> destinations() const;
  // A refusal of work no caller waits for (app/later_answer.h) goes out as
  // /brv/error, with the address of its function, to every destination.
  void tellLateRefusal(const std::string& function, const std::string& text);
  void dump(const std::set<Dest>& dests);
  void feedbackTick();
  void meterTick();
  std::vector<osc::Message> snapshot() const;
  std::vector<osc::Message> snapshot(const std::string& tally) const;
  // One digit per input: 1 program, 2 preview, 0 neither.
  std::string tallyText() const;

  // ---- sending ----
  void resolveTargets();
  void send(const QString& host, int port, const osc::Message& message);
  // The body of the function OSCSend; throws ApiError on a wrong text.
  void sendCommand(const std::string& value);
  void sendTo(const Dest& dest, const osc::Message& message, const std::string& bytes, bool meter);

  // ---- log ----
  void addLog(char dir, const QString& peer, const osc::Message& message, bool meter);
  void addError(const QString& peer, const QString& detail, const QString& text);
  void clearLog() { log.clear(); }

  // Milliseconds since 1970; tests replace the clock.
  void setClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }
  // The monotonic nanoseconds the frame budget and the passes count by;
  // tests replace it.
  void setFrameClock(std::function<std::int64_t()> clock) { frameClock_ = std::move(clock); }
  // Calls run in the current frame, over all senders.
  int frameCalls() const { return frameCalls_; }
  std::int64_t nowMs() const { return clock_(); }

  std::uint64_t received = 0, sent = 0, errors = 0;
  std::uint64_t refused = 0;  // datagrams dropped by the LAN rule
  std::int64_t longestPassUs = 0;  // the longest pass over received calls so far
  OscConfig config;
  QUdpSocket socket;
  QUdpSocket sendSocket;
  QString bindError;
  quint16 ownPort = 0;  // the port told to app/remote_address.h
  QTimer feedbackTimer, meterTimer;
  // A tally change is compared at once, not at the next feedback tick:
  // lamps follow a cut as closely as the serial and deck tallies do.
  QTimer tallyKick;
  // Armed while warning lines are held back: at the end of their minute
  // the held count is logged, whether or not another one comes.
  QTimer heldWarnings;
  // Logs what was held back in minutes that have ended by now, and arms
  // the timer for the next one.
  void tellHeldWarnings();
  // The bytes last sent per feedback address, with the tick that last saw
  // the address in the snapshot.
  struct Sent {
    std::string bytes;
    std::uint64_t tick = 0;
  };
  std::unordered_map<std::string, Sent> lastSent;
  std::map<std::string, std::string> lastMeters;
  std::int64_t lastRevision = -1;
  std::string lastTally;
  std::vector<Dest> resolvedTargets;
  std::set<Dest> subscribers;
  std::optional<Dest> lastSender;
  std::map<QString, QHostAddress> hostCache;
  struct PendingSend {
    quint16 port;
    osc::Message message;
  };
  std::map<QString, std::vector<PendingSend>> pendingSends;
  std::deque<LogEntry> log;
  std::uint64_t logSeq = 0;
  int held = 0;  // timed messages waiting

 Q_SIGNALS:
  void activity();
  void statusChanged();

 private:
  // A datagram the reader read: to the inbox, on the reader's thread.
  void arrived(osc::Datagram datagram);
  // The datagram is not taken: counted, and answered to its sender while
  // the second's answers last. Any thread.
  void answerDropped(const osc::Datagram& gone);
  // Sends /brv/error with `text` to the sender of `gone` from the reader's
  // socket, unless the LAN rule refuses the peer. Any thread.
  void answerFromReader(const osc::Datagram& gone, const char* text);
  // The application log and the monitor are told what was dropped.
  void tellDrops();
  void tellBusy(int datagrams, const QString& mostFrom);
  // One datagram, taken in: decoded, its messages run or held.
  void take(const QByteArray& bytes, const QHostAddress& sender, quint16 port,
            std::int64_t arrivedNs);
  int lateRefusals_ = 0;  // the listener's id
  osc::Inbox inbox_;
  osc::SocketReader reader_;
  std::atomic<int> readFd_{-1};
  std::atomic<bool> lanOnly_{true};  // the web LAN rule, for the reader's thread
  std::atomic<bool> wakePosted_{false};
  // The reader's look, each tick, for datagrams the GUI thread has not
  // taken up within guiWaitMs: answered busy and dropped. Not while the
  // passes wait for the checkpoints' writer, which has a bound and words
  // of its own. Reader's thread.
  void expireHeld();
  void answerHeld(const osc::Datagram& gone);
  std::atomic<int> guiWaitMs_;
  std::atomic<WaitClock> waitClock_{nullptr};
  std::int64_t waitNowNs() const;
  std::atomic<bool> checkpointHeld_{false};
  // The newest arrival the reader answered busy: what arrived before it
  // and is still waiting on the GUI side is answered so too, never run.
  std::atomic<std::int64_t> expiredUpTo_{0};
  bool expired(std::int64_t arrivedNs) const {
    return arrivedNs != 0 && arrivedNs <= expiredUpTo_.load();
  }
  // Busy answers for the log, a line a second at most; dropsMutex_.
  int heldBusy_ = 0;
  QString heldBusyFrom_;
  std::int64_t heldBusyLoggedMs_ = 0;
  std::atomic<std::uint64_t> dropped_{0};
  struct DropTally {
    int datagrams = 0;
    int answered = 0;
    quint16 port = 0;  // the last one's
  };
  std::mutex dropsMutex_;
  std::map<QString, DropTally> dropTally_;  // by sender address, until told
  std::int64_t dropAnswerSecond_ = 0;
  int dropAnswers_ = 0;
  std::uint64_t systemDropsTold_ = 0;
  std::int64_t lastDropsTold_ = 0;
  QTimer dropsTimer_;  // tells the drops held back at the second's end
  static constexpr std::size_t kMaxDropSenders = 1024;
  // What one datagram may still call, shared by its messages whose
  // patterns are expanded in later passes.
  struct DatagramBudget {
    std::int64_t arrivedNs = 0;  // when it was read (osc::Datagram)
    int calls = 0;
    int dropped = 0;
    bool told = false;  // said that it made too many calls
  };
  // Charges one call to the datagram and the sender: false when either
  // budget is spent and the call is dropped.
  bool charge(const std::string& address, const QHostAddress& sender, quint16 port);
  // Runs a call now when the pass has time left and none waits before it,
  // else queues it; false when its budget is spent.
  bool run(const std::string& address, const std::vector<osc::Arg>& args,
           const QHostAddress& sender, quint16 port);
  // The next pass: the waiting calls first, then the socket's datagrams.
  void pump();
  // A tenth of the slice is left for the work that runs after the last look
  // at the clock, so a pass ends within the slice. While the operator's
  // work waits for the checkpoints' writer (written ahead of the next call
  // when the operator acted since the last checkpoint), nothing runs: the
  // calls wait for their turn, and the socket is not read.
  bool sliceLeft() {
    // Outside a pass (a call handled straight away) a new frame may begin.
    if (!inPass()) rollFrame();
    const std::int64_t used = passUsedNs();
    return used < kSliceMs * 900'000 && frameCalls_ < kCallsPerFrame &&
           frameWorkNs_ + used < kFrameWorkMs * 900'000LL && !remoteChangeWaits(CallOrigin::Osc);
  }
  // Starts the next frame's budget once the current frame's time is over.
  void rollFrame();
  // Nanoseconds until the current frame's budget is given again; 0 while
  // it has some left.
  std::int64_t frameWaitNs() const;
  void beginPass();
  void endPass();
  void tellDatagramBudget(const Dest& from);
  // What the server drops itself, told to the sender; it costs the frame
  // a call.
  void refuse(const std::string& detail, const Dest& from, const QString& text);
  // The messages of a datagram not yet taken in: queued as one piece, so
  // a pass that runs out of time stops at once instead of queueing each
  // message left.
  struct DatagramRest {
    std::vector<osc::Timed> messages;
    std::size_t next = 0;  // the next message to take in
    int dropped = 0;       // timed messages dropped: too many waiting
    int tooFar = 0;        // timed messages an hour or more ahead
  };
  // Takes in the rest's messages while the pass has time and nothing waits
  // before them; true when all are taken. `atHead` is true when the rest
  // comes before every waiting call.
  bool takeIn(DatagramRest& rest, const QHostAddress& sender, quint16 port, bool atHead);
  void finishDatagram(const DatagramRest& rest, const QHostAddress& sender, quint16 port);
  struct WaitingCall {
    std::string address;  // an address, or a pattern still to expand
    std::vector<osc::Arg> args;
    QHostAddress sender;
    quint16 port = 0;
    std::shared_ptr<DatagramBudget> budget;
    std::shared_ptr<const std::vector<std::string>> patterns;  // null: a plain call
    std::size_t from = 0;  // the next pattern address to try
    bool matched = false;
    std::shared_ptr<DatagramRest> rest;  // set: the rest of a datagram, not a call
  };
  // Expands a pattern from `call.from` while the pass has time left,
  // running what matches; true when it is done.
  bool expand(WaitingCall& call);
  std::deque<WaitingCall> waiting_;
  // When the current pass began on the frame clock; -1 outside a pass. A
  // pass's time is counted by the frame clock, so that the frame's budget
  // holds the time of all its passes whichever clock tells it.
  std::int64_t passStartNs_ = -1;
  bool inPass() const { return passStartNs_ >= 0; }
  std::int64_t passUsedNs() const { return inPass() ? frameClock_() - passStartNs_ : 0; }
  bool pumpScheduled_ = false;
  bool atHead_ = false;  // the message being handled comes before all that wait
  std::shared_ptr<DatagramBudget> datagram_ = std::make_shared<DatagramBudget>();
  std::shared_ptr<const std::vector<std::string>> patternCache_;  // the datagram's pattern addresses
  struct SenderBudget {
    std::int64_t secondStart = 0;
    int calls = 0;
    bool told = false;  // said that its budget is spent this second
  };
  std::map<QString, SenderBudget> budgets_;
  std::function<std::int64_t()> frameClock_;
  std::int64_t frameStartNs_ = 0;
  int frameCalls_ = 0;
  std::int64_t frameWorkNs_ = 0;
  std::int64_t dumpSecondStartNs_ = 0;
  int dumpsThisSecond_ = 0;
  void subscribe(const Dest& dest);
  void targetLookedUp(const QString& host, const QHostInfo& info);
  void pendingLookedUp(const QString& host, const QHostInfo& info);
  // Runs the function `address` names; a heavy one in the sender's turn
  // with the other remote callers' (app/call_turns.h), later.
  void runFunction(const FunctionCall& call, const std::string& address, const Dest& from);
  // `caller` names the sender's turns (app/call_turns.h).
  void runNow(const FunctionCall& call, const std::string& caller, const std::string& address,
              const Dest& from);
  void logFailure(const std::string& address, const Dest& from, const char* text);
  // A call that failed: logged, and answered as /brv/error to the sender
  // and to the feedback ports of its machine (none when its port is 0).
  void answerFailure(const std::string& address, const Dest& from, const char* text);
  // What the server takes nothing of: shown in the log, and answered as
  // /brv/error as a failed call is, without the application log's line.
  void tell(const std::string& address, const Dest& from, const char* text);
  void tell(const std::string& address, const Dest& from, const QString& text) {
    tell(address, from, text.toUtf8().constData());
  }

  Engine& engine_;
  Store& store_;
  std::function<std::int64_t()> clock_;
  std::deque<Dest> subscriberOrder_;
  std::map<Dest, std::int64_t> lastDump_;
  osc::WarningGate warnings_;
  bool initialised_ = false;
  std::uint64_t tick_ = 0;
  static constexpr int kFailuresLoggedPerSecond = 20;
  std::int64_t failureWindowStart_ = 0;
  int failuresLogged_ = 0;
  int failuresHidden_ = 0;
};

}  // namespace brv
