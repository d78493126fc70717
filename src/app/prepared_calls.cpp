/*
 * Runs the slow part of a function call ahead of time on one background thread and hands its
 * result to the GUI thread. prepareCall asks the function's registered preparer for a
 * PreparedCall, start queues its work, and RunPrepared makes it current for a scope in which
 * takePreparedCall can claim it. A shared count of calls still holding a place limits how many are
 * prepared.
 */
#include "app/prepared_calls.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <utility>

#include "app/background_free.h"
#include "app/give_back_memory.h"
#include "app/gui_thread.h"
#include "app/one_thread_pool.h"
#include "app/thread_handoff.h"

namespace brv {

namespace {

std::string lowerName(std::string name) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

std::map<std::string, CallPreparer>& preparers() {
  static std::map<std::string, CallPreparer> map;
  return map;
}

std::atomic<std::size_t>& waiting() {
  static std::atomic<std::size_t> count{0};
  return count;
}

QThreadPool& preparingPool() {
  // One thread: one file is read and parsed at a time, so two big opens
  // never hold two parsed documents at once.
  static OneThreadPool pool(10000);
  return pool;
}

// The readied call the running call may take.
std::shared_ptr<PreparedCall>& current() {
  static std::shared_ptr<PreparedCall> running;
  return running;
}

}  // namespace

// Reached from take, from the destructor and from RunPrepared; counted_ lets just the first one
// subtract, or the unsigned count would wrap below zero.
void releasePrepared(PreparedCall& prepared) {
  std::lock_guard lock(prepared.mutex_);
  if (!prepared.counted_) return;
  prepared.counted_ = false;
  waiting().fetch_sub(1);
}

PreparedCall::PreparedCall(std::string function, std::string key, Work work)
    : function_(std::move(function)), key_(std::move(key)), work_(std::move(work)) {
  waiting().fetch_add(1);
}

PreparedCall::~PreparedCall() { releasePrepared(*this); }

void PreparedCall::run() {
  Work work;
  {
    std::lock_guard lock(mutex_);
    if (ready_ || !work_) return;
    // Moving the work out under the lock makes a second run return at once, and running it
    // unlocked keeps ready() from waiting for it.
    work = std::move(work_);
  }
  std::any value;
  std::exception_ptr error;
  try {
    value = work();
  } catch (...) {
    error = std::current_exception();
  }
  // The work's own captures go here, on this thread.
  work = nullptr;
  std::lock_guard lock(mutex_);
  // Set under one lock with ready_, so whoever sees ready also finds the value or the error.
  value_ = std::move(value);
  error_ = error;
  ready_ = true;
}

void PreparedCall::start(std::function<void()> done) {
  // Holding self keeps the object alive until the task ends, so it must be owned by a shared_ptr.
  // The done callback runs on the pool's thread.
  std::function<void()> task = [self = shared_from_this(), done = std::move(done)] {
    takeOver(&preparingPool());
    self->run();
    // A parsed document is millions of small blocks, freed here by now.
    giveBackFreedMemory();
    if (done) done();
  };
  handOff(&preparingPool());
  preparingPool().start(std::move(task));
}

bool PreparedCall::ready() const {
  std::lock_guard lock(mutex_);
  return ready_;
}

std::any PreparedCall::take() {
  std::any value;
  std::exception_ptr error;
  {
    std::lock_guard lock(mutex_);
    value = std::move(value_);
    value_.reset();
    error = error_;
    error_ = nullptr;
  }
  // The place is given back before the rethrow, so failed work frees it too. A second take returns
  // an empty value.
  releasePrepared(*this);
  if (error) std::rethrow_exception(error);
  return value;
}

void setCallPreparer(const std::string& function, CallPreparer preparer) {
  BRV_GUI_THREAD_ONLY();
  preparers()[lowerName(function)] = std::move(preparer);
}

void removeCallPreparer(const std::string& function) {
  BRV_GUI_THREAD_ONLY();
  preparers().erase(lowerName(function));
}

std::size_t preparedCallsWaiting() { return waiting().load(); }

std::shared_ptr<PreparedCall> prepareCall(const FunctionCall& call, CallOrigin origin) {
  BRV_GUI_THREAD_ONLY();
  const auto found = preparers().find(lowerName(call.function()));
  // Checked before the preparer runs, because constructing a PreparedCall already raises the
  // count.
  if (found == preparers().end() || preparedCallsWaiting() >= kMaxPreparedCalls) return nullptr;
  try {
    return found->second(call, origin);
  } catch (...) {
    return nullptr;
  }
}

RunPrepared::RunPrepared(std::shared_ptr<PreparedCall> prepared)
    : prepared_(std::move(prepared)), outer_(std::move(current())) {
  BRV_GUI_THREAD_ONLY();
  // Set even when null, so a nested call cannot claim the outer call's result; the destructor puts
  // the outer one back.
  current() = prepared_;
}

RunPrepared::~RunPrepared() {
  current() = std::move(outer_);
  if (!prepared_) return;
  // What the call did not take (it was refused first) is no one's now.
  if (prepared_->ready()) {
    std::any left;
    try {
      left = prepared_->take();
    } catch (...) {
    }
    if (left.has_value()) freeValueInBackground(std::move(left));
  } else {
    // Its work may still be running, but its place is freed now; the later release in its
    // destructor does nothing.
    releasePrepared(*prepared_);
  }
}

std::shared_ptr<PreparedCall> takePreparedCall(const std::string& function,
                                               const std::string& key) {
  BRV_GUI_THREAD_ONLY();
  std::shared_ptr<PreparedCall>& running = current();
  if (!running || !running->ready() || running->key() != key ||
      lowerName(running->function()) != lowerName(function))
    return nullptr;
  // Clearing the slot lets a result be claimed once; a mismatch above leaves it there.
  return std::exchange(running, nullptr);
}

}  // namespace brv
