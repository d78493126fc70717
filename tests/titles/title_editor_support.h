// Helpers shared by the Title Editor's tests.
#pragma once

#include <string>

#include "state/input_records.h"

namespace brv::test {

inline TitleField titleField(const std::string& name, const std::string& type, const std::string& value) {
  TitleField f;
  f.name = name;
  f.type = type;
  f.value = value;
  return f;
}

}  // namespace brv::test
