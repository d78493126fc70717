/*
 * Keeps the engine pointer that the output windows share and runs catalog functions through it,
 * showing a failure to the user as an error message.
 */
#include "ui/outputs/window_services.h"

#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "state/function_call.h"
#include "ui/kit/toast.h"

namespace brv::outputwindows {

namespace {
// Not owned: it is stored and handed out here, never deleted.
Engine* g_engine = nullptr;
}

void setEngine(Engine* engine) { g_engine = engine; }
Engine* engine() { return g_engine; }

bool runFunction(const std::string& name, const std::string& value, const std::string& input) {
  // Shown as it stands if no engine is set.
  std::string error = "The outputs are not running";
  if (g_engine && g_engine->functions().tryExecute(makeCall(name, input, value), &error)) return true;
  showError(QString::fromStdString(error), "Brivane Error");
  return false;
}

QString escaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

}  // namespace brv::outputwindows
