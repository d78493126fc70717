// The error that named functions throw: its message is meant for the user
// and is what the control interfaces answer with.
#pragma once

#include <stdexcept>
#include <string>

namespace brv {

class ApiError : public std::runtime_error {
 public:
  explicit ApiError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace brv
