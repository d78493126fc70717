#include "net/http/http_server.h"

#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QNetworkInterface>
#include <future>

#include "app/call_turns.h"
#include "app/door_wait.h"
#include "app/edit_authors.h"
#include "app/give_back_memory.h"
#include "app/later_answer.h"
#include "app/prepared_calls.h"
#include "app/registries/door_states.h"
#include "app/remote_address.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/write_ahead.h"
#include "net/addresses.h"
#include "net/api.h"
#include "net/held_busy_log.h"
#include "net/http/bounded_stream.h"
#include "net/http/connection_shares.h"
#include "net/http/http_access.h"
#include "net/http/http_limits.h"
#include "net/http/mime_types.h"
#include "net/http/route_registry.h"
#include "net/http/run_on_gui.h"
#include "net/http/worker_pool.h"
#include "net/jpeg_encoder.h"
#include "net/limits.h"
#include "net/peer_process.h"
#include "net/request_params.h"
#include "net/snapshot.h"
#include "net/xpath.h"
#include "net/xpath_pool.h"
#include "state/ascii.h"

namespace brv::net {

namespace {

// Why the server could not bind `port`, which the library does not say: a
// socket of our own is bound there as the server's is, and the system's
// reason read. Empty when that one binds.
QString bindCause(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return listenCauseOfErrno(errno);
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  QString cause;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 1) != 0)
    cause = listenCauseOfErrno(errno);
  ::close(fd);
  return cause;
}

// Runs an HTTP client's job on the GUI thread: what it changes, through a
// function or any route, is a remote caller's.
template <typename Job>
auto runForCaller(Job job, const std::atomic<bool>* stop, int timeoutMs) {
  return runOnGui(
      [job = std::move(job)]() mutable {
        const RemoteEdits caller(CallOrigin::Http);
        return job();
      },
      stop, timeoutMs);
}

constexpr const char* kPlain = "text/plain; charset=utf-8";
constexpr const char* kJson = "application/json";
constexpr auto kAddressRefresh = std::chrono::seconds(10);

// Answers a request that passed a bound of its header section or body, or
// whose body has no one length, and ends the connection. The peer's
// remaining bytes are read and dropped for a moment, so that closing does
// not reset the connection before it has read the answer.
void answerRefusal(http::BoundedStream& stream) {
  const auto refusal = stream.refusal();
  const bool headers = refusal == http::BoundedStream::Refusal::Headers;
  const bool framing = refusal == http::BoundedStream::Refusal::Framing;
  const std::string text = framing   ? "Bad Request"
                           : headers ? "Request Header Fields Too Large"
                                     : "Payload Too Large";
  const std::string answer = std::string("HTTP/1.1 ") +
                             (framing   ? "400 "
                              : headers ? "431 "
                                        : "413 ") +
                             text +
                             "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                             std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
  if (!stream.writeAll(answer.data(), answer.size())) return;
  ::shutdown(stream.socket(), SHUT_WR);
  char sink[16 * 1024];
  std::size_t drained = 0;
  const auto deadline = std::chrono::steady_clock::now() + http::kRefusalDrain;
  while (drained < http::kRefusalDrainBytes && std::chrono::steady_clock::now() < deadline) {
    pollfd p{stream.socket(), POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) break;
    const ssize_t n = ::recv(stream.socket(), sink, sizeof sink, MSG_DONTWAIT);
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
}

// The share of the connection this worker thread serves (its peer's
// address, and on loopback its program): costly queries take turns by it.
thread_local std::string servedShare;
// The program on this machine holding that connection: 0 when it is not a
// loopback one or cannot be told, -1 on a thread that serves none.
thread_local qint64 servedProcess = -1;
// That connection's socket; -1 on a thread that serves none.
thread_local int servedSocket = -1;
// Set by a request whose answer ends its connection (a turn's wait given up
// for a newcomer), so that its worker is free for the next.
thread_local bool endAfterReply = false;

// The library server, with a way to take its listening socket out, and
// connections served through a stream that bounds each request.
class LibServer : public httplib::Server {
 public:
  socket_t takeSocket() { return svr_sock_.exchange(INVALID_SOCKET); }

  http::ConnectionShares shares;
  int headTimeoutMs = http::kHeadTimeoutMs;

 protected:
  bool process_and_close_socket(socket_t sock) override {
    // One peer (on loopback, one program) holds at most its share.
    servedShare = http::shareOfSocket(sock, &servedProcess);
    if (!shares.enter(sock, servedShare, http::kMaxConnectionsPerShare)) {
      static constexpr char kFull[] =
          "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
          "Content-Length: 20\r\nConnection: close\r\n\r\nToo many connections";
      ::send(sock, kFull, sizeof kFull - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      ::shutdown(sock, SHUT_RDWR);
      ::close(sock);
      return false;
    }
    servedSocket = sock;
    http::RequestBounds bounds;
    bounds.headTimeoutMs = headTimeoutMs;
    http::BoundedStream stream(sock, bounds, http::kReadTimeoutSec * 1000,
                               http::kWriteTimeoutSec * 1000);
    bool served = false;
    for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
      shares.setWaiting(sock, true);
      if (svr_sock_ == INVALID_SOCKET ||
          !stream.waitForRequest(static_cast<int>(keep_alive_timeout_sec_ * 1000)))
        break;
      // A request under way is never ended for a newcomer; one whose head
      // trickles in ends with the head's time.
      shares.setWaiting(sock, false);
      stream.beginRequest();
      endAfterReply = false;
      bool closed = false;
      served = process_request(stream, left == 1, closed, nullptr);
      if (stream.headExpired()) {
        served = false;
        break;
      }
      if (stream.refusal() != http::BoundedStream::Refusal::None) {
        answerRefusal(stream);
        served = false;
        break;
      }
      if (stream.written() > http::kTrimAfterReplyBytes) giveBackFreedMemory();
      if (!served || closed || endAfterReply) break;
    }
    shares.leave(sock);
    servedSocket = -1;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
  }
};

// Ends the reading side of every connection that this process accepted on
// `port`. A worker waiting for the next request of an idle kept-alive
// connection would otherwise hold the stop for the library's whole idle
// time-out; a worker still answering can finish its reply. Called after the
// listening socket is closed, so no new connection on the port appears.
void endReadingOfConnections(int port) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == ::dirfd(dir)) continue;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_family != AF_INET || ntohs(local.sin_port) != port)
      continue;
    sockaddr_in peer{};
    length = sizeof peer;
    if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &length) != 0)
      continue;
    ::shutdown(static_cast<int>(fd), SHUT_RD);
  }
  ::closedir(dir);
}

