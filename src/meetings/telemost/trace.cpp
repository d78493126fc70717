/*
 * Writes signalling messages to the log, cut to a length taken from the environment, after masking
 * credentials in a copy so that the caller's message is unchanged.
 */
#include "meetings/telemost/trace.h"

#include <QDebug>
#include <QString>
#include <QtGlobal>
#include <nlohmann/json.hpp>

#include "meetings/telemost/json_read.h"

namespace brv::telemost {
namespace {

// Walks objects and arrays recursively. A matching key has its whole value replaced, even an
// object or array.
void mask(nlohmann::json& v) {
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (it.key() == "credentials" || it.key() == "credential")
        it.value() = "***";
      else
        mask(it.value());
    }
  } else if (v.is_array()) {
    for (auto& e : v) mask(e);
  }
}

}  // namespace

int traceLevel() {
  // Read once, on first use; an unset or non-numeric variable gives 0, which turns the trace off.
  static const int level = [] {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue("BRV_TELEMOST_TRACE", &ok);
    return ok ? v : 0;
  }();
  return level;
}

std::string maskedText(const nlohmann::json& message) {
  nlohmann::json copy = message;
  mask(copy);
  return jr::dump(copy);
}

void trace(const char* prefix, const nlohmann::json& message) {
  const int level = traceLevel();
  if (level <= 0) return;
  // Masking comes before the cut, so a shortened line cannot show part of a credential.
  qInfo().noquote() << prefix << QString::fromStdString(maskedText(message)).left(level);
}

}  // namespace brv::telemost
