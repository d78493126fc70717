// A call whose answer comes after it returns. A remote caller's server that
// can wait off the GUI thread (a TCP or HTTP controller) runs the call in a
// LaterAnswers scope; a handler whose work goes on elsewhere (a save on the
// background writer) then takes a LaterAnswer instead of holding the GUI
// thread until that work is done, and finishes it when the work is over. The
// server waits for it on its own thread and answers with its outcome.
// Without such a scope (the operator, scripts, calls inside other calls)
// laterAnswer() gives nothing and the handler waits as it always did.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace brv {

class LaterAnswer {
 public:
  using Done = std::function<void(const std::string& error)>;

  // Any thread, once: the work is over; `error` empty when it succeeded.
  void finish(const std::string& error);
  // Calls `done` with the outcome once there is one: at once, here, when
  // there is, else on the thread that finishes it.
  void whenDone(Done done);
  // Waits on the calling thread: the outcome, or nothing when `stop` was
  // set first. Past the answer's bound it gives up (giveUp).
  std::optional<std::string> wait(const std::atomic<bool>* stop);

  // The handler's side, before it returns: the caller waits for the work at
  // most `within`. Past it `withdraw` (when given) takes the work back if
  // it has not started yet, and the answer is `busy` (nothing was done);
  // else it is `underWay`, which says that the work goes on and where to
  // see it end. The work's own outcome then comes too late and is dropped.
  void boundWithin(std::chrono::milliseconds within, std::function<bool()> withdraw,
                   std::string busy, std::string underWay);
  // The door's side: when it stops waiting (giveUp), if the answer is
  // bounded.
  std::optional<std::chrono::steady_clock::time_point> deadline() const;
  // Any thread: past the deadline, the answer is the bound's words unless
  // the outcome came first.
  void giveUp();
  // The answer was the bound's: the work taken back (`withdrawn`, the
  // caller told busy) or still under way.
  bool gaveUp() const { return gaveUp_.load(); }
  bool withdrawn() const { return withdrawn_.load(); }

  // Whether the caller's turn stays held until the answer comes: so for
  // work the call left to a writer (a save). Work that takes the caller's
  // own turns (a macro's first step, a scheduled event's call) lets the
  // turn go when the call returns, or it would wait for itself.
  bool keepsTurn() const { return keepsTurn_.load(); }
  // The handler's side, before it returns: the answer's work takes turns
  // of its own.
  void takesOwnTurns() { keepsTurn_ = false; }

 private:
  mutable std::mutex mutex_;
  std::condition_variable condition_;
  std::optional<std::string> error_;
  std::vector<Done> waiting_;
  std::atomic<bool> keepsTurn_{true};
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  std::function<bool()> withdraw_;
  std::string busy_, underWay_;
  std::atomic<bool> gaveUp_{false};
  std::atomic<bool> withdrawn_{false};
};

// How long a caller waits for the work a call left to a writer (a save, a
// version of the show) before it is answered busy or told the work is
// still under way.
inline constexpr std::chrono::milliseconds kLaterAnswerBound{30000};
std::chrono::milliseconds laterAnswerBound();
// For tests: the bound from now on.
void setLaterAnswerBound(std::chrono::milliseconds bound);

// GUI thread: while one lives, the call of `function` being run may answer
// later; calls it makes of other functions answer as they return.
class LaterAnswers {
 public:
  explicit LaterAnswers(std::string function);
  ~LaterAnswers();
  LaterAnswers(const LaterAnswers&) = delete;
  LaterAnswers& operator=(const LaterAnswers&) = delete;

  // The answer the call left to come later, once; null when it answered
  // as it returned.
  std::shared_ptr<LaterAnswer> take();

 private:
  std::string function_;
  LaterAnswers* outer_;
  std::shared_ptr<LaterAnswer> later_;
  friend std::shared_ptr<LaterAnswer> laterAnswer(const std::string& function);
  friend std::string laterAnswersFunction();

  // Work that runs when no caller waits for its answer any more (a scheduled
  // event its timer fires, a macro's step after its caller was answered) and
  // is refused (by the free-space floor, the rules for remote callers or a
  // bound) shows the refusal in its own status and tells it here, so that the
  // listeners (OSC's feedback) pass it on to where controllers listen.
  // `function` is the refused call's, `text` what the item's status says.
  // GUI thread only.
  using LateRefusalListener =
      std::function<void(const std::string& function, const std::string& text)>;
  // Returns an id for removeLateRefusalListener.
  int addLateRefusalListener(LateRefusalListener listener);
  void removeLateRefusalListener(int id);
  void tellLateRefusal(const std::string& function, const std::string& text);
};

// The function whose call runs in the innermost LaterAnswers scope (a
// remote caller's door runs it now); empty outside one. GUI thread.
std::string laterAnswersFunction();

// The handler of `function`'s side: a new answer its caller waits for, or
// null when the caller cannot wait, or the call is one made inside another
// (the handler then waits itself).
std::shared_ptr<LaterAnswer> laterAnswer(const std::string& function);
// The same for an answer whose work takes the caller's turns of its own.
std::shared_ptr<LaterAnswer> laterAnswerOfSteps(const std::string& function);

// Work that runs when no caller waits for its answer any more (a scheduled
// event its timer fires, a macro's step after its caller was answered) and
// is refused (by the free-space floor, the rules for remote callers or a
// bound) shows the refusal in its own status and tells it here, so that the
// listeners (OSC's feedback) pass it on to where controllers listen.
// `function` is the refused call's, `text` what the item's status says.
// GUI thread only.
using LateRefusalListener =
    std::function<void(const std::string& function, const std::string& text)>;
// Returns an id for removeLateRefusalListener.
int addLateRefusalListener(LateRefusalListener listener);
void removeLateRefusalListener(int id);
void tellLateRefusal(const std::string& function, const std::string& text);

}  // namespace brv
