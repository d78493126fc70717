// The OSC server's socket, configuration, receiving, sending and log.
#include "control/osc/osc_server.h"

#include <algorithm>
#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QDateTime>
#include <QNetworkDatagram>
#include <QPointer>
#include <cmath>

#include "app/door_wait.h"
#include "app/later_answer.h"
#include "app/queued_call.h"
#include "app/remote_address.h"
#include "app/store.h"
#include "control/osc/osc_routes.h"
#include "engine/engine.h"
#include "net/addresses.h"
#include "net/limits.h"

namespace brv {

namespace {

// Receives OSC datagrams, runs their calls in short passes on the GUI thread, and sends and logs
// messages. The reader's thread puts datagrams into inbox_ and wakes pump, which first works off
// waiting_ and then takes from the inbox. take decodes a datagram, takeIn walks its messages, and
// handle and run either dispatch a call or queue it with its place kept. Budgets per datagram,
// sender and frame bound the work. Counts of dropped datagrams are shared between the threads
// under dropsMutex_, and init has to load the configuration before bind opens the socket.
OscServer* gInstance = nullptr;

QHostAddress plain(const QHostAddress& address) {
  bool isV4 = false;
  const quint32 v4 = address.toIPv4Address(&isV4);
  return isV4 ? QHostAddress(v4) : address;
}

// "1 timed message", "2 timed messages".
QString counted(int n, const char* thing) {
  return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(thing)).arg(n == 1 ? "" : "s");
}

QString argsText(const osc::Message& message) {
  QString text;
  for (std::size_t k = 0; k < message.args.size(); ++k) {
    if (k) text += QStringLiteral("  ");
    text += QString::fromStdString(message.args[k].display());
  }
  return text;
}

}  // namespace

OscServer::OscServer(Engine& engine, Store& store, QObject* parent)
    : QObject(parent), guiWaitMs_(net::kGuiWaitMs), engine_(engine), store_(store) {
  // Wall time here, because time tags name moments in real time; the frame clock below is steady,
  // so setting the computer's clock does not stretch or shorten a frame.
  clock_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
  frameClock_ = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  connect(&feedbackTimer, &QTimer::timeout, this, &OscServer::feedbackTick);
  connect(&meterTimer, &QTimer::timeout, this, &OscServer::meterTick);
  // With a zero interval, several tally changes in one turn of the event loop restart the same
  // timer and end in a single feedbackTick.
  tallyKick.setSingleShot(true);
  tallyKick.setInterval(0);
  connect(&tallyKick, &QTimer::timeout, this, &OscServer::feedbackTick);
  connect(&engine_, &Engine::tallyChanged, this, [this] {
    if (feedbackTimer.isActive()) tallyKick.start();
  });
  dropsTimer_.setSingleShot(true);
  connect(&dropsTimer_, &QTimer::timeout, this, &OscServer::tellDrops);
  heldWarnings.setSingleShot(true);
  connect(&heldWarnings, &QTimer::timeout, this, &OscServer::tellHeldWarnings);
  lateRefusals_ =
      addLateRefusalListener([this](const std::string& function, const std::string& text) {
        tellLateRefusal(function, text);
      });
}

// Writes the warnings the gate held back and has now released, worded by their kind, then sets the
// timer for the next one. Callers whose warning was held call this when the timer is idle, which
// is what gets it started.
void OscServer::tellHeldWarnings() {
  for (const osc::WarningGate::Held& held : warnings_.due(nowMs())) {
    if (held.kind == QLatin1String("dropped"))
      qWarning("OSC: %s from %s dropped: %d are already waiting",
               qPrintable(counted(held.events, "timed message")), qPrintable(held.detail),
               kMaxHeld);
    else if (held.kind == QLatin1String("busy"))
      tellBusy(held.events, held.detail);
    else if (held.kind == QLatin1String("system"))
      qWarning("OSC: %d more %s dropped by the system before they were read", held.events,
               held.events == 1 ? "datagram" : "datagrams");
    else
      qWarning("OSC: %d more %s from %s dropped: it is outside the local network (web.lanOnly)",
               held.events, held.events == 1 ? "datagram" : "datagrams", qPrintable(held.sender));
  }
  if (const std::optional<std::int64_t> next = warnings_.nextDue())
    heldWarnings.start(static_cast<int>(
        std::clamp<std::int64_t>(*next - nowMs(), 0, osc::WarningGate::kIntervalMs)));
  else
    heldWarnings.stop();
}

// The reader's callbacks use this object, so the reader is stopped here in the body, while the
// members they touch still exist.
OscServer::~OscServer() {
  if (initialised_) DoorStates::remove(kDoorName);
  removeLateRefusalListener(lateRefusals_);
  reader_.stop();
  if (ownPort != 0) removeOwnPort(ownPort);
  if (gInstance == this) gInstance = nullptr;
}

OscServer* OscServer::instance() { return gInstance; }
void OscServer::setInstance(OscServer* server) { gInstance = server; }

