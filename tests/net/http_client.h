// A loopback HTTP client for tests that run the server in this process:
// the request runs on its own thread while this (GUI) thread keeps running
// events, so requests that need the GUI thread are answered.
#pragma once

#include <httplib.h>

#include <future>

#include "test_support.h"

namespace brv::test {

struct HttpResult {
  int status = -1;  // -1: no connection or no answer
  std::string body;
  httplib::Headers headers;
};

inline HttpResult httpRequest(int port, const std::string& method, const std::string& target,
                              httplib::Headers headers = {}) {
  auto f = std::async(std::launch::async, [=] {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(5, 0);
    httplib::Result r = method == "POST" ? client.Post(target, headers, "", "text/plain")
                                         : client.Get(target, headers);
    HttpResult out;
    if (r) out = {r->status, r->body, r->headers};
    return out;
  });
  waitFor([&] { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000);
  return f.get();
}

}  // namespace brv::test
