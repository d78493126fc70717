// The feature modules of the application, in the order they start.
#pragma once

#include <vector>

#include "engine/module.h"

namespace brv {

std::vector<Module> applicationModules();

}  // namespace brv
