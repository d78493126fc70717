/*
 * Takes frames from a queue and publishes them through a platform server on a worker thread. The
 * constructor creates the server and, only if that works, starts the thread and joins the
 * process-wide set of live senders. outputStats() walks that set under its mutex, and the
 * destructor leaves the set first, so no sender is torn down while its figures are read.
 */
#include "outputs/netvideo/syphon/syphon_sender.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "app/thread_role.h"

namespace brv::syphon {

namespace {

std::int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct LiveSenders {
  std::mutex mutex;
  std::set<SyphonSender*> set;
};

LiveSenders& live() {
  static LiveSenders l;
  return l;
}

// Drops times more than one second old; a time exactly 1000000 microseconds old stays.
void trim(std::deque<std::int64_t>& times, std::int64_t now) {
  while (!times.empty() && times.front() < now - 1000000) times.pop_front();
}

}  // namespace

SyphonSender::SyphonSender(const std::string& name) : name_(name) {
  server_ = platform().createServer(name_);
  if (!server_) return;
  thread_ = std::thread([this] { run(); });
  std::lock_guard lock(live().mutex);
  live().set.insert(this);
}

SyphonSender::~SyphonSender() {
  {
    std::lock_guard lock(live().mutex);
    live().set.erase(this);
  }
  // The order matters: run() uses server_ without a lock, so the thread is joined before the
  // server is stopped and released.
  stop_ = true;
  queue_.close();
  if (thread_.joinable()) thread_.join();
  if (server_) server_->stop();
  server_.reset();
}

void SyphonSender::run() {
  setThreadRole(ThreadRole::Interactive, 0);
  netout::Frame frame;
  while (!stop_) {
    if (!queue_.pop(frame, 100)) continue;
    // Frames with too little data for their size are skipped and not counted; 1280 x 720 needs at
    // least 3686400 bytes.
    if (frame.width < 1 || frame.height < 1 ||
        frame.data.size() < std::size_t(frame.width) * std::size_t(frame.height) * 4)
      continue;
    server_->publish(frame.data.data(), frame.width, frame.height, frame.width * 4);
    published_.fetch_add(1);
    const std::int64_t now = nowUs();
    std::lock_guard lock(statsMutex_);
    publishTimes_.push_back(now);
    trim(publishTimes_, now);
  }
}

netout::SenderStats SyphonSender::stats() const {
  netout::SenderStats s;
  s.mbps = -1;
  s.frames = published_.load();
  s.dropped = queue_.dropped();
  s.connections = server_ && server_->hasClients() ? 1 : 0;
  return s;
}

double windowFps(std::deque<std::int64_t>& times, std::int64_t now) {
  trim(times, now);
  const std::size_t n = times.size();
  if (n < 2) return 0;
  // n times span n - 1 intervals: stamps at 0, 20000 and 40000 give 2 * 1000000 / 40000 = 50. The
  // max keeps equal stamps from dividing by zero.
  return double(n - 1) * 1000000.0 / double(std::max<std::int64_t>(times.back() - times.front(), 1));
}

double SyphonSender::fps() const {
  std::lock_guard lock(statsMutex_);
  return windowFps(publishTimes_, nowUs());
}

std::vector<OutputStat> outputStats() {
  std::lock_guard lock(live().mutex);
  std::vector<OutputStat> out;
  for (SyphonSender* sender : live().set) {
    const netout::SenderStats s = sender->stats();
    out.push_back({sender->name(), s.frames, s.dropped, s.connections > 0, sender->fps()});
  }
  std::sort(out.begin(), out.end(), [](const OutputStat& a, const OutputStat& b) { return a.name < b.name; });
  return out;
}

bool outputsAvailable(std::string* error) { return platform().available(error); }

std::unique_ptr<netout::Sender> makeSender(const netout::SenderPlan& plan, std::string* error) {
  auto sender = std::make_unique<SyphonSender>(plan.name);
  // The caller gets a sender object even on failure, with ok() false and no thread running.
  if (!sender->ok() && error) *error = "unable to create the Syphon server";
  return sender;
}

}  // namespace brv::syphon
