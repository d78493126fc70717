/*
 * Forwards time, input lookup and deferred work to the objects the struct refers to.
 */
#include "engine/functions/function_services.h"

#include <QTimer>

#include "engine/engine_clock.h"
#include "engine/inputs/input_reference.h"

namespace brv {

double FunctionServices::now() const { return time.now(); }
std::int64_t FunctionServices::wallMs() const { return time.wallMs(); }
double FunctionServices::fps() const { return time.fps(); }

InputState* FunctionServices::resolve(const std::string& text, bool previewWhenEmpty) const {
  return resolveInput(store, text, previewWhenEmpty);
}

void FunctionServices::runLater(std::function<void()> fn) const {
  // The owner is the timer's context, so the work runs on its thread, and is dropped if the owner
  // is destroyed first.
  QTimer::singleShot(0, &owner, std::move(fn));
}

}  // namespace brv
