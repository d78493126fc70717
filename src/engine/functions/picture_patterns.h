// The pattern families of an input's picture: one layer's position and crop
// ("SetLayer3Zoom", "SetLayerDynamicX"), the effects ("Effect2On",
// "SetEffect1Strength") and the lift, gamma and gain of the colour
// correction ("SetCCGainRGB").
#pragma once

namespace brv {

// Registers the families; a second call changes nothing.
void registerPicturePatterns();

}  // namespace brv
