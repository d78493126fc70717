// The error a call the remote-caller policy refuses throws, before anything
// runs (a file or address it may not use, the free-space floor, a function
// enhanced security keeps local): the HTTP API answers it 403, not as a
// failure of the function.
#pragma once

#include "state/api_error.h"

namespace brv {

class ApiRefusal : public ApiError {
 public:
  using ApiError::ApiError;
};

// A remote caller's call turned away at its door because the program is
// behind with what the call would add to (a writer whose queue is full):
// nothing ran, and sending it again later is safe. The doors answer it
// busy (HTTP 503).
class ApiBusy : public ApiRefusal {
 public:
  using ApiRefusal::ApiRefusal;
};

}  // namespace brv
