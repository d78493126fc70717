#include "state/function_call.h"

namespace brv {

FunctionCall makeCall(std::string function, std::string input, std::string value) {
  FunctionCall call;
  call["Function"] = std::move(function);
  if (!input.empty()) call["Input"] = std::move(input);
  if (!value.empty()) call["Value"] = std::move(value);
  return call;
}

}  // namespace brv
