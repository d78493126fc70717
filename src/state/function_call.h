// One named function invocation: parameter name to parameter text, ordered by
// name. The keys in common use are "Function", "Input", "Value", "Mix",
// "Duration", "SelectedName" and "SelectedIndex".
#pragma once

#include <map>
#include <string>

namespace brv {

class FunctionCall : public std::map<std::string, std::string> {
 public:
  FunctionCall() = default;
  explicit FunctionCall(std::string name) { emplace("Function", std::move(name)); }

  // A copy of the parameter, or "" when the call lacks it.
  std::string get(const std::string& key) const {
    auto it = find(key);
    return it == end() ? std::string() : it->second;
  }
  bool has(const std::string& key) const { return find(key) != end(); }
  std::string param(const std::string& key) const { return get(key); }
  void set(const std::string& key, std::string value) { (*this)[key] = std::move(value); }

  std::string function() const { return get("Function"); }
  std::string input() const { return get("Input"); }
  std::string value() const { return get("Value"); }
};

// A call from a function name, an input and a value; "Input" and "Value" are
// set only when not empty, "Function" always.
FunctionCall makeCall(std::string function, std::string input = {}, std::string value = {});

}  // namespace brv
