// The HTTP side of the control API: one cpp-httplib server on every IPv4
// interface that answers the function API, the documents of the web
// controller pages, the LAN stream files, the static web pages and the
// routes that features register, behind the LAN-only rule, the Host and
// Origin tests and the Basic login.
//
// `handle` runs on the library's worker threads. The XML state document, its
// text queries (on the query pool) and tally are read from the published
// state snapshot there; functions and the other documents are handed to the
// GUI thread (runOnGui). start, stop and setSettings run on the GUI thread.
#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/http/http_limits.h"
#include "net/http/login_throttle.h"
#include "net/read_snapshot.h"
#include "state/app_settings.h"
#include "state/function_call.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace brv::net {

namespace http {
struct RequestSource;
}  // namespace http

class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // (Re)starts the server on the settings' port (1-65535) of every IPv4
  // interface; false with "Unable to listen on port <port>" when it cannot
  // bind. Requests are answered once the route table is frozen.
  bool start(const WebSettings& settings, const QString& webRoot, const QString& liveLanDir,
             QString* error);
  // Stops serving; waiting requests give up within one wait slice.
  void stop();
  // The settings the next request is judged by; the port is not re-bound.
  void setSettings(const WebSettings& settings);

  // The port bound by the last successful start; 0 while stopped.
  int port() const { return port_.load(); }
  bool isRunning() const { return port() != 0; }

  // Answers one request (any worker thread).
  void handle(const httplib::Request& request, httplib::Response& response);
  // The answer to an exception that left `handle`: 500 with its message.
  static void answerException(httplib::Response& response, std::exception_ptr error);

  // Tests: a shorter wait for the GUI thread, and the login throttle (its
  // clock can be replaced).
  void setGuiTimeoutMs(int ms) { guiTimeoutMs_ = ms; }
  // For tests: the time a request's header section has; from the next start.
  void setHeadTimeoutMs(int ms) { headTimeoutMs_ = ms; }
  // For tests: how long a kept-alive connection waits for its next request;
  // from the next start.
  void setKeepAliveTimeoutSec(int seconds) { keepAliveTimeoutSec_ = seconds; }
  http::LoginThrottle& loginThrottle() { return throttle_; }
  // The stop flag that waiting requests watch.
  const std::atomic<bool>& stopping() const { return stopping_; }

  // The width a snapshot request asks for: its source and "w" parameter
  // under the telestrator quality.
  static int snapshotWidth(const std::string& source, const std::string* w,
                           const std::string& telestratorQuality);

 private:
  // While a checkpoint of the operator's work waits for the writer and the
  // operator acted since (checkpointBehind), this request's worker waits
  // for it, up to the checkpoints' wait bound, before it changes anything.
  // The body of a 503 for a job the GUI thread did not take up in time:
  // `words`, or "Busy" while the server stops.
  std::string busyWords(const char* words) const;
  std::string busyJson(const char* words) const;
  // Waits while a remote caller's change waits for the checkpoints' writer,
  // until `until` at most: Go once it need not (or the server stops),
  // NotTaken when the GUI thread did not take a look up within `guiMs`
  // nor by `until`, Past when the change still waited at `until`.
  enum class CheckpointWait { Go, NotTaken, Past };
  CheckpointWait awaitCheckpoints(int guiMs, std::chrono::steady_clock::time_point until);
  void serveApi(const FunctionCall& params, const std::string& peer, httplib::Response& response);
  // The state snapshot for a read: the published one, or one the GUI thread
  // publishes now; null when the GUI thread did not answer in time.
  std::shared_ptr<const ReadSnapshot> snapshotForRead();
  void serveFile(const std::string& path, httplib::Response& response);
  void serveHls(const std::string& name, httplib::Response& response);
  void serveRoute(const std::string& key, const std::string& path, const httplib::Request& request,
                  httplib::Response& response);
  void serveSnapshot(const httplib::Request& request, const WebSettings& settings,
                     httplib::Response& response);
  bool hostAllowed(const httplib::Request& request);
  bool loginPasses(const httplib::Request& request, const http::RequestSource& source,
                   const WebSettings& settings, const std::string& peer,
                   const std::string& segment, httplib::Response& response);
  template <typename Job>
  void replyDocument(httplib::Response& response, Job job, const char* contentType);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;  // guards settings_ and the address cache
  WebSettings settings_;
  QString webRoot_;
  QString liveLanDir_;
  std::atomic<int> port_{0};
  std::atomic<int> guiTimeoutMs_;
  int headTimeoutMs_ = http::kHeadTimeoutMs;
  int keepAliveTimeoutSec_ = http::kKeepAliveTimeoutSec;
  http::LoginThrottle throttle_;
  std::string hostName_;
  std::vector<std::string> localAddresses_;
  std::chrono::steady_clock::time_point addressesRead_;
};

}  // namespace brv::net
