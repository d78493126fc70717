// The add-input page "Syphon": the running servers, refreshed every 1.5 s
// and on Refresh; the selected server becomes one new input.
#pragma once

#include "app/registries/input_pages.h"

class QListWidget;
class QWidget;

namespace brv::syphon {

QWidget* inputPage(InputPageRegistry::NewInputs& collect);
// Refills the list, keeping the selected server selected.
void fillServerList(QListWidget* list);

}  // namespace brv::syphon
