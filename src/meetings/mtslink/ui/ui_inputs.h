// The input list the MTS Link windows add inputs to, set when the user
// interface registers.
#pragma once

namespace brv {
class InputList;
}

namespace brv::mtslink {

InputList* uiInputs();
void setUiInputs(InputList* inputs);

}  // namespace brv::mtslink
