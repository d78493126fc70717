// Calls this host places to another Brivane: by Call ID through the call
// server, or straight to its address, where the callee's certificate is
// checked by its public key.
#include <QDebug>
#include <QHostInfo>
#include <QTimer>
#include <nlohmann/json.hpp>
#include <optional>
#include "state/json_reader.h"

#include "app/remote_address.h"
#include "app/store.h"
#include "call/call_service.h"
#include "call/client_target.h"
#include "call/guest_source.h"
#include "call/offer_check.h"
#include "call/session.h"
#include "state/input_origin.h"
#include "state/input_state.h"

namespace brv::call {

namespace {

bool isClient(const InputState& input) {
  return input.type == "VideoCall" && input.source.call &&
         input.source.call->tab == "Connect to Call";
}

// postJson leaves the error empty for an HTTP refusal that brings no text, so a bare 503 reads
// "HTTP 503" here.
QString errorOr(const QString& error, int status) {
  return !error.isEmpty() ? error : QStringLiteral("HTTP %1").arg(status);
}

// Types are tested before the values are read, because the JSON library throws on a mismatch and
// the reply may be null. With a member name, that member must also be a string, so the caller can
// read it without a further test.
bool okWith(int status, const nlohmann::json& reply, const char* member) {
  if (status != 200 || !reply.is_object()) return false;
  auto ok = reply.find("ok");
  if (ok == reply.end() || !ok->is_boolean() || !ok->get<bool>()) return false;
  return !member || (reply.contains(member) && reply[member].is_string());
}

// A remote caller's input dials only what the remote callers' address rule
// lets it open: no address of this machine but those the operator lists,
// never a port of the application's own servers. Empty when it may dial.
std::string remoteTargetRefusal(const InputState& input) {
  const CallSource& call = *input.source.call;
  // A Call ID is dialled through the call server and names no address to judge, so the rule covers
  // direct targets of remote origin.
  if (!inputOrigin(input.source).remote() || isCallId(call.connectId)) return {};
  const DirectTarget target = parseDirectTarget(call);
  if (remoteAddressRefusal(target.url.toString()).isEmpty()) return {};
  // The address without the password a target may carry.
  return "Unable to open " + target.address.toStdString() + kRemoteAddressRule;
}

}  // namespace

// The wait before the next attempt, from the failures counted in attempts_: none gives 1 s, one 2
// s, two 4 s, three or more 5 s.
std::int64_t CallService::retryDelayUs(const std::string& key) const {
  const auto it = attempts_.find(key);
  const int failed = it == attempts_.end() ? 0 : it->second;
  const int seconds = failed == 0 ? 1 : failed == 1 ? 2 : failed == 2 ? 4 : 5;
  return seconds * 1000000ll;
}

void CallService::scheduleAttempt(const std::string& key, std::int64_t delayUs) {
  nextAttemptUs_[key] = nowUs() + delayUs;
  armDial();
}

// One timer serves all waiting inputs: it is set to the soonest future time among those neither in
// a call nor hung up. Times already past are left out, so they cannot make the timer fire over and
// over. With 1500 us to go, (1500 + 999) / 1000 gives 2 ms; 1 ms would wake before the attempt is
// due.
void CallService::armDial() {
  if (shuttingDown_) return;
  const std::int64_t now = nowUs();
  std::int64_t soonest = 0;
  for (const auto& [key, at] : nextAttemptUs_)
    if (at > now && !calls_.count(key) && !hungUp_.count(key) && (soonest == 0 || at < soonest))
      soonest = at;
  if (soonest == 0) return dialTimer_.stop();
  // Whole milliseconds, rounded up: the pass finds the attempt due.
  dialTimer_.start(static_cast<int>((soonest - now + 999) / 1000));
}

// Arms the timer after the pass, so that it covers the inputs the pass found not yet due and the
// retry times set meanwhile.
void CallService::startClients() {
  if (shuttingDown_) return;
  startClientsDue();
  armDial();
}

// Walks the inputs and dials those that are due. Target problems are tested before the hung-up and
// waiting states, so the status of an input that is not being dialled still shows a bad target.
void CallService::startClientsDue() {
  const std::int64_t now = nowUs();
  const QString server = callServerUrl();
  for (const InputState& input : std::as_const(Store::get().production.inputs)) {
    if (!isClient(input)) continue;
    const std::string& key = input.key;
    if (calls_.count(key)) continue;
    const CallSource& call = *input.source.call;
    if (const std::string problem = targetProblem(call, server); !problem.empty()) {
      inputStatus_[key] = problem;
      continue;
    }
    if (const std::string refused = remoteTargetRefusal(input); !refused.empty()) {
      inputStatus_[key] = refused;
      continue;
    }
    // starting_ holds the keys whose lookup is under way; without it a second pass would send a
    // second lookup for the same input.
    if (hungUp_.count(key) || starting_.count(key)) continue;
    // An input without an entry has no wait and is dialled in this pass.
    if (const auto at = nextAttemptUs_.find(key); at != nextAttemptUs_.end() && now < at->second)
      continue;
    // A direct call needs nothing from the call server, so it starts at once with an empty
    // CallNet.
    if (!isCallId(call.connectId)) {
      startClient(input, CallNet{});
      continue;
    }
    starting_.insert(key);
    inputStatus_[key] = "Looking for Brivane " + call.connectId + "…";
    // Kept to compare with the input's target when the reply comes, up to 15 s later.
    const std::string target = clientTarget(input);
    postJson(QUrl(server + "/api/ice"), {{"id", call.connectId}}, 15000,
             [this, key, target](int status, const nlohmann::json& reply, const QString& error) {
               // Cleared before any return below; a key left here would keep the input from being
               // dialled again.
               starting_.erase(key);
               if (shuttingDown_ || calls_.count(key)) return;
               // Found again by key, because the input may have been removed or edited during the
               // lookup. A changed target drops this reply, so its servers are not used for
               // another callee.
               const InputState* input = std::as_const(Store::get()).input(key);
               if (!input || !isClient(*input) || clientTarget(*input) != target) return;
               if (okWith(status, reply, nullptr)) {
                 startClient(*input, CallNet{iceServersOfLookup(reply), 0});
                 return;
               }
               inputStatus_[key] = errorOr(error, status).toStdString() + " — retrying";
               // A failed lookup does not raise attempts_, so its wait follows the calls that
               // failed before it.
               scheduleAttempt(key, retryDelayUs(key));
             });
  }
}

// Registers the call, creates its session and opens the offer on the job queue. The call goes on
// in sendOffer, reached from the gathering event or the timer below.
void CallService::startClient(const InputState& input, CallNet net) {
  const std::string key = input.key;
  const CallSource& call = *input.source.call;
  CallEntry& entry = calls_[key] = CallEntry{};
  entry.startedUs = nowUs();
  // Later callbacks find the call by this number and not by the input's key, so a late event of an
  // ended call cannot act on the next call of the same input.
  const std::uint64_t serial = entry.serial = nextSerial_++;
  entry.client = true;
  entry.direct = !isCallId(call.connectId);
  entry.target = clientTarget(input);
  const QString label =
      entry.direct ? parseDirectTarget(call).address : QString::fromStdString(call.connectId);
  entry.name = "Brivane " + label.toStdString();
  // Null stands for the callee's settings, which are not known before its reply;
  // applyRemoteSettings builds the config again then.
  entry.config = clientConfig(input, nullptr);
  entry.bus = audioBus(entry.config.audioSource);
  // The callbacks and the job can outlive the service, so they hold this guard instead of a bare
  // pointer and hand their work over through postToService.
  const QPointer<CallService> guard(this);
  Session::Events events;
  events.onGathered = [guard, serial] {
    postToService(guard, [serial](CallService* s) { s->sendOffer(serial); });
  };
  events.onState = [guard, serial](int state) {
    postToService(guard, [serial, state](CallService* s) { s->onSessionState(serial, state); });
  };
  events.onControl = [guard, serial](const std::string& text) {
    postToService(guard, [serial, text](CallService* s) { s->onSessionControl(serial, text); });
  };
  entry.session = Session::create(key, serial, entry.config, events, std::move(net));
  delivery::setActive(key, serial, false);
  inputStatus_[key] = "Calling " + label.toStdString() + "…";
  qInfo().noquote() << "Brivane Call: calling Brivane" << label
                    << (entry.direct ? "directly from" : "from")
                    << QString::fromStdString(input.title);
  // An exception must not leave the job; it becomes callFailed, which ends the call and plans the
  // retry.
  jobs_.post([guard, session = entry.session, serial] {
    try {
      session->openOffer();
    } catch (const std::exception& e) {
      const std::string text = e.what();
      postToService(guard, [serial, text](CallService* s) { s->callFailed(serial, text); });
    }
  });
  // Gathering may take long or never report its end, so after 3 s the offer goes out as it stands.
  // Whichever trigger comes first sends it, and offerSent turns the other into a no-op.
  QTimer::singleShot(3000, this, [this, serial] { sendOffer(serial); });
}

// May run several times for one call: from the gathering event, from the 3 s timer and from its
// own 200 ms polling while the session has no description yet. It must stay harmless once the
// offer is sent or the call is gone.
void CallService::sendOffer(std::uint64_t serial) {
  std::string key;
  CallEntry* entry = entryOf(serial, &key);
  if (!entry || !entry->client || entry->offerSent || !entry->session) return;
  const std::string offer = entry->session->answerSdp();
  if (offer.empty()) {
    QTimer::singleShot(200, Qt::PreciseTimer, this, [this, serial] { sendOffer(serial); });
    return;
  }
  const InputState* input = std::as_const(Store::get()).input(key);
  if (!input || !input->source.call) return;
  const CallSource& call = *input->source.call;
  // Set before the request goes out, so that a second trigger during the wait does not post the
  // offer again.
  entry->offerSent = true;
  const std::string name = !call.name.empty()
                               ? call.name
                               : "Brivane " + QHostInfo::localHostName().toStdString();
  // Runs when the reply arrives, perhaps long after this function returned. It captures the serial
  // and looks the entry up again, since the call may have been hung up; a reply for an ended call
  // is dropped.
  auto done = [this, serial](int status, const nlohmann::json& reply, const QString& error) {
    std::string key;
    CallEntry* entry = entryOf(serial, &key);
    if (!entry) return;
    if (!okWith(status, reply, "sdp")) {
      callFailed(serial, errorOr(error, status).toStdString());
      return;
    }
    if (auto host = reply.find("host"); host != reply.end() && host->is_string())
      entry->name = "Brivane " + host->get<std::string>();
    if (auto settings = reply.find("settings"); settings != reply.end() && settings->is_object())
      if (auto video = settings->find("video"); video != settings->end()) {
        // Kept as text so that applyRemoteSettings can combine it with the input's own settings
        // whenever it is called.
        entry->remoteSettings = video->dump();
        applyRemoteSettings(key, *entry);
      }
    inputStatus_[key] = "Connecting…";
    std::string answer = reply["sdp"].get<std::string>();
    const InputState* answered = std::as_const(Store::get()).input(key);
    if (entry->direct && qEnvironmentVariableIsSet("BRV_CALL_TEST_DIALLED_ONLY"))
      if (answered && answered->source.call)
        answer = dialledOnly(answer, parseDirectTarget(*answered->source.call).url);
    // The media of a remote caller's call goes only where the address rule
    // lets it: a candidate the answer names is judged like the target.
    if (answered && inputOrigin(answered->source).remote()) {
      // Read once, so all candidates of one answer are judged by the same rule.
      const RemoteAddressRule rule = currentRemoteAddressRule();
      // True drops the candidate. A port that is not a number, such as "abc", leaves read false,
      // so a candidate that cannot be judged is dropped as well. The udp scheme is there to form a
      // URL the rule can judge.
      answer = withoutCandidates(answer, [&rule](const std::string& host, const std::string& port) {
        bool read = false;
        QUrl at;
        at.setScheme(QStringLiteral("udp"));
        at.setHost(QString::fromStdString(host));
        at.setPort(QString::fromStdString(port).toInt(&read));
        return !read || !at.isValid() || !remoteAddressRefusal(at.toString(), rule).isEmpty();
      });
    }
    const QPointer<CallService> guard(this);
    // The answer is applied on the job queue, like the offer, and a failure there takes the same
    // way to callFailed.
    jobs_.post([guard, session = entry->session, serial, answer] {
      try {
        session->acceptAnswer(answer);
      } catch (const std::exception& e) {
        const std::string text = e.what();
        postToService(guard, [serial, text](CallService* s) { s->callFailed(serial, text); });
      }
    });
  };
  if (entry->direct) {
    const DirectTarget t = parseDirectTarget(call);
    // Locals are enough for the pin and the rule: postJson copies the pin and is done with the
    // rule before it returns.
    const PeerPin pin{t.pin, t.address};
    // A remote caller's call goes to an address the rule approves as it is
    // made, not to whatever the name answers later.
    const std::optional<RemoteAddressRule> rule = inputOrigin(input->source).remote()
                                                      ? std::optional(currentRemoteAddressRule())
                                                      : std::nullopt;
    postJson(t.url, {{"name", name}, {"password", t.password}, {"sdp", offer}}, 35000, done, &pin,
             rule ? &*rule : nullptr);
  } else {
    postJson(QUrl(callServerUrl() + "/api/join"),
             {{"id", call.connectId}, {"name", name}, {"password", call.connectPassword},
              {"sdp", offer}},
             35000, done);
  }
}

// Ends the call and plans the next attempt. A call that had connected is tried again after 1 s
// without raising the count. One that never connected raises it first, so a count of 0 becomes 1
// and waits 2 s, then 4 s, then 5 s.
void CallService::callFailed(std::uint64_t serial, const std::string& error) {
  std::string key;
  CallEntry* entry = entryOf(serial, &key);
  if (!entry) return;
  qWarning().noquote() << "Brivane Call: connection to the other Brivane failed -"
                       << QString::fromStdString(error);
  // Read before the hangup, after which the entry is not touched again.
  const bool never = !entry->wasConnected;
  hangup(key, Notify::None, false, true);
  if (never) ++attempts_[key];
  scheduleAttempt(key, never ? retryDelayUs(key) : 1000000);
  // Written after the hangup, so the reason for the failure is what remains as the input's status.
  inputStatus_[key] = error + " — retrying";
}

void CallService::applyRemoteSettings(const std::string& key, CallEntry& entry) {
  const InputState* input = std::as_const(Store::get()).input(key);
  if (!input) return;
  const CallConfig config =
      clientConfig(*input, brv::readJson(entry.remoteSettings));
  // An equal config ends here, so the running session is not set up again for nothing.
  if (config == entry.config) return;
  entry.config = config;
  if (entry.session) entry.session->setConfig(config);
}

}  // namespace brv::call
