#include "state/input_origin.h"

namespace brv {

namespace {

constexpr const char* kOrigin = "origin";

}  // namespace

CallOrigin inputOrigin(const InputSource& source) {
  CallOrigin origin;
  if (!source.params || !source.params->is_object()) return origin;
  const auto found = source.params->find(kOrigin);
  if (found != source.params->end()) jsonConvert(*found, origin);
  return origin;
}

void setInputOrigin(InputSource& source, CallOrigin origin) {
  if (!origin.remote()) {
    if (source.params && source.params->is_object()) source.params->erase(kOrigin);
    return;
  }
  if (!source.params || !source.params->is_object()) source.params = json::object();
  (*source.params)[kOrigin] = std::string(origin.name());
}

}  // namespace brv