void reply(httplib::Response& response, int status, const std::string& body,
           const char* contentType) {
  response.status = status;
  response.set_content(body, contentType);
}

// The request's parameters in the order they were sent: the query of the
// target, then a form body.
std::vector<std::pair<std::string, std::string>> orderedParams(const httplib::Request& request) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto add = [&out](const std::string& text) {
    forEachQueryPair(text, [&out](std::string name, std::string value) {
      out.emplace_back(std::move(name), std::move(value));
    });
  };
  const std::size_t q = request.target.find('?');
  if (q != std::string::npos) add(request.target.substr(q + 1));
  if (request.method == "POST" && asciiLower(request.get_header_value("Content-Type"))
                                          .rfind("application/x-www-form-urlencoded", 0) == 0)
    add(request.body);
  return out;
}

FunctionCall canonicalParams(const httplib::Request& request) {
  FunctionCall call;
  for (auto& [name, value] : orderedParams(request)) call[canonicalParam(name)] = value;
  return call;
}

const std::string* firstParam(const httplib::Request& request, const std::string& name) {
  const auto it = request.params.lower_bound(name);
  return it == request.params.end() || it->first != name ? nullptr : &it->second;
}

const std::string* headerOf(const httplib::Request& request, const char* name) {
  const auto it = request.headers.find(name);
  return it == request.headers.end() ? nullptr : &it->second;
}

http::RequestSource requestSource(const httplib::Request& request) {
  http::RequestSource source{headerOf(request, "Origin"), headerOf(request, "Sec-Fetch-Site"),
                             headerOf(request, "Referer"), request.get_header_value("Host"),
                             headerOf(request, "User-Agent")};
  for (const auto& [name, value] : request.headers) {
    source.browserHeader = source.browserHeader || http::isBrowserOnlyHeader(name);
    source.preflightedHeader = source.preflightedHeader || http::forcesPreflight(name, value);
  }
  return source;
}

// The CORS answer to a preflight. Without a password every page may read,
// so every origin is told so; with one, a page of another site may only
// read with the login it sends itself, and never with a header that would
// prove it to be this server's own page. A page of another site that wants
// more is refused.
bool answerPreflight(const http::RequestSource& source,
                     const WebSettings& settings, httplib::Response& response) {
  const bool foreign = source.origin && !http::originIsOwn(*source.origin, source.host);
  if (foreign && settings.password.empty()) return false;
  if (foreign) {
    response.set_header("Access-Control-Allow-Origin", *source.origin);
    response.set_header("Vary", "Origin");
    response.set_header("Access-Control-Allow-Methods", "GET, OPTIONS");
    response.set_header("Access-Control-Allow-Headers", "Authorization");
  } else {
    if (settings.password.empty())
      response.set_header("Access-Control-Allow-Origin", "*");
    else if (source.origin)
      response.set_header("Access-Control-Allow-Origin", *source.origin);
    response.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
    response.set_header("Access-Control-Allow-Headers", "Content-Type, Authorization");
  }
  response.status = 204;
  response.set_header("Access-Control-Max-Age", "86400");
  return true;
}

// Where a lower-case path goes, for the routes that are decided by the path
// alone.
enum class Route { Api, Hls, Snapshot, Draw, Document, Registered, File };

