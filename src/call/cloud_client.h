// The host's side of the call server: register once for a Call ID, then keep
// one long poll open that brings relayed joins and hang-ups, answer each
// relayed join, and retry 3 s after a failure. The network, the settings
// store and the timer are reached through hooks, so the state machine runs
// the same against the real service and a test's fakes. GUI thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "call/peer_link.h"

namespace brv::call {

class CloudClient {
 public:
  // The answer of one request: the HTTP status (-1 when it was cancelled),
  // the body as JSON (null when it is not JSON) and an error text (empty on
  // success, else the body's "error" or the network's text).
  using Done = std::function<void(int status, const nlohmann::json& body, const QString& error)>;

  struct Hooks {
    // Sends one POST to the call server; returns a handle for `abort`.
    std::function<std::uint64_t(const QString& path, const nlohmann::json& body, int timeoutMs,
                                Done done)> post;
    // Ends a request; its completion reports status -1.
    std::function<void(std::uint64_t handle)> abort;
    std::function<void(int ms)> armRetry;
    std::function<void()> cancelRetry;
    std::function<void(const std::string&)> storeToken;
    std::function<void(const std::string&)> storeCallId;
    // A relayed join: answer through `reply(status, body)` once.
    std::function<void(const nlohmann::json& message, const QString& peer, CallNet net,
                       std::function<void(int, const QByteArray&)> reply)> join;
    std::function<void(const nlohmann::json& message)> hangup;
    std::function<std::string()> makeToken;
    std::function<void(const QString&)> info;
    std::function<void(const QString&)> warn;
  };

  // What the client is to do, read from the settings and the production.
  struct Wanted {
    QString serverUrl;  // empty: the cloud is off
    std::string callId;
    std::string token;
    bool hostInput = false;
    std::string hostName;
    std::string version;
  };

  explicit CloudClient(Hooks hooks) : hooks_(std::move(hooks)) {}

  // Brings the client into the state `wanted` calls for; the one entry point
  // (settings and production changes, the retry, every completion).
  void apply(const Wanted& wanted);
  // The retry timer fired; the next apply() tries again.
  void retryDue();
  // Ends everything; completions after it change nothing.
  void shutdown();

  const QString& status() const { return status_; }
  bool online() const { return online_; }
  const std::vector<IceServer>& iceServers() const { return ice_; }
  bool polling() const { return pollHandle_ != 0; }
  bool registering() const { return registering_; }
  bool retryArmed() const { return retryArmed_; }

 private:
  void registerHost();
  void poll();
  void message(const nlohmann::json& m);
  void failed(int status, const QString& error);
  void again() { apply(wanted_); }
  void abortPoll();

  Hooks hooks_;
  Wanted wanted_;
  QString status_ = QStringLiteral("off");
  QString server_;
  bool online_ = false;
  bool registering_ = false;
  bool reregister_ = false;
  bool retryArmed_ = false;
  bool shuttingDown_ = false;
  bool tokenRequested_ = false;
  std::uint64_t pollHandle_ = 0;
  std::uint64_t generation_ = 0;  // bumped by every server change
  std::vector<IceServer> ice_;
};

}  // namespace brv::call
