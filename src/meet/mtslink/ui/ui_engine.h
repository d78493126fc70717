// The engine the MTS Link windows add inputs through, set when the user
// interface registers.
#pragma once

namespace brv {
class Engine;
}

namespace brv::mtslink {

Engine* uiEngine();
void setUiEngine(Engine* engine);

}  // namespace brv::mtslink
