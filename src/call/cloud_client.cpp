/*
 * Keeps this host reachable through the call server: it registers a Call ID, then holds a long
 * poll whose replies bring joins and hang-ups. apply() takes the wanted state and starts at most
 * one step, while each completion records the outcome and calls again() or arms a retry. Network,
 * timer and storage work goes through hooks_. The generation counter separates replies of the
 * current server from those of an earlier one, and registering_, pollHandle_ and retryArmed_ tell
 * whether something is already under way.
 */
#include "call/cloud_client.h"
#include "state/json_reader.h"

#include "call/client_target.h"

namespace brv::call {

namespace {

// Needs status 200 and a boolean true: "ok" given as 1 or as text counts as failure.
bool okReply(int status, const nlohmann::json& body) {
  if (status != 200 || !body.is_object()) return false;
  auto it = body.find("ok");
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

bool hasError(const nlohmann::json& body) { return body.is_object() && body.contains("error"); }

// Accepts an ID sent as a number too: 123456789 becomes the text "123456789".
std::string idText(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

void CloudClient::abortPoll() {
  if (pollHandle_ == 0) return;
  const std::uint64_t handle = pollHandle_;
  // Cleared before the abort, so that a completion run from inside the hook finds no poll under
  // way.
  pollHandle_ = 0;
  if (hooks_.abort) hooks_.abort(handle);
}

void CloudClient::apply(const Wanted& wanted) {
  if (shuttingDown_) return;
  wanted_ = wanted;
  if (wanted.serverUrl != server_) {
    server_ = wanted.serverUrl;
    online_ = false;
    // Raised before the abort below, so that the old server's completions return at their
    // generation check and change nothing.
    ++generation_;
    registering_ = false;
    abortPoll();
    retryArmed_ = false;
    if (hooks_.cancelRetry) hooks_.cancelRetry();
  }
  if (server_.isEmpty()) {
    status_ = QStringLiteral("off");
    return;
  }
  // A registration already sent is not cancelled here; its reply still stores the ID.
  if (!wanted.hostInput) {
    abortPoll();
    if (retryArmed_ && hooks_.cancelRetry) hooks_.cancelRetry();
    retryArmed_ = false;
    online_ = false;
    status_ = QStringLiteral("idle — goes online with the first Video Call input");
    return;
  }
  if (wanted.token.empty()) {
    // Stored once; the settings change comes back here with it.
    if (!tokenRequested_ && hooks_.makeToken && hooks_.storeToken) {
      // Set before storing, since the settings change may lead back into this method and would
      // otherwise ask for a second token.
      tokenRequested_ = true;
      hooks_.storeToken(hooks_.makeToken());
    }
    return;
  }
  // The completion or the retry timer has to clear these before another request may start, so
  // repeated calls with the same settings do no harm.
  if (registering_ || pollHandle_ != 0 || retryArmed_) return;
  if (!wanted.callId.empty() && !reregister_) {
    poll();
    return;
  }
  registerHost();
}

// Only lifts the block in apply(); the next request starts with the next call of that method.
void CloudClient::retryDue() { retryArmed_ = false; }

void CloudClient::shutdown() {
  // Set before the abort, so that the poll's completion stops there instead of starting another
  // round.
  shuttingDown_ = true;
  abortPoll();
  if (retryArmed_ && hooks_.cancelRetry) hooks_.cancelRetry();
  retryArmed_ = false;
}

void CloudClient::registerHost() {
  // Set before the post, because the completion may run inside it and must be the last to write
  // the flag.
  registering_ = true;
  status_ = QStringLiteral("registering…");
  nlohmann::json body = {{"token", wanted_.token}, {"name", wanted_.hostName}};
  // Asks for the old ID back after a refusal; the server may still assign another, which is
  // handled below.
  if (reregister_) body["id"] = wanted_.callId;
  const std::uint64_t generation = generation_;
  hooks_.post(QStringLiteral("/api/host/register"), body, 15000,
              [this, generation](int status, const nlohmann::json& reply, const QString& error) {
                // A stale reply leaves before clearing registering_, which may by now belong to a
                // registration with the new server.
                if (shuttingDown_ || generation != generation_) return;
                registering_ = false;
                if (!okReply(status, reply) || !reply.contains("id")) {
                  failed(status, error);
                  return;
                }
                const std::string newId = idText(reply["id"]);
                if (reregister_ && newId != wanted_.callId && hooks_.warn)
                  hooks_.warn(QStringLiteral("Brivane Call: Call ID %1 is taken, the new one is %2")
                                  .arg(QString::fromStdString(wanted_.callId),
                                       QString::fromStdString(newId)));
                reregister_ = false;
                // The new ID is taken over before it is stored, so a call coming back from the
                // hook already sees it.
                if (newId != wanted_.callId) {
                  wanted_.callId = newId;
                  if (hooks_.storeCallId) hooks_.storeCallId(newId);
                }
                again();
              });
}

void CloudClient::poll() {
  if (!online_) status_ = QStringLiteral("connecting…");
  const nlohmann::json body = {{"id", wanted_.callId},
                               {"token", wanted_.token},
                               {"name", wanted_.hostName},
                               {"version", wanted_.version}};
  const std::uint64_t generation = generation_;
  // A completion may arrive before post() returns (a refused connection).
  std::uint64_t* slot = &pollHandle_;
  // This placeholder marks the poll as under way until the real handle is known; a plain 0 would
  // let apply() start a second poll from inside post().
  pollHandle_ = ~0ull;
  const std::uint64_t handle = hooks_.post(
      QStringLiteral("/api/host/poll"), body, 40000,
      [this, generation](int status, const nlohmann::json& reply, const QString& error) {
        // This check precedes the reset, so that an old poll's completion does not erase the
        // handle of a newer one.
        if (generation != generation_) return;
        pollHandle_ = 0;
        if (shuttingDown_) return;
        // Only a refusal with a JSON "error" leads to a new registration. A bare 404, such as a
        // proxy may send, is an ordinary failure and is retried with the same ID.
        if ((status == 403 || status == 404) && hasError(reply)) {
          if (hooks_.warn)
            hooks_.warn(QStringLiteral("Brivane Call: the call server refused Call ID %1 - %2 - "
                                       "registering it again")
                            .arg(QString::fromStdString(wanted_.callId), error));
          reregister_ = true;
          again();
          return;
        }
        if (!okReply(status, reply)) {
          failed(status, error);
          return;
        }
        if (!online_ && hooks_.info)
          hooks_.info(QStringLiteral("Brivane Call: online with Call ID %1 at %2")
                          .arg(QString::fromStdString(wanted_.callId), server_));
        online_ = true;
        status_ = QStringLiteral("online");
        // Read before the messages, so that a join in this same reply already gets these servers.
        // A reply without "ice" keeps the earlier list.
        if (auto ice = reply.find("ice"); ice != reply.end() && ice->is_array())
          ice_ = iceServersOfPoll(*ice);
        if (auto list = reply.find("messages"); list != reply.end() && list->is_array())
          for (const auto& m : *list) message(m);
        again();
      });
  // If the completion has already run, the placeholder is gone. Storing the finished handle then
  // would make apply() wait for a poll that no longer exists.
  if (*slot == ~0ull) pollHandle_ = handle;
}

void CloudClient::message(const nlohmann::json& m) {
  if (!m.is_object()) return;
  auto field = [&](const char* name) {
    auto it = m.find(name);
    return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const std::string type = field("type");
  if (type == "hangup") {
    if (hooks_.hangup) hooks_.hangup(m);
    return;
  }
  if (type != "join" || !hooks_.join) return;
  const std::string rid = field("rid");
  CallNet net{ice_, 0};
  // The answer may come much later, so the callback holds copies and no pointer to this object. It
  // goes out under the ID and token the join arrived with, even if they have changed since.
  const std::string id = wanted_.callId, token = wanted_.token;
  auto post = hooks_.post;
  hooks_.join(m, QStringLiteral("relay:") + QString::fromStdString(field("peer")), net,
              [post, id, token, rid](int status, const QByteArray& bytes) {
                nlohmann::json answer = brv::readJson(std::string_view(bytes.begin(), bytes.end()));
                // The body travels as JSON inside the request, so bytes that do not parse are
                // replaced by an error object and the guest still gets an answer.
                if (answer.is_discarded()) answer = {{"ok", false}, {"error", "Brivane error"}};
                post(QStringLiteral("/api/host/reply"),
                     {{"id", id}, {"token", token}, {"rid", rid}, {"status", status},
                      {"body", answer}},
                     15000, [](int, const nlohmann::json&, const QString&) {});
              });
}

void CloudClient::failed(int status, const QString& error) {
  online_ = false;
  // A status of -1 takes the client offline but leaves the status text alone and arms no retry.
  if (status == -1 || shuttingDown_) return;
  const QString reason = !error.isEmpty() ? error : QStringLiteral("HTTP %1").arg(status);
  const QString next = QStringLiteral("offline: ") + reason + QStringLiteral(" — retrying");
  // One line per failure that is new, not one every 3 s while it lasts.
  if (next != status_ && hooks_.warn)
    hooks_.warn(QStringLiteral("Brivane Call: the call server failed - ") + reason);
  status_ = next;
  // Blocks apply() until retryDue() clears it, so settings changes in the meantime do not shorten
  // the 3 s wait.
  retryArmed_ = true;
  if (hooks_.armRetry) hooks_.armRetry(3000);
}

}  // namespace brv::call
