// The arithmetic of the picture pages that does not need a widget: the
// angle a split mask shows, where a picture sits in the frame, how a drag
// snaps to the frame's edges and centre, and the live guide lines.
#pragma once

#include <string>
#include <vector>

namespace brv {

struct MaskState;

// The angle the Mask page shows: for a split shape the stored angle plus
// the tilt of a rounding other than 0.1; whole degrees within -180..180.
double shownMaskAngle(const MaskState& mask);

}  // namespace brv
