/*
 * Carries one outcome from the thread that does the work to whoever waits for it, and keeps the
 * GUI thread's stack of scopes that decides which call may have one. A door opens a LaterAnswers
 * scope, the handler inside asks laterAnswer() for an answer, and the door takes it and waits. The
 * first finish() settles the outcome, be it the work's or giveUp()'s, and later ones are dropped.
 * Refusals that no caller waits for go to a separate set of listeners.
 */
#include "app/later_answer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <utility>

#include "app/gui_thread.h"

namespace brv {

namespace {

LaterAnswers*& innermost() {
  static LaterAnswers* scope = nullptr;
  return scope;
}

// Letter case is ignored, so `SaveShow` and `saveshow` are one function.
bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

void LaterAnswer::finish(const std::string& error) {
  std::vector<Done> waiting;
  {
    std::lock_guard lock(mutex_);
    // error_ holding a value, even an empty string for success, marks the answer as settled.
    if (error_) return;
    error_ = error;
    // Swapped out so the callbacks run without the lock and may call back into this object.
    waiting.swap(waiting_);
  }
  condition_.notify_all();
  for (Done& done : waiting) done(error);
}

void LaterAnswer::whenDone(Done done) {
  std::unique_lock lock(mutex_);
  if (!error_) {
    waiting_.push_back(std::move(done));
    return;
  }
  const std::string error = *error_;
  lock.unlock();
  done(error);
}

std::optional<std::string> LaterAnswer::wait(const std::atomic<bool>* stop) {
  std::unique_lock lock(mutex_);
  while (!error_) {
    if (stop && stop->load(std::memory_order_acquire)) return std::nullopt;
    if (deadline_ && std::chrono::steady_clock::now() >= *deadline_) {
      // giveUp() takes the same mutex, so it is released first. On return error_ is set, by the
      // bound or by the work, and the loop ends.
      lock.unlock();
      giveUp();
      lock.lock();
      continue;
    }
    // Setting `stop` does not signal the condition, so the wait wakes at least every 50 ms to look
    // at it and at the deadline.
    condition_.wait_for(lock, std::chrono::milliseconds(50));
  }
  return error_;
}

void LaterAnswer::boundWithin(std::chrono::milliseconds within, std::function<bool()> withdraw,
                              std::string busy, std::string underWay) {
  std::lock_guard lock(mutex_);
  deadline_ = std::chrono::steady_clock::now() + within;
  withdraw_ = std::move(withdraw);
  busy_ = std::move(busy);
  underWay_ = std::move(underWay);
}

std::optional<std::chrono::steady_clock::time_point> LaterAnswer::deadline() const {
  std::lock_guard lock(mutex_);
  return deadline_;
}

void LaterAnswer::giveUp() {
  std::function<bool()> withdraw;
  {
    std::lock_guard lock(mutex_);
    if (error_ || !deadline_) return;
    withdraw = withdraw_;
  }
  // Taken back outside the lock: the work's own end may finish meanwhile,
  // and then its outcome stands.
  const bool back = withdraw && withdraw();
  std::string words;
  {
    std::lock_guard lock(mutex_);
    if (error_) return;
    words = back ? busy_ : underWay_;
  }
  // Both flags are set before finish(), whose callbacks may read them.
  withdrawn_ = back;
  gaveUp_ = true;
  finish(words);
}

// Scopes nest: outer_ remembers the one in force and the destructor puts it back, so they must end
// in the reverse order of their making.
LaterAnswers::LaterAnswers(std::string function)
    : function_(std::move(function)), outer_(innermost()) {
  BRV_GUI_THREAD_ONLY();
  innermost() = this;
}

LaterAnswers::~LaterAnswers() { innermost() = outer_; }

std::shared_ptr<LaterAnswer> LaterAnswers::take() { return std::exchange(later_, nullptr); }

std::string laterAnswersFunction() {
  BRV_GUI_THREAD_ONLY();
  const LaterAnswers* scope = innermost();
  return scope ? scope->function_ : std::string();
}

std::shared_ptr<LaterAnswer> laterAnswer(const std::string& function) {
  BRV_GUI_THREAD_ONLY();
  LaterAnswers* scope = innermost();
  // One answer a call, for the function called: a call it makes of
  // another function waits itself, so its steps stay in their order.
  if (!scope || scope->later_ || !sameName(scope->function_, function)) return nullptr;
  scope->later_ = std::make_shared<LaterAnswer>();
  return scope->later_;
}

namespace {

std::atomic<std::chrono::milliseconds::rep>& answerBound() {
  static std::atomic<std::chrono::milliseconds::rep> bound{kLaterAnswerBound.count()};
  return bound;
}

}  // namespace

std::chrono::milliseconds laterAnswerBound() { return std::chrono::milliseconds(answerBound()); }

// Answers already bounded keep the deadline they were given.
void setLaterAnswerBound(std::chrono::milliseconds bound) { answerBound() = bound.count(); }

std::shared_ptr<LaterAnswer> laterAnswerOfSteps(const std::string& function) {
  std::shared_ptr<LaterAnswer> later = laterAnswer(function);
  if (later) later->takesOwnTurns();
  return later;
}

namespace {

std::map<int, LateRefusalListener>& lateRefusalListeners() {
  static std::map<int, LateRefusalListener> listeners;
  return listeners;
}

}  // namespace

int addLateRefusalListener(LateRefusalListener listener) {
  BRV_GUI_THREAD_ONLY();
  // Ids start at 1 and count up without reuse, so removing a stale one does nothing.
  static int next = 0;
  lateRefusalListeners().emplace(++next, std::move(listener));
  return next;
}

void removeLateRefusalListener(int id) {
  BRV_GUI_THREAD_ONLY();
  lateRefusalListeners().erase(id);
}

void tellLateRefusal(const std::string& function, const std::string& text) {
  BRV_GUI_THREAD_ONLY();
  // A listener may come or go meanwhile: each is told from a copy.
  const std::map<int, LateRefusalListener> listeners = lateRefusalListeners();
  for (const auto& [id, listener] : listeners) listener(function, text);
}

}  // namespace brv