Route routeOf(const std::string& lower, const std::string& segment) {
  if (lower == "/api") return Route::Api;
  if (lower.rfind("/livelan/hls/", 0) == 0) return Route::Hls;
  if (lower == "/snapshot.jpg") return Route::Snapshot;
  if (lower == "/telestrator/draw") return Route::Draw;
  if (lower == "/tallyupdate" || lower == "/statejson" || lower == "/titlesjson" ||
      lower == "/shortcutsjson" || lower == "/api/functions" || lower == "/api/brivane")
    return Route::Document;
  if (HttpRouteRegistry::map().count(segment)) return Route::Registered;
  return Route::File;
}

}  // namespace

HttpServer::HttpServer()
    : guiTimeoutMs_(kGuiWaitMs), hostName_(QHostInfo::localHostName().toStdString()) {
  startSnapshotPublishing();
}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::start(const WebSettings& settings, const QString& webRoot,
                       const QString& liveLanDir, QString* error) {
  stop();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = settings;
  }
  webRoot_ = QDir::cleanPath(webRoot);
  liveLanDir_ = liveLanDir;
  stopping_.store(false, std::memory_order_release);
  const int port = settings.port;
  const auto fail = [&](const QString& cause) {
    if (error)
      *error = cause.isEmpty()
                   ? QStringLiteral("Unable to listen on port %1").arg(port)
                   : QStringLiteral("Unable to listen on port %1: %2").arg(port).arg(cause);
    return false;
  };
  if (port < 1 || port > 65535) return fail(QStringLiteral("the port must be between 1 and 65535"));

  auto server = std::make_unique<LibServer>();
  // SO_REUSEADDR lets a restart bind while old connections linger; unlike
  // the library's default SO_REUSEPORT it never lets a second process share
  // the port.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server->headTimeoutMs = headTimeoutMs_;
  server->new_task_queue = [lib = server.get()] {
    auto* pool = new http::WorkerPool(
        http::kBaseWorkers, http::workerCap(),
        std::chrono::duration_cast<std::chrono::milliseconds>(http::kExtraWorkerIdle));
    // With every worker taken, the biggest share gives one back.
    pool->onSaturated([lib] { lib->shares.makeRoom(); });
    return pool;
  };
  // Headers and body go out in separate writes; without this a kept-alive
  // client waits for the delayed acknowledgement on every reply.
  server->set_tcp_nodelay(true);
  server->set_keep_alive_max_count(http::kKeepAliveMaxRequests);
  server->set_keep_alive_timeout(keepAliveTimeoutSec_);
  server->set_read_timeout(http::kReadTimeoutSec, 0);
  server->set_write_timeout(http::kWriteTimeoutSec, 0);
  server->set_payload_max_length(http::kMaxBodyBytes);
  const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    handle(req, res);
  };
  server->Get(".*", handler);
  server->Post(".*", handler);
  server->Options(".*", handler);
  server->set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                   std::exception_ptr e) { answerException(res, e); });
  if (!server->bind_to_port("0.0.0.0", port)) return fail(bindCause(port));

  {
    std::lock_guard<std::mutex> lock(mutex_);
    localAddresses_.clear();
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
      localAddresses_.push_back(a.toString().toStdString());
    addressesRead_ = std::chrono::steady_clock::now();
  }
  port_ = port;
  addOwnPort(static_cast<quint16>(port));
  server_ = std::move(server);
  thread_ = std::thread([this, lib = server_.get()] {
    // Routes are read without a lock, so serving waits until every module
    // has registered its routes.
    while (!HttpRouteRegistry::frozen()) {
      if (stopping_.load(std::memory_order_acquire)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!stopping_.load(std::memory_order_acquire)) lib->listen_after_bind();
  });
  return true;
}

void HttpServer::stop() {
  if (!server_) return;
  stopping_.store(true, std::memory_order_release);
  const socket_t sock = static_cast<LibServer*>(server_.get())->takeSocket();
  if (sock != INVALID_SOCKET) {
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
  }
  endReadingOfConnections(port_);
  if (thread_.joinable()) thread_.join();
  server_.reset();
  removeOwnPort(static_cast<quint16>(port_));
  port_ = 0;
}

void HttpServer::setSettings(const WebSettings& settings) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_ = settings;
}

void HttpServer::answerException(httplib::Response& response, std::exception_ptr error) {
  std::string message = "Internal error";
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
  }
  reply(response, 500, message, kPlain);
}

bool HttpServer::hostAllowed(const httplib::Request& request) {
  if (!request.has_header("Host")) return true;  // nothing a browser page could forge
  const std::string host = http::hostOfAuthority(request.get_header_value("Host"));
  std::lock_guard<std::mutex> lock(mutex_);
  if (http::hostIsThisMachine(host, request.local_addr, hostName_, localAddresses_)) return true;
  // The machine may have gained an address since the last look.
  const auto now = std::chrono::steady_clock::now();
  if (now - addressesRead_ < kAddressRefresh) return false;
  addressesRead_ = now;
  localAddresses_.clear();
  for (const QHostAddress& a : QNetworkInterface::allAddresses())
    localAddresses_.push_back(a.toString().toStdString());
  return http::hostIsThisMachine(host, request.local_addr, hostName_, localAddresses_);
}

