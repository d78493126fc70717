// Stopping the HTTP server does not wait for idle kept-alive connections.
#include <gtest/gtest.h>

#include "http_client.h"
#include "http_test_env.h"
#include "net/http/route_registry.h"

using namespace brv;
using test::HttpTest;

TEST_F(HttpTest, StopDoesNotWaitForIdleKeptAliveConnections) {
  HttpRouteRegistry::freeze();
  httplib::Client client("127.0.0.1", settings.port);
  client.set_keep_alive(true);
  std::optional<int> status;
  ASSERT_TRUE(test::waitFor([&] {
    const auto r = client.Get("/site.css");
    if (r) status = r->status;
    return status.has_value();
  }));
  EXPECT_EQ(*status, 200);
  const auto t0 = std::chrono::steady_clock::now();
  server.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1))
      << "the idle connection held the stop";
}