// A second call does nothing. Settings changes are connected last, when config already holds what
// apply compares against.
void OscServer::init() {
  if (initialised_) return;
  initialised_ = true;
  config = OscConfig::load();
  lanOnly_.store(store_.settings.web.lanOnly);
  DoorStates::set(kDoorName, [this] { return doorState(); });
  connect(this, &OscServer::statusChanged, this, [] { DoorStates::changed(); });
  bind();
  resolveTargets();
  connect(&store_, &Store::settingsChanged, this, &OscServer::apply);
}

// Closes whatever was open before looking at the configuration, so the same path serves a first
// start, a changed port and switching OSC off.
void OscServer::bind() {
  // The reader stops before the socket closes: a closed descriptor's number can be given to
  // another file, which the reader would then read.
  reader_.stop();
  // With -1 stored, answerFromReader gives up instead of sending on a closed descriptor.
  readFd_.store(-1);
  socket.close();
  if (ownPort != 0) removeOwnPort(ownPort);
  ownPort = 0;
  bindError.clear();
  feedbackTimer.stop();
  meterTimer.stop();
  tallyKick.stop();
  if (config.enabled) {
    const QHostAddress address(QString::fromStdString(config.bind));
    // The bind setting has to be a literal IPv4 address; host names are not looked up here.
    if (address.protocol() != QAbstractSocket::IPv4Protocol) {
      bindError =
          QStringLiteral("not an IPv4 address: %1").arg(QString::fromStdString(config.bind));
    } else if (!socket.bind(address, static_cast<quint16>(config.port),
                            QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
      bindError = listenCause(socket.error(), socket.errorString());
    } else {
      // Asked of the socket rather than copied from the configuration, and remembered so that the
      // same value is given to removeOwnPort later. Zero stands for no port.
      ownPort = socket.localPort();
      addOwnPort(ownPort);
      // The socket is read on the reader's thread, into the inbox; the
      // passes take from there.
      const int fd = static_cast<int>(socket.socketDescriptor());
      readFd_.store(fd);
      reader_.start(
          fd, [this](osc::Datagram datagram) { arrived(std::move(datagram)); },
          [this] { expireHeld(); });
    }
    // Told once for each time the door is set to listen, as the TCP and
    // HTTP doors tell theirs.
    if (!bindError.isEmpty()) qWarning("OSC: %s", qUtf8Printable(status()));
    // Runs even when binding failed, since sendTo falls back to an unbound socket. A rate of 30
    // gives 33 ms by integer division; the rate must not be 0.
    feedbackTimer.start(1000 / config.rate);
    meterTimer.start(100);
  }
  lastSent.clear();
  lastRevision = -1;
  Q_EMIT statusChanged();
}

void OscServer::apply() {
  // Stored before the early return below: this setting is not part of what is compared there, and
  // the reader's thread reads this copy.
  lanOnly_.store(store_.settings.web.lanOnly);
  const OscConfig next = OscConfig::load();
  if (next == config) return;
  // Just these three fields reopen the socket. A change of rate or targets leaves it open, so
  // datagrams already queued in it are kept.
  const bool rebind =
      next.enabled != config.enabled || next.port != config.port || next.bind != config.bind;
  const bool targetsChanged = next.targets != config.targets;
  config = next;
  if (rebind) bind();
  if (targetsChanged) resolveTargets();
  // On a stopped timer this sets the interval without starting it, so a disabled server stays
  // quiet.
  feedbackTimer.setInterval(1000 / config.rate);
  if (!config.meters) lastMeters.clear();
  if (targetsChanged || rebind) {
    lastSent.clear();
    lastRevision = -1;
  }
  Q_EMIT statusChanged();
}

QString OscServer::status() const {
  if (!config.enabled) return QStringLiteral("OSC disabled");
  if (!bindError.isEmpty())
    return QStringLiteral("Unable to listen on UDP port %1: %2").arg(config.port).arg(bindError);
  QString text = QString::fromUtf8("Listening on UDP port %1 · %2 received · %3 sent")
                     .arg(config.port)
                     .arg(received)
                     .arg(sent);
  if (errors > 0) text += QString::fromUtf8(" · %1 errors").arg(errors);
  return text;
}

DoorState OscServer::doorState() const {
  DoorState door{kDoorName,
                 QStringLiteral("UDP port %1").arg(config.port),
                 DoorState::Listening::Disabled,
                 {},
                 QStringLiteral("OSC")};
  if (!config.enabled) return door;
  door.listening = bindError.isEmpty() ? DoorState::Listening::Yes : DoorState::Listening::No;
  door.cause = bindError;
  return door;
}

// Used on both the reader's and the GUI thread. Arrival stamps and the limits they are compared
// with must come from this one clock, whether it is the steady clock or the one set in waitClock_.
std::int64_t OscServer::waitNowNs() const {
  if (const WaitClock clock = waitClock_.load()) return clock();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Runs on the reader's thread. The inbox hands back the datagrams it had to give up to make room,
// and those are answered as dropped.
void OscServer::arrived(osc::Datagram datagram) {
  datagram.arrivedNs = waitNowNs();
  bool wasEmpty = false;
  for (const osc::Datagram& gone : inbox_.put(std::move(datagram), &wasEmpty)) answerDropped(gone);
  // The passes take the inbox until it is empty: only the first datagram
  // after that needs to wake them.
  if (wasEmpty && !wakePosted_.exchange(true))
    queueCall(this, [this] {
      // Lowered before pump runs, so a datagram that finds the inbox empty during or after the
      // pass can post a new wake.
      wakePosted_.store(false);
      // A pass that is running or already scheduled takes the inbox itself; pumping here as well
      // would get round the pause between passes.
      if (!pumpScheduled_ && !inPass()) pump();
    });
}

// Counts the drop per sender for the log and, while this second's allowance lasts, answers the
// sender. Reached from the reader's thread and, through receive, from the caller's.
void OscServer::answerDropped(const osc::Datagram& gone) {
  dropped_.fetch_add(1, std::memory_order_relaxed);
  {
    std::lock_guard lock(dropsMutex_);
    // The first drop untold has the log told, whether or not a pass runs
    // (none does while the calls wait for the operator's checkpoint).
    if (dropTally_.empty()) queueCall(this, [this] { tellDrops(); });
    // Spoofed senders are many: past a bound they are told of together.
    QString sender = gone.sender.toString();
    // Senders already in the tally keep their own count; just the new ones beyond the bound are
    // added together.
    if (dropTally_.size() >= kMaxDropSenders && !dropTally_.count(sender))
      sender = QStringLiteral("other senders");
    DropTally& tally = dropTally_[sender];
    ++tally.datagrams;
    tally.port = gone.port;
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    // The allowance is shared with answerHeld. A window opened at 5000 ms lasts until 5999, and
    // the first drop from 6000 on opens the next.
    if (now - dropAnswerSecond_ >= 1000) {
      dropAnswerSecond_ = now;
      dropAnswers_ = 0;
    }
    // Answers are few a second over all senders: forged senders get no
    // flood of answers sent where they point.
    if (dropAnswers_ >= kDropAnswersPerSecond) return;
    ++dropAnswers_;
    ++tally.answered;
  }
  // Sent after the lock is released, so the GUI thread does not wait on a network call to read the
  // tally.
  answerFromReader(gone, kInboxFullText);
}

// Builds and sends the error without touching the Qt socket, which belongs to another thread; the
// descriptor and the LAN setting come from atomic copies. A datagram with source port 0 has
// nowhere to be answered.
void OscServer::answerFromReader(const osc::Datagram& gone, const char* text) {
  const int fd = readFd_.load();
  if (fd < 0 || gone.port == 0) return;
  // A peer the LAN rule refuses is told nothing.
  if (lanOnly_.load() && !net::isLanAddress(gone.sender.toString())) return;
  const osc::Message reply{
      "/brv/error",
      {osc::Arg::string(
           osc::firstAddress(gone.bytes.constData(), static_cast<std::size_t>(gone.bytes.size()))),
       osc::Arg::string(text)}};
  const std::string bytes = osc::encode(reply);
  // The system call wants port and address in network byte order. MSG_DONTWAIT gives an answer up
  // when the send buffer is full, rather than stalling the reader.
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(gone.port);
  to.sin_addr.s_addr = htonl(gone.sender.toIPv4Address());
  ::sendto(fd, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
}

// Runs on the reader's thread, so senders hear "busy" even while the GUI thread is stuck. It takes
// out of the inbox what has waited longer than guiWaitMs_, except while passes are held for a
// checkpoint.
void OscServer::expireHeld() {
  const std::int64_t now = waitNowNs();
  std::vector<osc::Datagram> gone;
  if (!checkpointHeld_.load())
    gone = inbox_.takeArrivedBefore(now - std::int64_t{guiWaitMs_.load()} * 1'000'000);
  // Published before the answers go out, so the GUI thread, should it wake now, refuses calls as
  // old as those being told busy. The maximum keeps the mark from moving backwards.
  std::int64_t newest = expiredUpTo_.load();
  for (const osc::Datagram& g : gone) newest = std::max(newest, g.arrivedNs);
  expiredUpTo_.store(newest);
  for (const osc::Datagram& g : gone) answerHeld(g);
  // One line a second at most over all senders, with how many.
  int told = 0;
  QString from;
  {
    std::lock_guard lock(dropsMutex_);
    // Added up until a line may be written: if 5 expire and are logged, and 3 more expire 400 ms
    // later, those 3 stay counted until a call at least a second after that line, even one that
    // expires nothing itself.
    heldBusy_ += static_cast<int>(gone.size());
    if (!gone.empty())
      heldBusyFrom_ =
          QStringLiteral("%1:%2").arg(gone.back().sender.toString()).arg(gone.back().port);
    const std::int64_t ms = QDateTime::currentMSecsSinceEpoch();
    if (heldBusy_ > 0 && ms - heldBusyLoggedMs_ >= 1000) {
      told = std::exchange(heldBusy_, 0);
      from = heldBusyFrom_;
      heldBusyLoggedMs_ = ms;
    }
  }
  // Written outside the lock. A limit of 2000 ms reads "2 s", while 1500 reads "1500 ms", because
  // only whole seconds are shortened.
  if (told > 0)
    qWarning(
        "OSC: %s answered busy (the last from %s): the GUI thread did not take %s up "
        "within %s; %s not run",
        qPrintable(counted(told, "datagram")), qPrintable(from), told == 1 ? "it" : "them",
        qPrintable(guiWaitMs_.load() % 1000 == 0
                       ? QStringLiteral("%1 s").arg(guiWaitMs_.load() / 1000)
                       : QStringLiteral("%1 ms").arg(guiWaitMs_.load())),
        told == 1 ? "it did" : "they did");
}

// Draws on the same allowance per second as answerDropped, so drops and expiries together stay
// within it. Beyond it the datagram goes unanswered but is still counted in heldBusy_.
void OscServer::answerHeld(const osc::Datagram& gone) {
  {
    std::lock_guard lock(dropsMutex_);
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    if (now - dropAnswerSecond_ >= 1000) {
      dropAnswerSecond_ = now;
      dropAnswers_ = 0;
    }
    if (dropAnswers_ >= kDropAnswersPerSecond) return;
    ++dropAnswers_;
  }
  answerFromReader(gone, net::kGuiCallBusy);
}

void OscServer::tellBusy(int datagrams, const QString& mostFrom) {
  qWarning("OSC: %s dropped (the most from %s): %zu are already waiting their turn",
           qPrintable(counted(datagrams, "datagram")), qPrintable(mostFrom), inbox_.maxDatagrams());
}

// Moves the reader's tally into the monitor and the application log. Called by the reader's posted
// call, by the timer and at the end of a pump.
void OscServer::tellDrops() {
  const std::int64_t now = nowMs();
  // Told once a second at most: a flood fills neither the monitor's log
  // nor the GUI thread with its drops.
  if (lastDropsTold_ != 0 && now - lastDropsTold_ < 1000) {
    // The tally is left in place, and while it is not empty the reader posts no further calls.
    // Last told at 5000 and now 5300, the timer is set to 700 ms.
    if (!dropsTimer_.isActive())
      dropsTimer_.start(
          static_cast<int>(std::clamp<std::int64_t>(lastDropsTold_ + 1000 - now, 1, 1000)));
    return;
  }
  std::map<QString, DropTally> tally;
  {
    std::lock_guard lock(dropsMutex_);
    // Swapping empties the shared tally in one short step under the lock. The next drop then finds
    // it empty and posts a new call.
    tally.swap(dropTally_);
  }
  const std::uint64_t system = reader_.systemDrops();
  // The system's figure is a running total, so it is compared with what was told before, not with
  // zero.
  if (tally.empty() && system == systemDropsTold_) return;
  lastDropsTold_ = now;
  int shown = 0, others = 0, othersDatagrams = 0, all = 0, most = 0;
  QString mostFrom;
  for (const auto& [sender, t] : tally) {
    const QString peer = QStringLiteral("%1:%2").arg(sender).arg(t.port);
    all += t.datagrams;
    if (t.datagrams > most) {
      most = t.datagrams;
      mostFrom = peer;
    }
    // The monitor shows a line per sender, for a few senders at a time.
    if (shown < 16) {
      // With 20 senders, 16 get a line of their own and the last 4 share one line with their
      // datagrams added up.
      ++shown;
      addError(peer, QStringLiteral("(%1)").arg(counted(t.datagrams, "datagram")),
               QString::fromUtf8(kInboxFullText));
    } else {
      ++others;
      othersDatagrams += t.datagrams;
    }
  }
  // The application log has a line a minute over all senders: forged
  // addresses are many.
  if (all > 0) {
    // A positive result is the total to log now, including what was held back before. Zero means
    // the gate keeps it, and tellHeldWarnings then makes sure a timer will bring it out.
    if (const int total = warnings_.pass("busy", QStringLiteral("all senders"), now, all, mostFrom);
        total > 0)
      tellBusy(total, mostFrom);
    else if (!heldWarnings.isActive())
      tellHeldWarnings();
  }
  if (others > 0)
    addError(QStringLiteral("%1 other senders").arg(others),
             QStringLiteral("(%1)").arg(counted(othersDatagrams, "datagram")),
             QString::fromUtf8(kInboxFullText));
  if (system > systemDropsTold_) {
    // Capped at 2^30 so the 64-bit difference fits an int.
    const int n = static_cast<int>(std::min<std::uint64_t>(system - systemDropsTold_, 1u << 30));
    systemDropsTold_ = system;
    if (const int total = warnings_.pass("system", QStringLiteral("the system"), now, n); total > 0)
      qWarning("OSC: %s dropped by the system before they were read",
               qPrintable(counted(total, "datagram")));
    else if (!heldWarnings.isActive())
      tellHeldWarnings();
  }
}

// A new frame starts at the moment of the first pass after the old one ran out, not on a fixed
// grid, so quiet time does not add up to a larger budget.
void OscServer::rollFrame() {
  const std::int64_t now = frameClock_();
  if (now - frameStartNs_ < kFrameMs * 1'000'000LL) return;
  frameStartNs_ = now;
  frameCalls_ = 0;
  frameWorkNs_ = 0;
}

// How long until calls may run again: 0 while both the number of calls and the work time have
// room. The factor 900'000 closes the frame at nine tenths of kFrameWorkMs.
std::int64_t OscServer::frameWaitNs() const {
  if (frameCalls_ < kCallsPerFrame && frameWorkNs_ < kFrameWorkMs * 900'000LL) return 0;
  return std::max<std::int64_t>(0, frameStartNs_ + kFrameMs * 1'000'000LL - frameClock_());
}

// Does nothing inside a running pass, so nested work counts towards the outer one. Only whoever
// opened the pass may end it, which is why take remembers whether it did.
void OscServer::beginPass() {
  if (inPass()) return;
  rollFrame();
  passStartNs_ = frameClock_();
}

// Books the time used and, when work is left, arranges the next pass: after pending checkpoints,
// or after a pause.
void OscServer::endPass() {
  const std::int64_t usedNs = passUsedNs();
  frameWorkNs_ += usedNs;
  longestPassUs = std::max<std::int64_t>(longestPassUs, usedNs / 1000);
  passStartNs_ = -1;
  if (pumpScheduled_ || (waiting_.empty() && inbox_.empty())) return;
  // Set before anything is posted, so arrived and receive start no second pass in the meantime.
  pumpScheduled_ = true;
  if (checkpointsPending()) {
    // The next pass comes once the operator's checkpoints are written.
    checkpointHeld_.store(true);
    whenCheckpointsWritten(
        [self = QPointer<OscServer>(this)] {
          // The server may be gone by the time the checkpoints are written.
          if (!self) return;
          self->checkpointHeld_.store(false);
          self->pumpScheduled_ = false;
          self->pump();
        },
        doorsWholeWait());
    return;
  }
  // The next pass comes no sooner than this one took, and not before the
  // next frame once this frame's budget is spent.
  const std::int64_t waitNs = std::max<std::int64_t>(usedNs, frameWaitNs());
  // Rounded up to whole milliseconds: a pass of 4.2 ms is followed by a pause of at least 5 ms,
  // and even the shortest pause is 1 ms, which lets the event loop handle other events.
  QTimer::singleShot(static_cast<int>(std::max<std::int64_t>(1, (waitNs + 999'999) / 1'000'000)),
                     this, [this] {
                       pumpScheduled_ = false;
                       pump();
                     });
}

// One pass over the backlog. Entries in waiting_ come in three forms: the rest of a datagram, a
// pattern being expanded, or a single call.
void OscServer::pump() {
  beginPass();
  while (!waiting_.empty() && sliceLeft()) {
    WaitingCall& call = waiting_.front();
    // What waited here while the GUI thread was held, as long as datagrams
    // the reader answered busy meanwhile, is answered so and not run.
    if (call.budget && expired(call.budget->arrivedNs)) {
      // An entry holding the rest of a datagram has no address of its own, so the answer names its
      // next unhandled message.
      std::string address = call.address;
      if (call.rest && call.rest->next < call.rest->messages.size())
        address = call.rest->messages[call.rest->next].message.address;
      const Dest from{call.sender, call.port};
      waiting_.pop_front();
      answerFailure(address, from, net::kGuiCallBusy);
      continue;
    }
    if (call.rest) {
      // Moved out and popped first, because takeIn may push new entries to the front of the queue.
      WaitingCall taken = std::move(call);
      waiting_.pop_front();
      datagram_ = taken.budget;
      patternCache_ = taken.patterns;
      // It comes before everything still waiting: what its messages cannot
      // finish waits at the front, and the messages left wait behind that.
      const std::size_t before = waiting_.size();
      if (takeIn(*taken.rest, taken.sender, taken.port, true)) {
        finishDatagram(*taken.rest, taken.sender, taken.port);
        continue;
      }
      // The list of addresses may have been built during takeIn; keeping it spares the next pass
      // from building it again.
      taken.patterns = patternCache_;
      // The growth of the queue is the number of entries takeIn put in front. If 3 entries have
      // become 4, the rest goes in at index 1, behind the unfinished call and ahead of the older
      // three.
      waiting_.insert(waiting_.begin() + static_cast<std::ptrdiff_t>(waiting_.size() - before),
                      std::move(taken));
      break;
    }
    if (call.patterns) {
      // The calls a pattern makes are charged to the datagram it came in, not to the one handled
      // last.
      datagram_ = call.budget;
      // False means the time ran out: the entry stays at the front and goes on from its stored
      // position in the next pass.
      if (!expand(call)) break;
    } else {
      // Already charged in run before it was queued, so it is dispatched without charging again.
      dispatch(call.address, call.args, call.sender, call.port);
    }
    waiting_.pop_front();
  }
  // A datagram is taken in once the calls before it have run; what it
  // leaves waiting holds the rest in the inbox.
  while (waiting_.empty() && sliceLeft()) {
    std::optional<osc::Datagram> next = inbox_.take();
    if (!next) break;
    take(next->bytes, next->sender, next->port, next->arrivedNs);
  }
  tellDrops();
  endPass();
}

// Checks the datagram's budget first, then the sender's for the current second, and counts the
// call in both only when it may run. False means the call is given up, not postponed.
bool OscServer::charge(const std::string& address, const QHostAddress& sender, quint16 port) {
  if (datagram_->calls >= kMaxCallsPerDatagram) {
    ++datagram_->dropped;
    return false;
  }
  // Bounds the memory that senders can take up: a new one arriving at 1024 entries empties the
  // map, and counting starts afresh.
  if (budgets_.size() >= 1024 && !budgets_.count(sender.toString())) budgets_.clear();
  SenderBudget& budget = budgets_[sender.toString()];
  const std::int64_t now = nowMs();
  if (now - budget.secondStart >= 1000) budget = {now, 0, false};
  if (budget.calls >= kMaxCallsPerSecond) {
    if (!budget.told) {
      // One refusal per sender and second; further calls in that second are given up without a
      // word.
      budget.told = true;
      refuse(address, {sender, port},
             QStringLiteral("Too many calls this second (at most %1)").arg(kMaxCallsPerSecond));
    }
    return false;
  }
  ++datagram_->calls;
  ++budget.calls;
  return true;
}

// Keeps calls in the order they came: with something waiting, a new call queues behind it, unless
// it belongs to the entry being resumed at the head, in which case it goes to the front. True
// means accepted, whether run or queued.
bool OscServer::run(const std::string& address, const std::vector<osc::Arg>& args,
                    const QHostAddress& sender, quint16 port) {
  if (!charge(address, sender, port)) return false;
  if ((waiting_.empty() || atHead_) && sliceLeft())
    dispatch(address, args, sender, port);
  else if (atHead_)
    waiting_.push_front({address, args, sender, port, datagram_, nullptr, 0, false, nullptr});
  else
    waiting_.push_back({address, args, sender, port, datagram_, nullptr, 0, false, nullptr});
  return true;
}

// Can stop and go on later, since the position and whether anything matched live in the entry
// itself. Returns true once the pattern is done, even if a budget cut it short.
bool OscServer::expand(WaitingCall& call) {
  const std::vector<std::string>& addresses = *call.patterns;
  for (; call.from < addresses.size(); ++call.from) {
    // The time is looked at every few addresses: matching is cheap, but a
    // production of many inputs has thousands of addresses.
    if (call.from % 16 == 0 && !sliceLeft()) return false;
    const std::string& address = addresses[call.from];
    if (!osc::match(call.address, address)) continue;
    // Looked at again before the call. Returning here leaves the position on this address, so the
    // next pass matches it once more and does not skip it.
    if (!sliceLeft()) return false;
    call.matched = true;
    if (!charge(address, call.sender, call.port)) {
      // A spent budget ends the whole pattern: the remaining addresses are not tried later.
      call.from = addresses.size();
      break;
    }
    dispatch(address, call.args, call.sender, call.port);
  }
  const Dest from{call.sender, call.port};
  if (!call.matched) refuse(call.address, from, QStringLiteral("Pattern matches no address"));
  tellDatagramBudget(from);
  return true;
}

// Reached from finishDatagram and from the end of a pattern that may finish much later, so the
// flag keeps it to one message per datagram.
void OscServer::tellDatagramBudget(const Dest& from) {
  if (datagram_->dropped == 0 || datagram_->told) return;
  datagram_->told = true;
  refuse(QStringLiteral("(%1)").arg(counted(datagram_->dropped, "call")).toStdString(), from,
         QStringLiteral("Too many calls in one datagram (at most %1)").arg(kMaxCallsPerDatagram));
}

void OscServer::refuse(const std::string& detail, const Dest& from, const QString& text) {
  // An answer costs the frame a call: a flood of what the server takes
  // nothing of is answered at the pace calls run.
  ++frameCalls_;
  tell(detail, from, text);
}

// Also refreshes the copy of the setting the reader's thread uses. A refused peer gets no answer;
// it shows up in the refused count and in a warning the gate limits.
bool OscServer::admit(const QHostAddress& peer) {
  lanOnly_.store(store_.settings.web.lanOnly);
  if (!store_.settings.web.lanOnly || net::isLanAddress(peer.toString())) return true;
  ++refused;
  const QString text = peer.toString();
  if (warnings_.pass("refused", text, nowMs()) > 0)
    qWarning("OSC: datagrams from %s are dropped: it is outside the local network (web.lanOnly)",
             qPrintable(text));
  else if (!heldWarnings.isActive())
    tellHeldWarnings();
  return false;
}

void OscServer::receive(const QByteArray& bytes, const QHostAddress& from, quint16 port) {
  // Nothing waits before it: taken in at once.
  const std::int64_t now = waitNowNs();
  // Anything waiting or running sends the datagram through the inbox instead, so it cannot
  // overtake earlier ones.
  if (waiting_.empty() && inbox_.empty() && !inPass()) {
    take(bytes, from, port, now);
    return;
  }
  for (const osc::Datagram& gone : inbox_.put({bytes, plain(from), port, now})) answerDropped(gone);
  if (!pumpScheduled_ && !inPass()) {
    // An empty pass: endPass finds the inbox filled and schedules the pump, with the usual pause
    // and checkpoint rules.
    beginPass();
    endPass();
  }
}

// Takes one datagram from admission to its calls. Reached from receive directly, or from pump
// inside a pass that is already running.
void OscServer::take(const QByteArray& bytes, const QHostAddress& from, quint16 port,
                     std::int64_t arrivedNs) {
  const QHostAddress sender = plain(from);
  if (!admit(sender)) return;
  // Older than datagrams the reader answered busy while the GUI thread was
  // held: answered so too, and not run.
  if (expired(arrivedNs)) {
    answerFailure(osc::firstAddress(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                  {sender, port}, net::kGuiCallBusy);
    return;
  }
  // Decoding is part of the pass.
  const bool ownPass = !inPass();
  beginPass();
  std::vector<osc::Timed> messages;
  std::string reason;
  // A failed decode can still leave messages read before the bad part. The refusal then names the
  // last of them, and they are run below like others.
  if (!osc::decode(bytes.constData(), static_cast<std::size_t>(bytes.size()), messages, &reason)) {
    const std::string detail = messages.empty()
                                   ? QStringLiteral("(%1 bytes)").arg(bytes.size()).toStdString()
                                   : messages.back().message.address;
    refuse(detail, {sender, port},
           QStringLiteral("Malformed packet: ") + QString::fromStdString(reason));
  }
  if (!messages.empty()) lastSender = Dest{sender, port};
  // A fresh budget for each datagram, shared by pointer so that its queued calls go on counting
  // against it in later passes.
  datagram_ = std::make_shared<DatagramBudget>();
  datagram_->arrivedNs = arrivedNs;
  // The address list is built anew for a datagram that needs it, so it reflects the inputs the
  // store has then.
  patternCache_.reset();
  received += messages.size();
  auto rest = std::make_shared<DatagramRest>();
  rest->messages = std::move(messages);
  if (takeIn(*rest, sender, port, false)) {
    finishDatagram(*rest, sender, port);
  } else {
    // The rest of a long datagram waits for the next passes.
    waiting_.push_back({{}, {}, sender, port, datagram_, patternCache_, 0, false, std::move(rest)});
  }
  if (ownPass) endPass();
}

// Walks the messages from rest.next on: each is refused, held for its time or handled now. True
// means the datagram is done; false leaves rest.next at the first message still to handle.
bool OscServer::takeIn(DatagramRest& rest, const QHostAddress& sender, quint16 port, bool atHead) {
  const QString peer = QStringLiteral("%1:%2").arg(sender.toString()).arg(port);
  const std::int64_t now = nowMs();
  for (; rest.next < rest.messages.size(); ++rest.next) {
    osc::Timed& timed = rest.messages[rest.next];
    // In OSC a time tag of 1 means immediately; 0 is treated the same, and both give a due time of
    // 0, which lies in the past.
    const double due = timed.time < 2 ? 0 : osc::msFromTimetag(timed.time);
    // Due an hour or more from now: a wrong clock or a hostile sender, and
    // never a reason to run it now.
    if (due >= double(now) + double(kHoldLimitMs)) {
      ++rest.tooFar;
      continue;
    }
    // Up to 2 ms early counts as now: at 1000, a message due at 1002 runs at once and one due at
    // 1003 gets a timer.
    if (due > double(now) + 2) {
      if (held >= kMaxHeld) {
        ++rest.dropped;
        continue;
      }
      addLog('<', peer, timed.message, false);
      ++held;
      // Rounded up so that the timer is not set short of the due time: 2.4 ms becomes 3. The limit
      // of an hour above keeps the value within an int.
      const int delay = static_cast<int>(std::ceil(due - double(now)));
      QTimer::singleShot(delay, this, [this, message = std::move(timed.message), sender, port] {
        --held;
        // A timed message is a datagram of its own for the budgets.
        beginPass();
        datagram_ = std::make_shared<DatagramBudget>();
        patternCache_.reset();
        handle(message, sender, port);
        endPass();
      });
      continue;
    }
    // Left without moving on, so this message is tried again in a later pass.
    if (!(atHead || waiting_.empty()) || !sliceLeft()) return false;
    // Tells run and handle to put what they cannot finish at the front of the queue, ahead of
    // calls that arrived later.
    atHead_ = atHead;
    handle(timed.message, sender, port);
    atHead_ = false;
    // What the message could not finish waits, and the messages after it
    // wait behind it.
    if (!atHead && !waiting_.empty()) return ++rest.next >= rest.messages.size();
  }
  return true;
}

// Called once the last message has been taken in. It answers with totals rather than one refusal
// per message, so a large bundle costs a few answers at most.
void OscServer::finishDatagram(const DatagramRest& rest, const QHostAddress& sender, quint16 port) {
  const QString peer = QStringLiteral("%1:%2").arg(sender.toString()).arg(port);
  const Dest from{sender, port};
  if (rest.tooFar > 0)
    refuse(QStringLiteral("(%1)").arg(counted(rest.tooFar, "message")).toStdString(), from,
           QStringLiteral("Time tag an hour or more ahead: not run"));
  if (rest.dropped > 0) {
    if (const int total = warnings_.pass("dropped", sender.toString(), nowMs(), rest.dropped, peer);
        total > 0)
      qWarning("OSC: %s from %s dropped: %d are already waiting",
               qPrintable(counted(total, "timed message")), qPrintable(peer), kMaxHeld);
    else if (!heldWarnings.isActive())
      tellHeldWarnings();
    refuse(QStringLiteral("(%1)").arg(counted(rest.dropped, "message")).toStdString(), from,
           QStringLiteral("Too many timed messages waiting (at most %1)").arg(kMaxHeld));
  }
  tellDatagramBudget(from);
}

void OscServer::handle(const osc::Message& message, const QHostAddress& sender, quint16 port) {
  const QString peer = QStringLiteral("%1:%2").arg(sender.toString()).arg(port);
  // A datagram or a sender past its budget makes no further calls, and its
  // messages are not logged one by one.
  // The datagram's end tells how many were dropped.
  if (datagram_->calls >= kMaxCallsPerDatagram) {
    ++datagram_->dropped;
    return;
  }
  // Looked up without creating an entry. A count from a second that is already over does not hold
  // the message back; charge resets it later.
  if (const auto it = budgets_.find(sender.toString()); it != budgets_.end() &&
                                                        it->second.calls >= kMaxCallsPerSecond &&
                                                        nowMs() - it->second.secondStart < 1000) {
    if (!it->second.told) {
      it->second.told = true;
      refuse(message.address, {sender, port},
             QStringLiteral("Too many calls this second (at most %1)").arg(kMaxCallsPerSecond));
    }
    return;
  }
  // Logged after the budget checks, so a flood past its budget does not push useful lines out of
  // the log.
  addLog('<', peer, message, false);
  if (!osc::hasWildcards(message.address)) {
    run(message.address, message.args, sender, port);
    return;
  }
  // Patterns reach the fixed and per-input addresses, never the whole
  // function catalog. The list is built once a datagram, and a pattern is
  // expanded in passes like the calls it makes.
  if (!patternCache_)
    patternCache_ = std::make_shared<const std::vector<std::string>>(osc::patternAddresses(store_));
  WaitingCall call{message.address, message.args, sender, port, datagram_, patternCache_, 0,
                   false,           nullptr};
  // Expanded on the spot when nothing is ahead of it. If the time runs out halfway, the entry is
  // queued below with its position, and calls already made are not repeated.
  if ((waiting_.empty() || atHead_) && sliceLeft() && expand(call)) return;
  if (atHead_)
    waiting_.push_front(std::move(call));
  else
    waiting_.push_back(std::move(call));
}

// Prefers the bound socket, so receivers see the listening port as the source and can reply to it.
void OscServer::sendTo(const Dest& dest, const osc::Message& message, const std::string& bytes,
                       bool meter) {
  QUdpSocket& out = socket.state() == QAbstractSocket::BoundState ? socket : sendSocket;
  const qint64 written =
      out.writeDatagram(bytes.data(), static_cast<qint64>(bytes.size()), dest.address, dest.port);
  // A failed write is logged as an error and is not counted as sent.
  if (written < 0) {
    addError(dest.text(), QString::fromStdString(message.address), out.errorString());
    return;
  }
  ++sent;
  addLog('>', dest.text(), message, meter);
}

void OscServer::addLog(char dir, const QString& peer, const osc::Message& message, bool meter) {
  LogEntry entry;
  entry.seq = ++logSeq;
  entry.time = nowMs();
  entry.dir = dir;
  entry.peer = peer;
  entry.address = QString::fromStdString(message.address);
  entry.types = QString::fromStdString(message.typeTags());
  entry.args = argsText(message);
  entry.meter = meter;
  // The oldest lines go once kMaxLog is passed; sequence numbers keep rising, so they do not start
  // over when lines are removed.
  log.push_back(std::move(entry));
  while (log.size() > kMaxLog) log.pop_front();
  Q_EMIT activity();
}

// Shares the log and its numbering with messages: the mark '!' tells errors apart, the detail
// stands in the address field and the explanation in the arguments.
void OscServer::addError(const QString& peer, const QString& detail, const QString& text) {
  ++errors;
  LogEntry entry;
  entry.seq = ++logSeq;
  entry.time = nowMs();
  entry.dir = '!';
  entry.peer = peer;
  entry.address = detail;
  entry.args = text;
  log.push_back(std::move(entry));
  while (log.size() > kMaxLog) log.pop_front();
  Q_EMIT activity();
}

}  // namespace brv
