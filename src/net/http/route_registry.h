// Routes that features publish over the HTTP server: a module initialiser
// registers one handler under a key, and the server sends every request
// whose first path segment equals that key to it, on the GUI thread.
//
// The table is filled while the modules initialise and then frozen: the
// server starts serving only once it is frozen, so its worker threads read
// the table without a lock. A later `add` is refused and logged.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/later_answer.h"

namespace brv {

// What a registered route is given.
struct HttpRequest {
  std::string method;  // "GET", "HEAD" or "POST"
  std::string path;    // decoded, case received, no trailing "/", "/" when empty
  std::map<std::string, std::string> query;  // a repeated name keeps its last value
  std::string body;
};

// What a registered route answers.
struct HttpReply {
  int status = 200;
  std::string contentType;
  std::string body;
  // When set, the body is made by this instead, on the server's worker
  // thread once the handler has returned: a handler with a long answer
  // takes what the answer needs on the GUI thread and leaves the writing of
  // the text to the worker, so that the GUI thread serves the others.
  std::function<std::string()> makeBody{};
  // When set, the call the handler ran answers later (app/later_answer.h: a
  // macro's first step runs after the handler returned): the server waits
  // for that answer on its worker, the GUI thread free, and an error there
  // replaces this reply by `laterFailed`'s.
  std::shared_ptr<LaterAnswer> later{};
  std::function<HttpReply(const std::string& error)> laterFailed{};

  // The body, made now when makeBody is set.
  std::string content() const { return makeBody ? makeBody() : body; }
};

// Thrown by a reply's makeBody when what the body is made with is not free
// within its bound: the server answers 503 with the words instead of the
// reply, and nothing was changed.
struct HttpBusy : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class HttpRouteRegistry {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;

  // The table, from key (a bare lower-case word) to handler.
  static std::map<std::string, Handler>& map();

  // Stores the handler under the key, replacing an earlier one. Refused
  // (false, and a warning in the log) once the table is frozen. GUI thread.
  static bool add(const std::string& key, Handler handler);

  // Runs the handler of `key` for the request: 404 "Not found" as
  // "text/plain" when the key has none. GUI thread.
  static HttpReply dispatch(const std::string& key, const HttpRequest& request);

  // Ends registration. Called once every module initialiser has run.
  static void freeze();
  static bool frozen();
  // Empties the table and opens it for registration again (tests).
  static void reset();
};

}  // namespace brv
