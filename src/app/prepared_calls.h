// Work a named function can do before it runs, away from the GUI thread. A
// caller that can wait for its answer (a TCP or HTTP controller) asks for
// its call to be readied first: the function's preparer checks the call on
// the GUI thread and returns the slow part (reading and parsing a file) as
// work for another thread. Once that work is done the caller runs the call
// as usual, inside a RunPrepared scope, and the function's handler takes
// what was readied instead of doing that work itself. A call nothing readies
// runs as it always did, and so does any call while too much readied work
// is waiting to be taken, so what waits in memory stays bounded.
//
// The preparers, prepareCall, RunPrepared and takePreparedCall belong to
// the GUI thread; a PreparedCall's work runs on any thread.
#pragma once

#include <any>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "state/call_origin.h"
#include "state/function_call.h"

namespace brv {

class PreparedCall : public std::enable_shared_from_this<PreparedCall> {
 public:
  using Work = std::function<std::any()>;
  // `function` and `key` say which call takes it (the function's name and,
  // say, the file it reads).
  PreparedCall(std::string function, std::string key, Work work);
  ~PreparedCall();
  PreparedCall(const PreparedCall&) = delete;
  PreparedCall& operator=(const PreparedCall&) = delete;

  const std::string& function() const { return function_; }
  const std::string& key() const { return key_; }

  // Any thread: does the work, once; what it returns or throws is kept.
  void run();
  // Does the work on the preparing thread, then calls `done` there; the
  // call is held until then. Made with std::make_shared only.
  void start(std::function<void()> done);
  bool ready() const;
  // After the work: its value, moved out, or what it threw, rethrown.
  std::any take();

 private:
  std::string function_;
  std::string key_;
  Work work_;
  mutable std::mutex mutex_;
  bool ready_ = false;
  bool counted_ = true;  // counted among the readied calls not yet taken
  std::any value_;
  std::exception_ptr error_;

  friend void releasePrepared(PreparedCall& prepared);
};

// Returns the work that readies a call, or null when the call has nothing
// to ready or cannot be readied (it then runs and answers as it would
// have). Never throws.
using CallPreparer =
    std::function<std::shared_ptr<PreparedCall>(const FunctionCall& call, CallOrigin origin)>;
// One preparer per function name (matched without regard to case).
void setCallPreparer(const std::string& function, CallPreparer preparer);
void removeCallPreparer(const std::string& function);

// The most readied calls (started, or done and not yet run) at one time;
// beyond it calls run without being readied.
inline constexpr std::size_t kMaxPreparedCalls = 2;
// The readied work for `call`, not started; null when none.
std::shared_ptr<PreparedCall> prepareCall(const FunctionCall& call, CallOrigin origin);
// Readied calls started or done and not yet run.
std::size_t preparedCallsWaiting();

// While one lives the call being run may take `prepared` (null: nothing).
// What its handler left untaken is freed on a worker when the scope ends.
class RunPrepared {
 public:
  explicit RunPrepared(std::shared_ptr<PreparedCall> prepared);
  ~RunPrepared();
  RunPrepared(const RunPrepared&) = delete;
  RunPrepared& operator=(const RunPrepared&) = delete;

 private:
  std::shared_ptr<PreparedCall> prepared_;
  std::shared_ptr<PreparedCall> outer_;
};

// The handler's side: what was readied for this function and key, once,
// when the running call has it and the work is done; null otherwise.
std::shared_ptr<PreparedCall> takePreparedCall(const std::string& function, const std::string& key);

}  // namespace brv
