// The one object that runs the program's video calls: the call web server
// guests reach, one session per Video Call input in a call, the chat of all
// calls and the bookkeeping of dropped calls. It lives on the GUI thread;
// sessions and the worker reach it through queued calls that check a
// guarded pointer. Other parts of the program use the free functions of
// call/call_api.h.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "call/call_api.h"
#include "call/call_config.h"
#include "call/cloud_client.h"
#include "call/https_server.h"
#include "call/job_queue.h"
#include "call/peer_link.h"
#include "engine/view_kind.h"
#include "net/http/shared_guess_limit.h"

class QNetworkReply;

namespace brv {
class BoundedNetworkAccess;
class Engine;
struct AudioTap;
struct InputState;
struct RemoteAddressRule;
}  // namespace brv

namespace brv::call {

class ReturnFeed;
class Session;

// The SPKI SHA-256 a direct call expects of the callee, and where a first
// sighting is remembered per address.
struct PeerPin {
  QByteArray expected;  // 32 bytes; empty: trust on first use
  QString address;
};

// A deferred answer to an HTTP request; only the first answer goes out.
struct Reply {
  std::function<void(int status, const QByteArray& body)> send;
  bool done = false;
  void answer(int status, const QByteArray& body) {
    if (done) return;
    done = true;
    if (send) send(status, body);
  }
};

// What a hang-up tells the peer.
enum class Notify { None, Bye, Away };

struct CallEntry {
  std::shared_ptr<Session> session;
  std::uint64_t serial = 0;
  std::string name;
  CallConfig config;
  char bus = 'M';
  std::shared_ptr<Reply> reply;
  bool client = false;
  QList<QString> hostAddresses;
  int hostPort = 0;
  bool hostIsName = false;
  std::int64_t startedUs = 0;
  bool connected = false;
  bool wasConnected = false;
  std::int64_t lostSinceUs = 0;
  std::uint64_t mediaSeen = 0;
  std::int64_t mediaChangedUs = 0;
  // A call this host placed to another Brivane.
  bool direct = false;
  std::string target;
  bool offerSent = false;
  std::string remoteSettings;  // the called host's "video" request, as JSON
  std::shared_ptr<AudioTap> tap;  // the return sound while connected
  // The return view this call keeps drawn (a multiview or an input view is
  // drawn only while someone shows it).
  std::optional<ViewKind> viewHeld;
};

struct LostCall {
  std::int64_t deadlineUs = 0;
  std::string name;
};

// {"error":text,"ok":false}, the body of every refusal of a call route.
QByteArray errorJson(const std::string& text);
// A member of a JSON object as text: strings as they are, numbers as their
// integer value, anything else empty.
std::string jsonField(const nlohmann::json& object, const char* name);
// Passwords compared without an early exit, so that the time taken does not
// tell how much of a guess was right.
bool samePassword(const std::string& a, const std::string& b);
// The answer with a server-reflexive candidate for every address the guest
// reached this host by, at the port of its Host header.
std::string withHostCandidates(const std::string& answer, const QList<QString>& addresses,
                               int port);

class CallService : public QObject {
 public:
  struct Options {
    bool startServer = true;  // tests drive the routes without a server
    bool cloud = true;        // the call-server client (needs startServer)
  };

  CallService(Engine& engine, Options options, QObject* parent = nullptr);
  ~CallService() override;

  // The running service, or null before the module started it.
  static CallService* instance();
  static void setInstance(CallService* service);

  // ---- the call API -------------------------------------------------------
  QString url() const { return url_; }
  QString status() const { return status_; }
  // The base64 SHA-256 of the server's public key, while it runs.
  QString keyPin() const { return url_.isEmpty() ? QString() : keyPin_; }
  QString urlFor(const QString& password) const;
  const std::vector<ChatLine>& chat() const { return chat_; }
  std::uint64_t chatVersion() const { return chatVersion_; }
  void sendChat(const QString& text, const QString& from);
  void clearChat();
  void hangupCall(const std::string& key);
  std::vector<CallInfo> callInfos() const;
  std::string clientStatus(const std::string& key) const;
  // "Brivane Call: <name> — <statistics>" of every connected call, as the
  // log has them every 30 s.
  QStringList statisticsLines() const;

  // ---- routes --------------------------------------------------------------
  void joinRoute(const HttpRequest& request, std::shared_ptr<HttpReply> reply);
  void hangupRoute(const HttpRequest& request, std::shared_ptr<HttpReply> reply);
  std::uint64_t joinGuest(const nlohmann::json& body, const QString& peer,
                          std::shared_ptr<Reply> reply, CallNet net);
  const InputState* findHostInput(const std::string& password) const;
  void answerGuest(std::uint64_t serial);
  void guestLeft(const nlohmann::json& body);

