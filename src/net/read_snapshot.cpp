/*
 * Hands the store's state from the GUI thread to reader threads through one shared record, whose
 * snapshot pointer is guarded by a mutex. Each read stamps the time, and the timer and the store
 * handler publish only while that stamp is recent. When the readers stop, the timer rests until
 * the next read queues its restart on the GUI thread. Only the timer's own handler sets the
 * resting flag, so the timer exists whenever a reader wakes it.
 */
#include "net/read_snapshot.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <mutex>

#include "app/gui_thread.h"
#include "app/queued_call.h"
#include "app/store.h"
#include "engine/engine.h"
#include "net/api.h"

namespace brv::net {

namespace {

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Readers that read within this long keep the publishing going.
constexpr std::int64_t kReadersActiveMs = 10000;

struct Published {
  std::mutex mutex;
  std::shared_ptr<const ReadSnapshot> snapshot;
  std::atomic<std::uint64_t> required{0};  // revision a usable snapshot has at least
  std::atomic<std::int64_t> lastReadMs{0};
  std::atomic<bool> resting{false};  // the timer stopped for want of readers
  QTimer* timer = nullptr;  // GUI thread
  std::int64_t lastPublishMs = 0;
};

Published& published() {
  static Published p;
  return p;
}

bool readersActive() { return nowMs() - published().lastReadMs.load() < kReadersActiveMs; }

}  // namespace

std::shared_ptr<const ReadSnapshot> usableSnapshot() {
  Published& p = published();
  p.lastReadMs.store(nowMs());
  std::shared_ptr<const ReadSnapshot> s;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    // The copied pointer keeps this snapshot alive for the reader after a newer one replaces it.
    s = p.snapshot;
  }
  // Publishing rests while nobody reads; the first reader wakes it.
  if (p.resting.exchange(false))
    queueCall(QCoreApplication::instance(), [] { published().timer->start(0); });
  // With `required` at 12, a snapshot of revision 11 is refused however new it is; one of revision
  // 12 is refused once it is more than 1000 ms old.
  if (!s || s->revision < p.required.load() || nowMs() - s->takenMs > kStaleAfterMs)
    return nullptr;
  return s;
}

std::shared_ptr<const ReadSnapshot> publishSnapshot() {
  BRV_GUI_THREAD_ONLY();
  auto s = std::make_shared<ReadSnapshot>();
  s->doc = currentStateDoc();
  s->tally = api::tally();
  s->revision = Store::get().changeCount();
  s->takenMs = nowMs();
  Published& p = published();
  p.lastPublishMs = s->takenMs;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.snapshot = s;
  }
  return s;
}

void requireFreshSnapshot() {
  BRV_GUI_THREAD_ONLY();
  Published& p = published();
  p.required.store(Store::get().changeCount());
}

void publishSnapshotForReaders() {
  BRV_GUI_THREAD_ONLY();
  if (readersActive()) publishSnapshot();
}

void startSnapshotPublishing() {
  BRV_GUI_THREAD_ONLY();
  Published& p = published();
  if (p.timer) return;
  p.timer = new QTimer(QCoreApplication::instance());
  p.timer->setSingleShot(true);
  QObject::connect(p.timer, &QTimer::timeout, [] {
    Published& q = published();
    if (!readersActive()) {
      q.resting.store(true);
      return;
    }
    publishSnapshot();
    q.timer->start(kRepublishMs);
  });
  QObject::connect(&Store::get(), &Store::changed, p.timer, [](const StoreChange& change) {
    Published& q = published();
    // An edit is read at once; run-time values (meters, positions) may wait
    // for the next publishing.
    if (!change.runTimeOnly()) {
      // Raised even with no readers about, and before the publishing, so that a reader on another
      // thread refuses the old snapshot from here on.
      q.required.store(change.revision);
      if (readersActive()) {
        publishSnapshot();
        q.timer->start(kRepublishMs);
      }
      return;
    }
    if (!readersActive()) return;
    // Published 20 ms ago leaves a wait of 30 ms: the timer is pulled forward to that unless it
    // fires sooner anyway, so a burst of changes shares one publishing.
    const std::int64_t wait = q.lastPublishMs + kPublishEveryMs - nowMs();
    if (wait <= 0) {
      publishSnapshot();
      q.timer->start(kRepublishMs);
    } else if (!q.timer->isActive() || q.timer->remainingTime() > wait) {
      q.timer->start(static_cast<int>(wait));
    }
  });
  p.timer->start(kRepublishMs);
}

}  // namespace brv::net
