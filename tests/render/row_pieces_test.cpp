// A picture's rows shared out between the band threads and the thread
// asking: every row worked on once, in pieces starting where the piece's
// size puts them, and the asking thread does them all itself while every
// band thread is busy elsewhere (it never waits for one to start).
#include <gtest/gtest.h>

#include <QThread>
#include <algorithm>
#include <atomic>
#include <functional>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/thread_handoff.h"
#include "render/compositor/row_pieces.h"

namespace brv {
namespace {

struct Share {
  int rows, piece;
};

// The rows worked on, how many times each, and the pieces' first rows.
struct Worked {
  std::vector<int> times;
  std::set<int> firsts;
  std::set<Qt::HANDLE> threads;
};

Worked workIn(const Share& s) {
  Worked w;
  w.times.assign(static_cast<std::size_t>(std::max(s.rows, 0)), 0);
  std::mutex m;
  render::inPieces(s.rows, s.piece, [&](int first, int last) {
    std::lock_guard lock(m);
    w.firsts.insert(first);
    w.threads.insert(QThread::currentThreadId());
    for (int r = first; r < last; ++r) ++w.times[static_cast<std::size_t>(r)];
  });
  return w;
}

TEST(RowPieces, EveryRowOnceInPiecesOfItsSize) {
  for (const Share& s : {Share{1080, 32}, Share{1080, 270}, Share{7, 2}, Share{100, 26},
                         Share{1, 2}, Share{0, 32}}) {
    SCOPED_TRACE(std::to_string(s.rows) + " rows in pieces of " + std::to_string(s.piece));
    const Worked w = workIn(s);
    EXPECT_EQ(std::count(w.times.begin(), w.times.end(), 1), s.rows);
    for (const int first : w.firsts) EXPECT_EQ(first % s.piece, 0) << first;
  }
}

TEST(RowPieces, TheAskingThreadDoesItAllWhileTheBandThreadsAreBusy) {
  render::bandCount();
  const int busy = render::bandPool().maxThreadCount();
  std::latch started(busy), release(1);
  // The pool hands its tasks over and waits for them in Qt's own code: the
  // two ends of each are marked as the band tasks' are, the start once the
  // task is made (it holds the latches), the end for the latches' going.
  int ended = 0;
  for (int i = 0; i < busy; ++i) {
    std::function<void()> hold = [&] {
      takeOver(&render::bandPool());
      started.count_down();
      release.wait();
      handOff(&ended);
    };
    handOff(&render::bandPool());
    render::bandPool().start(std::move(hold));
  }
  started.wait();
  const Worked w = workIn({1080, 32});
  release.count_down();
  render::bandPool().waitForDone();
  takeOver(&ended);
  EXPECT_EQ(std::count(w.times.begin(), w.times.end(), 1), 1080);
  EXPECT_EQ(w.threads, std::set<Qt::HANDLE>{QThread::currentThreadId()});
}

}  // namespace
}  // namespace brv
