// A picture's rows worked on by a few threads at once: the band threads,
// shared by every caller, and the thread asking.
#pragma once

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

#include "app/thread_handoff.h"

namespace brv::render {

// The threads that take pieces of a picture besides the one asking.
QThreadPool& bandPool();
// How many bands a picture is cut into: one a processor, at most four.
int bandCount();

// A picture's rows in pieces, which the band threads and the thread asking
// take in turn until none is left. The pieces are fixed by the rows and the
// piece's size alone, whichever thread takes them. The asking thread waits
// only for pieces that other threads took, never for a band thread the
// system has not started yet (on a busy machine that wait was longer than
// the work): one that starts after the last piece was taken finds nothing
// to do, and the job it holds outlives the call.
struct RowJob {
  std::atomic<int> next{0};
  std::atomic<int> finished{0};
  int rows = 0, piece = 1, pieces = 0;
  const void* work = nullptr;
  void (*run)(const void* work, int first, int last) = nullptr;

  void take() {
    for (int at; (at = next.fetch_add(1, std::memory_order_relaxed)) < pieces;) {
      run(work, at * piece, std::min((at + 1) * piece, rows));
      if (finished.fetch_add(1) + 1 == pieces) finished.notify_all();
    }
  }
};

// Runs `work(first, last)` over the rows in pieces of `piece` rows (even,
// so that pieces start on even rows) and returns when all are done: rows
// that cost more than others (a picture scaled into some of them, none into
// others) and a thread the system keeps waiting hold up the rest no longer
// than a piece.
template <typename Work>
void inPieces(int rows, int piece, const Work& work) {
  if (rows <= 0) return;
  const auto job = std::make_shared<RowJob>();
  job->rows = rows;
  job->piece = std::max(piece, 1);
  job->pieces = (rows + job->piece - 1) / job->piece;
  job->work = &work;
  job->run = [](const void* w, int first, int last) {
    (*static_cast<const Work*>(w))(first, last);
  };
  const int helpers = std::min(bandCount() - 1, job->pieces - 1);
  for (int helper = 0; helper < helpers; ++helper) {
    std::function<void()> task = [job] {
      takeOver(&bandPool());
      job->take();
    };
    handOff(&bandPool());
    bandPool().start(std::move(task));
  }
  job->take();
  for (int done; (done = job->finished.load()) < job->pieces;) job->finished.wait(done);
}

// Runs `work(first, last)` over the rows in bands, one a processor, each
// starting on an even row.
template <typename Work>
void inBands(int rows, const Work& work) {
  inPieces(rows, std::max((rows / bandCount() + 1) & ~1, 2), work);
}

// As `inBands` for the rows of a picture `width` pixels wide, or all on
// this thread when it is small: a small picture is not worth waking the
// band threads for.
template <typename Work>
void inBandsOfPicture(int width, int rows, const Work& work) {
  if (width * rows >= 256 * 256)
    inBands(rows, work);
  else
    work(0, rows);
}

}  // namespace brv::render
