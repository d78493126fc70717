// The Add Input dialog's page "Custom (Python)": an example or a .py file,
// a processing size and, for an example, an editable copy; one new input.
#pragma once

#include "app/registries/input_pages.h"

class QWidget;

namespace brv::custom {

// Builds the page and stores its answer in `collect`.
QWidget* inputPage(InputPageRegistry::NewInputs& collect);

}  // namespace brv::custom
