// A call queued to an object that lives on another thread, through Qt's
// event queue (QMetaObject::invokeMethod, queued or blocking). Qt is not
// built with ThreadSanitizer and its queue's lock is invisible to it, so
// under that sanitizer the two ends are marked as that lock orders them:
// the move of the call into Qt's queue, the last write the sending thread
// makes to it, hands it to the receiving thread, which takes it over before
// it reads anything of it (and, for a blocking call, hands it back before
// the caller goes on). Everything the call itself does stays checked, so a
// race in it is reported. In other builds these are
// QMetaObject::invokeMethod itself.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <type_traits>
#include <utility>

#include "app/thread_handoff.h"

namespace brv {

#if defined(__SANITIZE_THREAD__)
namespace queued_detail {

// Carried last in the queued call: each copy or move of it, the last write
// the sending thread makes to the copy Qt keeps, hands that copy on, and the
// call takes its own copy over before it reads anything of it; so does the
// copy's destruction, before the call's own, for a call Qt drops unrun (its
// receiver gone with calls still queued). The mark is the copy's own
// address, so it holds whatever thread the call runs on (an object may move
// to another thread before its queued calls run).
struct HandOffMark {
  HandOffMark() = default;
  HandOffMark(const HandOffMark&) { handOff(this); }
  HandOffMark& operator=(const HandOffMark&) = delete;
  ~HandOffMark() { takeOver(this); }
};

// Carried after the call: the end of the call is handed to whichever thread
// frees it (Qt drops its last hold on the queued call on the receiving
// thread or, when that ran first, on the sending one), and for a blocking
// call to the caller, who takes it over once its wait returns.
struct EndMark {
  void* answer = nullptr;  // the blocked caller's, or none
  explicit EndMark(void* where) : answer(where) {}
  EndMark(const EndMark& other) : answer(other.answer) {}
  EndMark& operator=(const EndMark&) = delete;
  ~EndMark() { takeOver(this); }
};

template <typename F>
struct MarkedCall {
  F call;
  EndMark end;  // ends before the call does
  HandOffMark mark;

  void operator()() {
    takeOver(&mark);
    call();
    // Nothing of this call is touched after its end is handed on.
    void* const answer = end.answer;
    handOff(&end);
    if (answer) handOff(answer);
  }
};

}  // namespace queued_detail
#endif

// Queues `call` to run on `context`'s thread; false when Qt refused it.
template <typename F>
bool queueCall(QObject* context, F&& call) {
#if defined(__SANITIZE_THREAD__)
  using Call = queued_detail::MarkedCall<std::decay_t<F>>;
  return QMetaObject::invokeMethod(
      context,
      Call{std::forward<F>(call), queued_detail::EndMark(nullptr), queued_detail::HandOffMark()},
      Qt::QueuedConnection);
#else
  return QMetaObject::invokeMethod(context, std::forward<F>(call), Qt::QueuedConnection);
#endif
}

// Runs `call` on `context`'s thread (never this one) and waits for its end.
template <typename F>
bool callAndWait(QObject* context, F&& call) {
#if defined(__SANITIZE_THREAD__)
  using Call = queued_detail::MarkedCall<std::decay_t<F>>;
  char answered = 0;
  const bool ran = QMetaObject::invokeMethod(
      context,
      Call{std::forward<F>(call), queued_detail::EndMark(&answered), queued_detail::HandOffMark()},
      Qt::BlockingQueuedConnection);
  takeOver(&answered);
  return ran;
#else
  return QMetaObject::invokeMethod(context, std::forward<F>(call), Qt::BlockingQueuedConnection);
#endif
}

}  // namespace brv