bool HttpServer::loginPasses(const httplib::Request& request, const http::RequestSource& source,
                             const WebSettings& settings, const std::string& peer,
                             const std::string& segment, httplib::Response& response) {
  if (settings.password.empty() || http::isAssetSegment(segment)) return true;
  const bool loopback = isLoopbackAddress(QString::fromStdString(peer));
  // The program holding the connection, looked up once and only when needed.
  qint64 process = loopback ? servedProcess : 0;
  const auto peerProcess = [&] {
    if (process < 0)
      process = localPeerProcess({QHostAddress(QString::fromStdString(request.remote_addr)),
                                  static_cast<quint16>(request.remote_port),
                                  QHostAddress(QString::fromStdString(request.local_addr)),
                                  static_cast<quint16>(request.local_port)});
    return process;
  };
  // Software on this computer needs no login; a browser page on it does,
  // unless it is this server's own page.
  // The application's own processes (its web pages, its stream and data
  // requests) speak for whoever gave them their address or script: they are
  // no program of the operator's.
  if (settings.allowLocal && loopback &&
      (!http::madeByBrowser(source) || http::sentByOwnPage(source)) && !isOwnProcess(peerProcess()))
    return true;
  std::vector<std::string> open;
  for (const std::string& r : settings.allowWithoutLogin) open.push_back(asciiLower(r));
  if (http::openWithoutLogin(segment, http::pageRight(segment), open)) return true;

  // Failures count against the client that made them, never its address's
  // other programs or the operator's own pages.
  const auto client = [&] {
    const qint64 pid = loopback ? peerProcess() : 0;
    return http::loginClient(peer, pid, pid > 0 && isOwnProcess(pid),
                             http::sentByForeignPage(source));
  };
  if (throttle_.anyFailures()) {
    const std::string who = client();
    // A program of the operator's on this machine waits only for its own
    // failures; the application's own processes and pages of other sites
    // speak for others.
    const qint64 pid = loopback ? peerProcess() : 0;
    const bool thisMachine =
        loopback && !http::sentByForeignPage(source) && !(pid > 0 && isOwnProcess(pid));
    if (throttle_.blocked(who, thisMachine)) {
      response.set_header("Retry-After",
                          std::to_string(throttle_.retryAfterSeconds(who, thisMachine)));
      reply(response, 429, "Too many failed logins", kPlain);
      return false;
    }
  }
  const std::string header = request.get_header_value("Authorization");
  if (http::basicLoginMatches(header, settings.username, settings.password)) {
    throttle_.recordSuccess(client());
    return true;
  }
  // A first request without credentials is how every browser starts.
  if (!header.empty()) throttle_.recordFailure(client());
  response.set_header("WWW-Authenticate", "Basic realm=\"Brivane\"");
  reply(response, 401, "Unauthorized", kPlain);
  return false;
}

