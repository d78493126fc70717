// The HTTP worker pool grows past its base under load up to its largest
// count, queues the rest, and lets the extra threads go when idle.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "net/http/worker_pool.h"
#include "test_support.h"

using brv::net::http::WorkerPool;

TEST(HttpWorkerPool, GrowsToItsLargestCountAndShrinksBackToItsBase) {
  WorkerPool pool(2, 4, std::chrono::milliseconds(20));
  EXPECT_EQ(pool.threadCount(), 2u);
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> started{0}, finished{0};
  for (int i = 0; i < 6; ++i)
    pool.enqueue([&] {
      ++started;
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return release; });
      ++finished;
    });
  EXPECT_TRUE(brv::test::waitFor([&] { return started == 4; }));
  EXPECT_EQ(pool.threadCount(), 4u) << "never more than the largest count";
  EXPECT_EQ(started, 4) << "the rest wait in the queue";
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  EXPECT_TRUE(brv::test::waitFor([&] { return finished == 6; }));
  EXPECT_TRUE(brv::test::waitFor([&] { return pool.threadCount() == 2; }));
  // Finished extra threads are joined by the next enqueue or by shutdown.
  pool.enqueue([&] { ++finished; });
  EXPECT_TRUE(brv::test::waitFor([&] { return finished == 7; }));
  pool.shutdown();
  EXPECT_EQ(pool.threadCount(), 0u);
}