  // ---- calls ---------------------------------------------------------------
  void hangup(const std::string& key, Notify notify, bool quiet, bool mayReturn);
  void setConnected(const std::string& key, bool connected, const std::string& name, bool quiet);
  void forgetLost(const std::string& key, bool quiet);
  void onSessionState(std::uint64_t serial, int state);
  void onSessionControl(std::uint64_t serial, const std::string& text);
  void addChatLine(const QString& from, const QString& text, bool system);
  void broadcastChat(const std::string& from, const std::string& text, std::uint64_t exceptSerial);
  void storeChanged();
  void applySettings(bool force);
  void tick();
  // Dials a client input again, or asks a host input's guest to reconnect;
  // false when the input has neither a call to dial nor a guest to ask.
  bool reconnectRequest(const std::string& key);
  // What the return feed captures for the connected calls.
  void updateReturnTargets();
  const std::shared_ptr<ReturnFeed>& returnFeed() const { return returnFeed_; }

  // ---- calls to other Brivanes --------------------------------------------
  void startClients();
  void startClient(const InputState& input, CallNet net);
  void sendOffer(std::uint64_t serial);
  void callFailed(std::uint64_t serial, const std::string& error);
  void applyRemoteSettings(const std::string& key, CallEntry& entry);
  // 1 s before the first failure, then 2, 4 and 5 s.
  std::int64_t retryDelayUs(const std::string& key) const;
  // The next attempt of `key` after `delayUs`; the dial timer wakes the
  // outgoing-call pass then, not the next supervision tick after it.
  void scheduleAttempt(const std::string& key, std::int64_t delayUs);
  // Arms the dial timer for the soonest attempt still to come.
  void armDial();
  void shutdown();

  // ---- the call server -----------------------------------------------------
  // The call-server address, no trailing "/"; empty while the cloud is off.
  QString callServerUrl() const;
  void applyCloud();
  // Null while the service runs without the call server.
  const CloudClient* cloud() const { return cloud_.get(); }
  // POST of a JSON body. With `pin` the callee's certificate is checked by
  // its public key instead of the usual verification. With `rule` (a call
  // made for a remote caller) the request goes only to an address the rule
  // approves now, and a refusal is `done`'s error. Returns a handle for
  // abortRequest; `done` runs on the GUI thread.
  std::uint64_t postJson(const QUrl& url, const nlohmann::json& body, int timeoutMs,
                         CloudClient::Done done, const PeerPin* pin = nullptr,
                         const RemoteAddressRule* rule = nullptr);
  void abortRequest(std::uint64_t handle);
  // Where first-seen callee keys are kept ("" : not kept).
  QString knownPeersPath;

  // Runs `work` on the GUI thread, unless the service is gone or stopping.
  static void postToService(const QPointer<CallService>& guard,
                            std::function<void(CallService*)> work);

  // ---- for the checks ------------------------------------------------------
  const std::map<std::string, CallEntry>& calls() const { return calls_; }
  const std::map<std::string, LostCall>& lost() const { return lost_; }
  HttpsServer& server() { return server_; }
  // The wait the dial timer is armed for, in ms; -1 when it is not armed.
  int dialWaitMs() const { return dialTimer_.isActive() ? dialTimer_.interval() : -1; }
  bool shuttingDown() const { return shuttingDown_; }
  // The monotonic clock in microseconds; tests replace it.
  std::function<std::int64_t()> nowUs;

 private:
  // The outgoing-call pass without re-arming the dial timer.
  void startClientsDue();
  CallEntry* entryOf(std::uint64_t serial, std::string* key = nullptr);
  void connectionEstablished(const std::string& key, CallEntry& entry);
  void makeCloudClient();
  void refuse(Reply& reply, int status, const std::string& text);
  void fire(const std::string& key, const char* trigger);
  // The mix-minus of the entry's bus for the peer, replacing any before.
  void openTap(const std::string& key, CallEntry& entry);
  void closeTap(CallEntry& entry);
  void holdView(CallEntry& entry, const std::optional<ViewKind>& view);

  Engine& engine_;
  QString url_;
  QString status_ = "stopped";
  QString keyPin_;
  int port_ = 0;
  std::map<std::string, std::string> inputStatus_;
  std::vector<ChatLine> chat_;
  std::uint64_t chatVersion_ = 0;
  HttpsServer server_;
  std::map<std::string, LostCall> lost_;
  int ticks_ = 0;
  QTimer tickTimer_;
  QTimer dialTimer_;
  JobQueue jobs_;
  std::map<std::string, CallEntry> calls_;
  std::map<QString, std::deque<std::int64_t>> failedJoins_;
  // Wrong passwords of all guests together: once they pile up, a guesser
  // with many addresses takes turns with every guest that has not joined
  // before; a guest who joined does not wait.
  net::http::SharedGuessLimit guesses_{{.allowed = 24}};
  std::uint64_t nextSerial_ = 1;
  std::set<std::string> starting_, hungUp_;
  std::map<std::string, std::int64_t> nextAttemptUs_;
  std::map<std::string, int> attempts_;
  bool shuttingDown_ = false;
  BoundedNetworkAccess* net_ = nullptr;
  std::map<std::uint64_t, QPointer<QNetworkReply>> requests_;
  std::uint64_t nextRequest_ = 1;
  std::unique_ptr<CloudClient> cloud_;
  QTimer cloudTimer_;
  std::shared_ptr<ReturnFeed> returnFeed_;
};

}  // namespace brv::call
