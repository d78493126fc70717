// How AddInput reads its Value: a type word, optionally followed by "|" and
// a location, turned into an input type and the source field the location
// fills.
#pragma once

#include <map>
#include <string>

#include "state/input_source.h"

namespace brv {

struct AddInputRequest {
  std::string type;     // the input type name ("Video" for an unknown word)
  InputSource source;   // the location in the field the type reads
};

// The type words AddInput knows (lower case) with the input type each makes.
const std::map<std::string, std::string>& addInputTypeWords();

// Splits at the first "|" without trimming; the type word matches the table
// in any letter case; further bars stay in the location.
AddInputRequest parseAddInputValue(const std::string& value);

}  // namespace brv
