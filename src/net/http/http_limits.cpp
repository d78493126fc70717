#include "net/http/http_limits.h"

#include <algorithm>

#include "net/limits.h"

namespace brv::net::http {

std::size_t workerCap() {
  // Each worker serves one connection; the descriptors left after the
  // reserve bound how many can be open at once.
  const int connections = connectionCap(static_cast<int>(kMaxWorkers));
  return std::clamp<std::size_t>(static_cast<std::size_t>(connections), kBaseWorkers, kMaxWorkers);
}

}  // namespace brv::net::http
