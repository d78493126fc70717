// The Add Input page "Placeholder": a name, one of the eight colours and a
// preview of the slate.
#pragma once

#include "app/registries/input_pages.h"

namespace brv::workspace {

InputPage placeholderPage();

}  // namespace brv::workspace
