// The "Teams" page of the Add Input dialog: a meeting link, and on OK one
// new Teams input carrying the meeting setup.
#pragma once

#include <QString>
#include <vector>

#include "app/registries/input_pages.h"

class QWidget;

namespace brv::teams {

QWidget* inputPage(InputPageRegistry::NewInputs& accept);
// The page's answer for the text of its link field: one input, or none
// with `error` set when the text holds no meeting link. It also posts the
// join (a new link, or a stored one while the meeting is idle) or the
// Setup dialog (no link at all) for a later turn of the event loop.
std::vector<NewInput> acceptInput(QString& error, const QString& linkText);

}  // namespace brv::teams
