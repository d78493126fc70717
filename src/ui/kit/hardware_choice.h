// "Use Hardware Encoder" boxes: where the machine has no hardware encoder
// for the codec, the box is shown off and disabled with the reason, and the
// stored choice is left as it is for a machine that has one.
#pragma once

#include <string>

class QCheckBox;

namespace brv {

// Shows `stored` on `box` when `encoder` (the hardware encoder found for the
// codec word "h264", "hevc", "av1") is not empty; otherwise off, disabled,
// the reason in the tooltip. The box's signals are blocked meanwhile, so
// the stored value is not written.
void showHardwareChoice(QCheckBox* box, const std::string& codec, const std::string& encoder,
                        bool stored);

}  // namespace brv
