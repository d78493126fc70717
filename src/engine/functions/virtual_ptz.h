// The virtual PTZ camera: when no camera control takes a "PTZ..." call, the
// engine pans and zooms the input's own main position instead, a camera
// cut out of the input's picture.
#pragma once

namespace brv {

// Registers the "PTZ" family as the call hooks' fall-back; a second call
// changes nothing.
void registerVirtualPtz();

}  // namespace brv
