// The Zoom service's life and its plug-in process: finding and asking the
// plug-in, starting it on a private link, losing and restarting it, and the
// meeting operations the windows and functions call.
#include "meetings/zoom/service.h"
#include <QDebug>

#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/paths.h"
#include "app/store.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "meetings/zoom/account.h"
#include "meetings/zoom/answer_wait.h"
#include "meetings/zoom/delivery.h"
#include "meetings/zoom/reader.h"

namespace brv::zoom {

namespace {

// Set by initService and cleared by shutdownService; while it is null the public functions do
// nothing or return empty values.
Service* g_service = nullptr;

const char* kExecutable = "Brivane Zoom.app/Contents/MacOS/Brivane Zoom";

// The path "?" marks the cache as not yet asked. An empty path is a cached answer of its own: no
// plug-in was found.
struct CapsCache {
  std::string path = "?";
  PluginCaps caps;
};
CapsCache& capsCache() {
  static CapsCache cache;
  return cache;
}

bool simulateForced() { return qgetenv("BRV_ZOOM_SIMULATE") == "1"; }

}  // namespace

Service* service() { return g_service; }

// n counts the restarts already armed since the last connect: 0 waits 2000 ms, 1 waits 4000, and
// from 4 on it stays at 10000.
int restartDelayMs(int n, bool wasConnected) {
  if (n == 0 && wasConnected) return 2000;
  return std::min(2000 * (n + 1), 10000);
}

// ---- plug-in path and capabilities ----

std::string pluginPath() {
  // The variable counts only when it names an existing file. Otherwise the data folder is searched
  // before the application's own, so a plug-in there takes precedence.
  const QString forced = qEnvironmentVariable("BRV_ZOOM_PLUGIN");
  if (!forced.isEmpty() && QFileInfo(forced).isFile()) return forced.toStdString();
  const QStringList folders{Paths::dataDir() + "/plugins/zoom",
                            QCoreApplication::applicationDirPath() + "/../PlugIns"};
  for (const QString& folder : folders) {
    const QString path = QDir::cleanPath(folder + "/" + kExecutable);
    if (QFileInfo(path).isFile()) return path.toStdString();
  }
  return {};
}

// The plug-in runs the meeting client's own libraries: no memory or time
// limit, only tied to the application's life.
static ChildLimits pluginLimits() {
  ChildLimits limits;
  limits.memoryBytes = 0;
  return limits;
}

// Asks the plug-in at most once per path while it answers, by running it with "--caps"; the caller
// is blocked until then. After a new plug-in is put at the same path, resetPluginCaps must be
// called or the old answer stays.
PluginCaps pluginCaps() {
  CapsCache& cache = capsCache();
  const std::string path = pluginPath();
  if (path == cache.path) return cache.caps;
  cache.path = path;
  cache.caps = PluginCaps{};
  if (path.empty()) return cache.caps;
  QProcess query;
  query.setProcessChannelMode(QProcess::SeparateChannels);
  const auto queryGuard = confineChild(query, pluginLimits());
  query.start(QString::fromStdString(path), {"--caps"});
  // A plug-in that gave no answer is asked again the next time: on a busy
  // machine its "not installed" would otherwise stand for the whole run.
  if (!waitForAnswer(query)) {
    // The process is ended and waited for here, because the QProcess is destroyed on return.
    query.kill();
    query.waitForFinished(1000);
    cache.path = "?";
    return PluginCaps{};
  }
  if (query.exitStatus() != QProcess::NormalExit) {
    cache.path = "?";
    return PluginCaps{};
  }
  // Output that is not a JSON object still counts as installed but leaves both texts empty, and
  // start() then accepts nothing but a simulated meeting.
  cache.caps.installed = true;
  const QJsonObject answer = QJsonDocument::fromJson(query.readAllStandardOutput()).object();
  cache.caps.plugin = answer.value("plugin").toString().toStdString();
  cache.caps.sdk = answer.value("sdk").toString().toStdString();
  return cache.caps;
}

void resetPluginCaps() { capsCache().path = "?"; }

// The cache is dropped first so that refreshPluginState asks the new file; the windows and cards
// are updated from that answer.
void pluginInstalled() {
  resetPluginCaps();
  if (Service* s = service()) {
    s->refreshPluginState();
    s->changed();
    s->refreshInputs();
  }
}

// Ends the process without arming a restart: stopPlugin disconnects its signals, so lost() does
// not run.
void stopPluginProcess() {
  if (Service* s = service()) {
    s->stopPlugin();
    s->refreshPluginState();
    s->changed();
  }
}

// ---- the service object ----

Service::Service(Engine& engine) : engine_(engine) {
  // With an interval of 0, several store changes in one turn of the event loop lead to a single
  // refresh.
  refreshTimer_.setSingleShot(true);
  refreshTimer_.setInterval(0);
  QObject::connect(&refreshTimer_, &QTimer::timeout, this, [this] { refreshInputs(); });
  QObject::connect(&Store::get(), &Store::changed, this, [this](const StoreChange& change) {
    if (!change.runTimeOnly()) refreshTimer_.start();
  });
  startTimer_.setSingleShot(true);
  // The wish to join may have gone while the delay ran.
  QObject::connect(&startTimer_, &QTimer::timeout, this, [this] {
    if (joinWanted_) start();
  });
  shmBase_ = "bz" + std::to_string(::getpid() % 1000000);
  // The socket lives in a folder only this user can enter.
  QByteArray dir = ("/tmp/brvzoom-" + std::to_string(::getpid()) + "-XXXXXX").c_str();
  // If no folder can be made, linkDir_ stays empty and start() fails with a message instead of
  // using a shared place.
  if (::mkdtemp(dir.data())) linkDir_ = dir.toStdString();
  if (Compositor* compositor = engine_.compositor()) {
    // The hook holds its own share of the feed and does not use the service, so a frame drawn
    // after the service is gone still finds a valid feed.
    std::shared_ptr<ReturnFeed> feed = feed_;
    compositor->addFrameHook(
        [feed, compositor](long long, double fps) { returnFrame(*feed, *compositor, fps); });
  }
}

Service::~Service() {
  joinWanted_ = false;
  stopPlugin();
  // rmdir removes nothing but an empty folder, so this has to follow stopPlugin, which closes the
  // link.
  if (!linkDir_.empty()) ::rmdir(linkDir_.c_str());
}

// While an installed plug-in is running, status_.plugin keeps its present text; otherwise it
// becomes empty or "missing".
void Service::refreshPluginState() {
  const PluginCaps caps = pluginCaps();
  status_.installed = caps.installed;
  status_.sdk = !caps.sdk.empty();
  const bool running = process_ && process_->state() != QProcess::NotRunning;
  if (!(caps.installed && running)) status_.plugin = caps.installed ? "" : "missing";
}

// The link is copied under the lock and used outside it, so a slow send does not block others that
// need the mutex. Without a link the message is dropped.
void Service::sendJson(const nlohmann::json& object) {
  std::shared_ptr<zipc::Pipe> link;
  {
    std::lock_guard lock(linkMutex_);
    link = link_;
  }
  if (!link) return;
  // Bytes that are not valid UTF-8, for example in a chat text, are replaced; by default dump
  // would throw on them.
  link->sendText(zipc::Message,
                 object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Replaces whatever runs with a new process. The socket must be listening before the process
// starts, since the plug-in is given its name as an argument, and the reader comes last because it
// needs the process id.
void Service::start() {
  stopPlugin();
  refreshPluginState();
  const std::string path = pluginPath();
  if (path.empty()) {
    fail(
        "Zoom Plugin for Brivane is not installed: Add Input \u25B8 Zoom \u25B8 Download and "
        "Install");
    return;
  }
  const bool simulate = setup_.simulate || simulateForced();
  if (!simulate && pluginCaps().sdk.empty()) {
    fail("This Zoom plug-in has no Zoom SDK (only the simulated test meeting works)");
    return;
  }
  // stopPlugin has already raised the number once, so a start at 4 runs as 6. Callbacks of an
  // earlier start compare their own number with it and return.
  const std::uint64_t generation = ++generation_;
  // Cuts off "/tmp/", so "/tmp/brvzoom-12-abcdef" becomes "brvzoom-12-abcdef/" in front of the
  // socket's name.
  const std::string folder = linkDir_.empty() ? std::string() : linkDir_.substr(5) + "/";
  const std::string name =
      folder + "brvzoom-" + std::to_string(::getpid()) + "-" + std::to_string(generation);
  std::string error;
  std::shared_ptr<zipc::Pipe> link = linkDir_.empty() ? nullptr : zipc::Pipe::listen(name, &error);
  if (!link) {
    fail("Zoom plug-in IPC: " + (linkDir_.empty() ? std::string("no private folder") : error));
    return;
  }
  {
    std::lock_guard lock(linkMutex_);
    link_ = link;
  }
  ready_ = authed_ = false;
  askedW_ = askedH_ = 0;
  simulating_ = simulate;

  process_ = new QProcess(this);
  process_->setProcessChannelMode(QProcess::MergedChannels);
  processGuard_ = confineChild(*process_, pluginLimits());
  QStringList arguments{"--ipc", QString::fromStdString(name)};
  if (simulate) {
    arguments << "--simulate";
    arguments << qEnvironmentVariable("BRV_ZOOM_SIM_ARGS").split(' ', Qt::SkipEmptyParts);
  }
  QProcess* process = process_;
  QObject::connect(process, &QProcess::readyReadStandardOutput, this, [process] {
    // Only whole lines are logged; the rest of a line waits in the process's buffer for the next
    // signal.
    while (process->canReadLine()) {
      const QString line = QString::fromUtf8(process->readLine()).trimmed();
      if (!line.isEmpty()) qInfo().noquote() << "Zoom plug-in:" << line;
    }
  });
  QObject::connect(process, &QProcess::finished, this,
                   [this, generation](int code, QProcess::ExitStatus exit) {
                     if (generation != generation_) return;
                     lost("the Zoom plug-in stopped (" +
                          std::string(exit == QProcess::CrashExit ? "crash" : "exit") + " " +
                          std::to_string(code) + ")");
                   });
  QObject::connect(process, &QProcess::errorOccurred, this,
                   [this, generation](QProcess::ProcessError e) {
                     // A crash also raises finished, which is handled above. A failed start does
                     // not, so it is the one error that needs handling here.
                     if (generation != generation_ || e != QProcess::FailedToStart) return;
                     lost("the Zoom plug-in did not start");
                   });
  // Written before the start, because a start that fails at once runs lost(), and its text must be
  // the one that remains.
  status_.plugin = "starting";
  changed();
  process->start(QString::fromStdString(path), arguments);
  // A start that failed at once has already been handled as a loss.
  if (process_ != process || generation != generation_) return;
  const pid_t child = static_cast<pid_t>(process->processId());
  reader_ = std::thread(runReader, this, link, rings_, generation, child);
  qInfo().noquote() << "Zoom: plug-in started" << (simulate ? "(simulated meeting)" : "")
                    << QString::fromStdString(path);
}

// Ends reader, process and streams in an order that matters, and does nothing harmful when none of
// them exists. The new generation makes callbacks and posted messages of the old start stale
// before anything is taken down.
void Service::stopPlugin() {
  ++generation_;
  stopReturn();
  std::shared_ptr<zipc::Pipe> link;
  {
    std::lock_guard lock(linkMutex_);
    // With link_ empty, sendJson drops messages from here on.
    link = std::move(link_);
  }
  if (link) {
    link->sendText(zipc::Message, R"({"t":"quit"})");
    link->close();
  }
  // The reader runs until the link ends, so joining it before the close above could wait forever.
  if (reader_.joinable()) reader_.join();
  link.reset();
  if (process_) {
    QProcess* process = process_;
    // Both steps come before the wait, because waitForFinished can raise finished, which would
    // call lost() in the middle of this.
    process_ = nullptr;
    QObject::disconnect(process, nullptr, this, nullptr);
    if (process->state() != QProcess::NotRunning && !process->waitForFinished(1500)) {
      process->kill();
      process->waitForFinished(1000);
    }
    // Deleted later, since lost() may have brought us here from a signal of this very process.
    process->deleteLater();
  }
  processGuard_.reset();
  {
    // Done after the reader has ended, so it cannot add to the table again.
    std::lock_guard lock(rings_->mutex);
    rings_->rings.clear();
    rings_->pending.clear();
  }
  for (auto& [key, route] : routes_) delivery::bind(key, 0, 0);
  // The streams ended with the process, so no "unsub" is sent. The next refreshInputs builds the
  // routes anew and subscribes from stream 0.
  routes_.clear();
  ready_ = authed_ = false;
}

// A final failure: the wish to join is dropped, so no restart follows, unlike in lost(). A running
// process is left alone. refreshInputs puts the text on the cards.
void Service::fail(const std::string& text) {
  status_.state = "failed";
  status_.error = text;
  joinWanted_ = false;
  participants_.clear();
  stopReturn();
  qWarning().noquote() << "Zoom:" << QString::fromStdString(text);
  changed();
  refreshInputs();
}

// Handles an unexpected end of the plug-in. If a meeting is still wanted the state becomes
// "reconnecting" and a restart is armed; otherwise it becomes idle and the reason is shown.
void Service::lost(const std::string& reason) {
  qWarning().noquote() << "Zoom:" << QString::fromStdString(reason);
  // Read now, as the state is overwritten below.
  const bool wasConnected = status_.state == "connected";
  stopPlugin();
  participants_.clear();
  status_.plugin = "error: " + reason;
  status_.state = joinWanted_ ? "reconnecting" : "idle";
  if (!joinWanted_) status_.error = reason;
  stopReturn();
  changed();
  refreshInputs();
  if (joinWanted_) {
    // The count goes up with each loss, so repeated losses wait longer: 2 seconds after the first,
    // 4 after the second. connect() sets it back to 0.
    const int n = reconnects_++;
    const int delay = restartDelayMs(n, wasConnected);
    armedDelays_.push_back(delay);
    startTimer_.start(delay);
  }
}

// Joins the meeting of the first Zoom input; the setups of the others are not looked at. Asking
// again for the meeting already joined or being joined changes nothing.
void Service::connect() {
  const std::vector<std::string> keys = zoomInputKeys();
  if (keys.empty()) {
    fail("Add a Zoom input first");
    return;
  }
  const MeetingSetup setup = setupOf(keys.front());
  const std::string number = setup.type == "Host" ? setup.hostId : setup.id;
  if (number.empty()) {
    fail("The Zoom meeting is not set up (Zoom Setup)");
    return;
  }
  if (joinWanted_ && (status_.state == "connected" || status_.state == "joining") &&
      meetingKey(setup) == meetingKey(setup_))
    return;
  // The old meeting is left before setup_ is replaced by the new one.
  if (joinWanted_ && ready_) sendJson({{"t", "leave"}});
  setup_ = setup;
  joinWanted_ = true;
  reconnects_ = 0;
  status_.state = "joining";
  status_.error.clear();
  status_.meeting = meetingNumber(setup);
  status_.topic = setup.type == "Host" ? setup.hostTopic : std::string();
  status_.permission = false;
  changed();
  refreshInputs();
  // Simulation is an argument of the process, so changing it needs a new start. A running plug-in
  // of the right kind joins at once if it is ready; if not, joinWanted_ stays set and nothing is
  // sent yet.
  if (process_) {
    if (simulating_ != (setup.simulate || simulateForced()))
      start();
    else if (ready_)
      startJoin();
  } else {
    start();
  }
}

// Leaves the meeting but keeps the process, so a later connect() can join without starting it.
// Clearing joinWanted_ and stopping the timer cancels a restart that is already armed.
void Service::leave() {
  joinWanted_ = false;
  startTimer_.stop();
  if (ready_) sendJson({{"t", "leave"}});
  stopReturn();
  participants_.clear();
  status_.state = "idle";
  status_.error = "Disconnected";
  status_.permission = false;
  changed();
  refreshInputs();
}

void Service::muteSelf(bool on) {
  sendJson({{"t", "mute"}, {"on", on}});
  // Shown at once, without waiting for the plug-in to confirm.
  status_.mutedSelf = on;
  changed();
}

void Service::appendChat(const ChatLine& line) {
  chat_.push_back(line);
  if (chat_.size() >= 501) chat_.erase(chat_.begin(), chat_.begin() + 100);
  changed();
}

void Service::sendChat(const std::string& raw) {
  const std::string text = QString::fromStdString(raw).trimmed().toStdString();
  if (text.empty()) return;
  sendJson({{"t", "chat"}, {"text", text}, {"to", 0}});
  appendChat({QDateTime::currentMSecsSinceEpoch(), setup_.name, text, true, false});
}

// Changes to the meeting in progress are sent one by one, by comparing with the old setup. For
// another meeting nothing is stored here: connect() reads the setup from the input itself, and
// only when rejoin is set.
void Service::applySetup(const MeetingSetup& setup, bool rejoin) {
  if (joinWanted_ && meetingKey(setup) == meetingKey(setup_)) {
    const MeetingSetup old = setup_;
    setup_ = setup;
    // Until the plug-in is ready the new setup is only stored.
    if (!ready_) return;
    if (setup.name != old.name) {
      sendJson({{"t", "rename"}, {"name", setup.name}});
      qInfo().noquote() << "Zoom: renamed in the meeting to" << QString::fromStdString(setup.name);
    }
    if (soundMessage(setup) != soundMessage(old)) sendJson(soundMessage(setup));
    if (setup.capture != old.capture) {
      sendJson({{"t", "capture"}, {"mode", setup.capture}});
      if (!status_.permission) {
        // The reason belonged to the old capture mode.
        status_.permissionReason.clear();
        changed();
        refreshInputs();
      }
    }
    if (status_.state == "connected" &&
        (setup.videoSource != old.videoSource || setup.audioSource != old.audioSource)) {
      // Going from "None" to a source or back starts the return anew. Changing one source for
      // another goes to updateReturnSound.
      const bool videoFlip = (setup.videoSource == "None") != (old.videoSource == "None");
      const bool audioFlip = (setup.audioSource == "None") != (old.audioSource == "None");
      if (videoFlip || audioFlip)
        startReturn();
      else
        updateReturnSound();
    }
    return;
  }
  if (rejoin) connect();
}

// Fills in a copy, so the stored status keeps its raw state and error. A missing plug-in outranks
// every state.
Status Service::status() const {
  Status s = status_;
  const ReturnRate rate = returnRate(*feed_);
  s.returnFps = rate.sentFps;
  s.returnNote = rate.note;
  if (!s.installed) {
    s.text = "Zoom Plugin for Brivane is not installed";
  } else if (s.state == "connected") {
    s.text = s.permission ? "Connected" : "Connected \u00B7 " + permissionLine(s, setup_.capture);
  } else if (s.state == "joining") {
    s.text = account().pending ? "Log in to Zoom in your browser and allow Brivane\u2026"
                               : "Connecting\u2026";
  } else if (s.state == "reconnecting") {
    s.text = "Reconnecting\u2026";
  } else if (s.state == "failed") {
    s.text = "Error: " + s.error;
  } else {
    s.text = s.error.empty() ? "Not connected" : s.error;
  }
  return s;
}

// The route holds just the id and the details come from the current list, so someone who has left
// gives a default Participant, as does an unknown input.
Participant Service::participantOf(const std::string& key) const {
  auto route = routes_.find(key);
  if (route != routes_.end() && route->second.participant != 0)
    for (const Participant& p : participants_)
      if (p.id == route->second.participant) return p;
  return Participant{};
}

// ---- the public functions ----

void initService(Engine& engine) {
  if (g_service) return;
  auto* s = new Service(engine);
  s->refreshPluginState();
  // The first refresh runs from the event loop, by which time g_service is set.
  s->refreshTimer_.start();
  g_service = s;
  if (auto* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, s, [] { shutdownService(); });
}

void shutdownService() {
  Service* s = g_service;
  if (!s) return;
  s->joinWanted_ = false;
  // Cleared before the delete, so public functions called while the destructor runs find no
  // service.
  g_service = nullptr;
  delete s;
}

Status status() {
  if (Service* s = service()) return s->status();
  return Status{};
}
// Returns a copy, which stays as it is when the service's list changes.
std::vector<Participant> participants() {
  return service() ? service()->participants_ : std::vector<Participant>{};
}
Participant participantOf(const std::string& key) {
  return service() ? service()->participantOf(key) : Participant{};
}
std::vector<ChatLine> chat() { return service() ? service()->chat_ : std::vector<ChatLine>{}; }
std::vector<std::string> languages() {
  return service() ? service()->languages_ : std::vector<std::string>{};
}
std::uint64_t version() { return service() ? service()->revision_ : 0; }
void connectMeeting() {
  if (Service* s = service()) s->connect();
}
void leaveMeeting() {
  if (Service* s = service()) s->leave();
}
void muteSelf(bool on) {
  if (Service* s = service()) s->muteSelf(on);
}
void sendChat(const std::string& text) {
  if (Service* s = service()) s->sendChat(text);
}
// Only sends the request; no field of the service changes here.
void requestPermission() {
  if (Service* s = service()) s->sendJson({{"t", "permission"}});
}

}  // namespace brv::zoom
