// Helpers of the Triggers page shared with its tests.
#pragma once

class QComboBox;

namespace brv {

// Refills the trigger's Input chooser: "Self", "Preview", "Output", then
// every input of the production; keeps the selection by data.
void fillTriggerInputs(QComboBox* combo);

}  // namespace brv