void HttpServer::handle(const httplib::Request& request, httplib::Response& response) {
  WebSettings settings;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    settings = settings_;
  }
  const std::string& peer = request.remote_addr;
  if (settings.lanOnly && !isLanAddress(QString::fromStdString(peer))) {
    reply(response, 403, "Forbidden", kPlain);
    return;
  }
  // A page of another site reaching this server through a name of its own
  // (DNS rebinding) is refused before anything else.
  if (!hostAllowed(request)) {
    reply(response, 403, "Forbidden", kPlain);
    return;
  }
  const http::RequestSource source = requestSource(request);
  // Without a password every page may read what any program on the network
  // may; with one, no page of another site reads without the login.
  if (settings.password.empty()) response.set_header("Access-Control-Allow-Origin", "*");
  if (request.method == "OPTIONS") {
    if (!answerPreflight(source, settings, response)) reply(response, 403, "Forbidden", kPlain);
    return;
  }

  // "." and ".." are resolved before any decision, so a path cannot borrow
  // the rights of a segment it then leaves.
  const std::optional<std::string> resolved = http::resolveDotSegments(request.path);
  if (!resolved) {
    reply(response, 403, "Forbidden", kPlain);
    return;
  }
  const std::string path = http::normalisePath(*resolved);
  const std::string lower = asciiLower(path);
  const std::string segment = http::firstSegment(lower);
  const Route route = routeOf(lower, segment);

  FunctionCall params;
  if (route == Route::Api) params = canonicalParams(request);
  const bool changesState = request.method == "POST" || route == Route::Registered ||
                            (route == Route::Api && !params.function().empty());
  // A page of another site may neither run functions nor change state,
  // whatever way its browser sends the request (fetch, a form, an image).
  // A browser's request must show that this server's own page sent it: a
  // page of another address over plain HTTP can leave out Origin, Referer
  // and the fetch headers, but not the browser's own headers.
  if (changesState && http::mayNotChangeState(source)) {
    reply(response, 403,
          http::sentByForeignPage(source)
              ? "Forbidden"
              : "Forbidden: a browser runs functions only from this server's own pages",
          kPlain);
    return;
  }

  if (!loginPasses(request, source, settings, peer, segment, response)) return;
  // A page of another site that sent the login itself may read the reply.
  if (!settings.password.empty() && source.origin &&
      http::basicLoginMatches(request.get_header_value("Authorization"), settings.username,
                              settings.password)) {
    response.set_header("Access-Control-Allow-Origin", *source.origin);
    response.set_header("Vary", "Origin");
  }

  const bool telestratorPath = lower == "/telestrator" || lower == "/telestrator.html" ||
                               lower == "/telestrator/draw" ||
                               (route == Route::Snapshot && firstParam(request, "source") &&
                                asciiLower(*firstParam(request, "source")) == "telestrator");
  if (telestratorPath && !settings.telestrator) {
    reply(response, 403,
          "Telestrator is disabled (Brivane Settings > Web Controller > Telestrator)", kPlain);
    return;
  }

  switch (route) {
    case Route::Api:
      if (request.method == "HEAD" && !params.function().empty()) {
        reply(response, 405, "Method Not Allowed", kPlain);
        return;
      }
      serveApi(params, peer, response);
      return;
    case Route::Hls:
      serveHls(path.substr(13), response);
      return;
    case Route::Snapshot:
      serveSnapshot(request, settings, response);
      return;
    case Route::Draw:
      if (request.method != "POST") {
        reply(response, 405, "Method Not Allowed", kPlain);
        return;
      } else {
        const auto answer = runForCaller([body = request.body] { return api::telestrator(body); },
                                         &stopping_, guiTimeoutMs_);
        if (!answer)
          reply(response, 503, busyJson(kGuiCallBusy), kJson);
        else
          reply(response, answer->status, answer->body, kJson);
      }
      return;
    case Route::Document:
      if (lower == "/tallyupdate") {
        const std::shared_ptr<const ReadSnapshot> snapshot = snapshotForRead();
        if (!snapshot) {
          reply(response, 503, busyWords(kGuiReadBusy), kPlain);
          return;
        }
        response.set_header("Cache-Control", "no-store");
        reply(response, 200, snapshot->tally, kPlain);
      } else if (lower == "/statejson")
        replyDocument(
            response, [] { return api::stateJson(); }, kJson);
      else if (lower == "/titlesjson")
        replyDocument(
            response, [] { return api::titlesJson(); }, kJson);
      else if (lower == "/shortcutsjson")
        replyDocument(
            response, [] { return api::shortcutsJson(); }, kJson);
      else if (lower == "/api/functions")
        replyDocument(
            response, [] { return api::functionsJson(); }, kJson);
      else
        replyDocument(
            response, [] { return api::brivaneJson(); }, kJson);
      return;
    case Route::Registered:
      serveRoute(segment, path, request, response);
      return;
    case Route::File:
      if (request.method == "GET" || request.method == "HEAD")
        serveFile(path, response);
      else
        reply(response, 405, "Method Not Allowed", kPlain);
      return;
  }
}

template <typename Job>
void HttpServer::replyDocument(httplib::Response& response, Job job, const char* contentType) {
  const std::optional<std::string> text = runForCaller(std::move(job), &stopping_, guiTimeoutMs_);
  if (!text) {
    reply(response, 503, busyWords(kGuiReadBusy), kPlain);
    return;
  }
  response.set_header("Cache-Control", "no-store");
  reply(response, 200, *text, contentType);
}

std::shared_ptr<const ReadSnapshot> HttpServer::snapshotForRead() {
  // On the GUI thread itself (a caller inside the process) the state is at hand.
  const QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) return publishSnapshot();
  if (std::shared_ptr<const ReadSnapshot> snapshot = usableSnapshot()) return snapshot;
  auto published = runForCaller([] { return publishSnapshot(); }, &stopping_, guiTimeoutMs_);
  return published ? *published : nullptr;
}

std::string HttpServer::busyWords(const char* words) const {
  if (stopping_.load(std::memory_order_acquire)) return "Busy";
  // Every use is an answer about to go out.
  const bool read = std::strcmp(words, kGuiReadBusy) == 0;
  if (read || std::strcmp(words, kGuiCallBusy) == 0) noteHeldBusy("HTTP", read);
  return words;
}

std::string HttpServer::busyJson(const char* words) const {
  // The words hold no character JSON would escape.
  return "{\"error\":\"" + busyWords(words) + "\"}";
}

HttpServer::CheckpointWait HttpServer::awaitCheckpoints(
    int guiMs, std::chrono::steady_clock::time_point until) {
  // A caller on the GUI thread itself (inside the process) cannot wait for
  // what the GUI thread hands back.
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) return CheckpointWait::Go;
  bool waited = false;
  while (!stopping_.load(std::memory_order_acquire)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    // The call's wait is over while it still waits: answered here, without
    // another visit to the GUI thread.
    if (left.count() <= 0) return waited ? CheckpointWait::Past : CheckpointWait::Go;
    // A look is taken up before the wait's end, or the call is answered
    // busy then.
    const int lookMs = static_cast<int>(std::min<std::int64_t>(guiMs, left.count()));
    auto written = std::make_shared<std::promise<void>>();
    std::future<void> done = written->get_future();
    const std::optional<bool> held = runOnGui(
        [written, left] {
          // Written ahead when the operator acted since the last checkpoint.
          if (!remoteChangeWaits(CallOrigin::Http)) return false;
          whenCheckpointsWritten([written] { written->set_value(); }, left);
          return true;
        },
        &stopping_, lookMs);
    if (!held)
      return stopping_.load(std::memory_order_acquire) ? CheckpointWait::Go
                                                       : CheckpointWait::NotTaken;
    if (!*held) return CheckpointWait::Go;
    waited = true;
    while (done.wait_for(std::chrono::milliseconds(kGuiWaitSliceMs)) != std::future_status::ready) {
      if (stopping_.load(std::memory_order_acquire)) return CheckpointWait::Go;
      if (std::chrono::steady_clock::now() >= until) return CheckpointWait::Past;
    }
  }
  return CheckpointWait::Go;
}

