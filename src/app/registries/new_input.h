// The record of one input to create: what every way of adding an input from
// the user interface ends in (the Add Input dialog's pages, the pages that
// modules register, capture-hardware providers).
#pragma once

#include <string>

#include "state/input_source.h"

namespace brv {

struct NewInput {
  std::string type;    // input type name the source registry builds
  InputSource source;  // only the members the producer sets are present
  std::string title;   // empty: the type's default title
};

}  // namespace brv