void HttpServer::serveApi(const FunctionCall& params, const std::string& peer,
                          httplib::Response& response) {
  if (!params.function().empty()) {
    // A heavy function waits here, on this worker, for its caller's turn
    // (app/call_turns.h): it never stands on the GUI thread beside the
    // other callers' heavy calls. The turn is let go once it is answered.
    std::shared_ptr<CallTurn> turn;
    const std::string caller = servedShare.empty() ? peer : servedShare;
    // Whatever the call waits for (its turn, the writer, once or again), it
    // waits until then at most in all, and is answered busy then, unrun.
    const auto waitEnds = std::chrono::steady_clock::now() + doorsWholeWait();
    if (isHeavyCall(params.function())) {
      // With every worker taken, a wait of the share holding the most is
      // given up for a newcomer (http::ConnectionShares::makeRoom).
      auto giveUp = std::make_shared<std::atomic<bool>>(false);
      auto* lib = static_cast<LibServer*>(server_.get());
      if (lib && servedSocket >= 0) lib->shares.setWaitingForTurn(servedSocket, giveUp);
      bool full = false;
      turn = CallTurns::get().wait(
          caller,
          [this, &giveUp] {
            return stopping_.load(std::memory_order_acquire) ||
                   giveUp->load(std::memory_order_acquire);
          },
          static_cast<int>(
              std::min<std::int64_t>(turnWaitMs(), std::chrono::ceil<std::chrono::milliseconds>(
                                                       waitEnds - std::chrono::steady_clock::now())
                                                       .count())),
          &full);
      if (lib && servedSocket >= 0) lib->shares.setWaitingForTurn(servedSocket, nullptr);
      if (!turn) {
        const bool stopping = stopping_.load(std::memory_order_acquire);
        // A wait given up ends its connection, so its worker serves the
        // newcomer next.
        if (giveUp->load(std::memory_order_acquire)) endAfterReply = true;
        reply(response, 503, full ? kTurnsBusy : stopping ? "Busy" : kTurnWaitBusy, kPlain);
        return;
      }
    }
    // Each visit of the call to the GUI thread waits the one bound for it to
    // be taken up: a visit that is not ends the call unrun, answered so; a
    // call the GUI thread has begun is answered when it ends.
    const auto notTaken = [this, &response] {
      reply(response, 503, busyWords(kGuiCallBusy), kPlain);
    };
    // While the operator's work before the call waits for the writer, this
    // caller's call waits here, on its own worker, for its turn; so again
    // when the operator acted between that look and the call's run, however
    // often, until the call's bound.
    // A caller on the GUI thread itself (inside the process) cannot wait
    // for the writer: its change keeps the checkpoint as it runs.
    const QCoreApplication* app = QCoreApplication::instance();
    const bool canWait = app && QThread::currentThread() != app->thread();
    std::shared_ptr<PreparedCall> readied;
    bool prepareDone = false;
    struct Ran {
      api::Reply reply;
      std::shared_ptr<LaterAnswer> later;
      bool held = false;
    };
    std::optional<Ran> ran;
    // Each visit is taken up before the call's wait ends or the call is
    // answered busy then: however late the GUI thread comes, the call is
    // answered within the doors' bound from when this worker took it.
    const auto visitMs = [&]() -> int {
      const int most = guiTimeoutMs_;
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(waitEnds - std::chrono::steady_clock::now());
      return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, most));
    };
    for (;;) {
      const CheckpointWait wait = awaitCheckpoints(guiTimeoutMs_, waitEnds);
      if (wait == CheckpointWait::NotTaken) {
        notTaken();
        return;
      }
      if (wait == CheckpointWait::Past) {
        reply(response, 503, kCheckpointBusy, kPlain);
        return;
      }
      // A function whose slow work can be done first does it here, on this
      // worker, so that the GUI thread only runs what is left of it.
      if (!prepareDone) {
        auto prepared =
            runForCaller([call = params] { return api::prepareFunction(call, CallOrigin::Http); },
                         &stopping_, visitMs());
        if (!prepared) {
          notTaken();
          return;
        }
        prepareDone = true;
        readied = std::move(*prepared);
        if (readied) readied->run();
      }
      ran = runForCaller(
          [call = params, readied, turn, caller, canWait] {
            Ran r;
            if (canWait && remoteChangeWaits(CallOrigin::Http)) {
              r.held = true;
              return r;
            }
            if (readied) publishSnapshotForReaders();
            {
              // What the call starts takes this caller's turns (a macro's
              // steps).
              const TurnsOf callers(caller);
              const RunPrepared scope(readied);
              LaterAnswers answers(call.function());
              r.reply = api::function(call, CallOrigin::Http);
              r.later = answers.take();
            }
            if (readied) publishSnapshotForReaders();
            // The next heavy call's turn waits for what this one left the
            // background writers.
            if (!r.later || !r.later->keepsTurn()) keepTurnUntilWritten(turn, call.function());
            return r;
          },
          &stopping_, visitMs());
      if (!ran) {
        notTaken();
        return;
      }
      if (!ran->held) break;
      // Past the wait's bound: refused, and never run before the
      // operator's work is kept.
      if (std::chrono::steady_clock::now() >= waitEnds) {
        reply(response, 503, kCheckpointBusy, kPlain);
        return;
      }
    }
    auto answer = std::make_optional(std::make_pair(std::move(ran->reply), std::move(ran->later)));
    api::Reply& r = answer->first;
    // A call whose work goes on after it returned (a save being written) is
    // answered here when that work is over, still in its turn.
    if (const std::shared_ptr<LaterAnswer>& later = answer->second; later && r.status == 200) {
      // Work that takes this caller's turns of its own finds the turn free.
      if (!later->keepsTurn()) turn.reset();
      const std::optional<std::string> error = later->wait(&stopping_);
      if (!error) {
        reply(response, 503, "Busy", kPlain);
        return;
      }
      // Past the work's bound: taken back (busy) or still under way, in
      // the words that say which.
      if (later->gaveUp()) {
        reply(response, 503, *error, kPlain);
        return;
      }
      if (!error->empty()) r = {500, *error, kPlain};
    }
    response.set_header("Cache-Control", "no-store");
    reply(response, r.status, r.body, kPlain);
    return;
  }
  const std::shared_ptr<const ReadSnapshot> snapshot = snapshotForRead();
  if (!snapshot) {
    reply(response, 503, busyWords(kGuiReadBusy), kPlain);
    return;
  }
  response.set_header("Cache-Control", "no-store");
  const char* name = params.has("XMLTEXT") ? "XMLTEXT" : "XPath";
  const std::string query = params.get(name);
  if (query.empty()) {
    reply(response, 200, snapshot->doc->xml, "text/xml; charset=utf-8");
    return;
  }
  // The query runs on the query pool, after the earlier ones of the peer
  // (its address, and on loopback its program, whatever the connection).
  auto result = std::make_shared<std::promise<std::optional<std::string>>>();
  std::future<std::optional<std::string>> value = result->get_future();
  // A query whose request gave up waiting is not run.
  const auto waiting = std::make_shared<int>(0);
  runQuery(servedShare.empty() ? peer : servedShare, [snapshot, query, result,
                                                      waiting = std::weak_ptr<int>(waiting)] {
    if (waiting.expired()) return;
    result->set_value(snapshot->doc->tree() ? xmlText(*snapshot->doc->tree(), query)
                                            : std::nullopt);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(guiTimeoutMs_);
  while (value.wait_for(std::chrono::milliseconds(kGuiWaitSliceMs)) != std::future_status::ready) {
    if (stopping_.load(std::memory_order_acquire) || std::chrono::steady_clock::now() >= deadline) {
      reply(response, 503, "Busy", kPlain);
      return;
    }
  }
  if (const std::optional<std::string> text = value.get())
    reply(response, 200, *text, kPlain);
  else
    reply(response, 404, "", kPlain);
}

void HttpServer::serveRoute(const std::string& key, const std::string& path,
                            const httplib::Request& request, httplib::Response& response) {
  HttpRequest routeRequest;
  routeRequest.method = request.method;
  routeRequest.path = path;
  for (auto& [name, value] : orderedParams(request)) routeRequest.query[name] = value;
  routeRequest.body = request.body;
  // Past its wait a page's call runs, and its changes are judged as they
  // run.
  if (awaitCheckpoints(guiTimeoutMs_, std::chrono::steady_clock::now() + doorsWholeWait()) ==
      CheckpointWait::NotTaken) {
    reply(response, 503, busyWords(kGuiCallBusy), kPlain);
    return;
  }
  const std::string caller = servedShare.empty() ? request.remote_addr : servedShare;
  auto answer = runForCaller(
      [key, r = std::move(routeRequest), caller] {
        // What a page's call starts takes this caller's turns (a macro's
        // steps).
        const TurnsOf callers(caller);
        return HttpRouteRegistry::dispatch(key, r);
      },
      &stopping_, guiTimeoutMs_);
  if (!answer) {
    reply(response, 503, busyWords(kGuiCallBusy), kPlain);
    return;
  }
  if (const std::shared_ptr<LaterAnswer> later = answer->later) {
    const std::optional<std::string> error = later->wait(&stopping_);
    if (!error) {
      reply(response, 503, "Busy", kPlain);
      return;
    }
    if (later->gaveUp()) {
      reply(response, 503, *error, kPlain);
      return;
    }
    if (!error->empty() && answer->laterFailed) *answer = answer->laterFailed(*error);
  }
  // A body made on this worker is made before the status is given, so
  // that one that finds no room within its bound is answered busy.
  std::string body;
  if (answer->makeBody) {
    try {
      body = answer->makeBody();
    } catch (const HttpBusy& busy) {
      reply(response, 503, busy.what(), kPlain);
      return;
    }
  } else {
    body = std::move(answer->body);
  }
  response.set_header("Cache-Control", "no-store");
  response.status = answer->status;
  response.body = std::move(body);
  response.set_header("Content-Type", answer->contentType);
}

int HttpServer::snapshotWidth(const std::string& source, const std::string* w,
                              const std::string& telestratorQuality) {
  int width = 640;
  if (asciiLower(source) == "telestrator") {
    width = 1920;
    const std::pair<const char*, int> steps[] = {
        {"1mbps", 640}, {"2mbps", 960}, {"4mbps", 1280}, {"6mbps", 1600}};
    for (const auto& [text, value] : steps)
      if (telestratorQuality.find(text) != std::string::npos) {
        width = value;
        break;
      }
  }
  if (w) {
    try {
      width = std::stoi(*w);
    } catch (const std::exception&) {
      // no number, or out of range: the width above stays
    }
  }
  return std::clamp(width, 16, 3840);
}

void HttpServer::serveSnapshot(const httplib::Request& request, const WebSettings& settings,
                               httplib::Response& response) {
  const std::string* sourceParam = firstParam(request, "source");
  const std::string source = sourceParam ? *sourceParam : std::string("output");
  const int width = snapshotWidth(source, firstParam(request, "w"), settings.telestratorQuality);
  const auto picture = runForCaller([source, width] { return api::snapshot(source, width); },
                                    &stopping_, guiTimeoutMs_);
  if (!picture) {
    reply(response, 503, busyWords(kGuiReadBusy), kPlain);
    return;
  }
  // A picture of now: never kept by a browser or a proxy.
  response.set_header("Cache-Control", "no-store");
  if (picture->isNull()) {  // no such source or view
    reply(response, 404, "Not found", kPlain);
    return;
  }
  // Never wider than the picture the output has; the encoding runs off the
  // GUI thread, on the encoder's own.
  const int encodedWidth = std::min(width, picture->width());
  std::string jpeg = encodeJpegOnEncoderThread(*picture, encodedWidth, 75);
  if (jpeg.empty()) {
    reply(response, 500, "JPEG encoding failed", kPlain);
    return;
  }
  response.status = 200;
  response.body = std::move(jpeg);
  response.set_header("Content-Type", "image/jpeg");
  // The full-size pictures of the request are freed by now.
  giveBackFreedMemory();
}

void HttpServer::serveFile(const std::string& path, httplib::Response& response) {
  std::string file = path == "/" ? std::string("/index.html") : path;
  static const char* const htmlPages[] = {"/controller", "/shortcuts", "/titles",
                                          "/tally",      "/livelan",   "/telestrator"};
  const std::string lower = asciiLower(file);
  for (const char* page : htmlPages)
    if (lower == page) {
      file = lower + ".html";
      break;
    }
  const QString full = QDir::cleanPath(
      webRoot_ + QString::fromUtf8(file.data(), static_cast<qsizetype>(file.size())));
  if (!full.startsWith(webRoot_ + QLatin1Char('/'))) {
    reply(response, 403, "Forbidden", kPlain);
    return;
  }
  const QFileInfo info(full);
  // A link inside the web root must not lead out of it either.
  const QString rootCanonical = QFileInfo(webRoot_).canonicalFilePath();
  if (file.find('\0') != std::string::npos || !info.isFile() || rootCanonical.isEmpty() ||
      !info.canonicalFilePath().startsWith(rootCanonical + QLatin1Char('/'))) {
    reply(response, 404, "Not found", kPlain);
    return;
  }
  QFile f(full);
  if (!f.open(QIODevice::ReadOnly)) {
    reply(response, 404, "Not found", kPlain);
    return;
  }
  const QByteArray data = f.readAll();
  response.status = 200;
  response.set_content(std::string(data.constData(), static_cast<std::size_t>(data.size())),
                       http::mimeType(file));
}

void HttpServer::serveHls(const std::string& name, httplib::Response& response) {
  std::string file;
  for (const char c : name)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_')
      file += c;
  if (file.empty() || file.find("..") != std::string::npos || liveLanDir_.isEmpty()) {
    reply(response, 404, "", kPlain);
    return;
  }
  QFile f(liveLanDir_ + QLatin1Char('/') + QString::fromStdString(file));
  if (!f.open(QIODevice::ReadOnly)) {
    reply(response, 404, "", kPlain);
    return;
  }
  const QByteArray data = f.readAll();
  response.set_header("Cache-Control", "no-cache");
  response.status = 200;
  response.set_content(std::string(data.constData(), static_cast<std::size_t>(data.size())),
                       http::mimeType(file));
}

}  // namespace brv::net
