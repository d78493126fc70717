// The picture functions of one input: alpha, frame delay, deinterlacing,
// sharpening and mirroring, the colour correction (reset, automatic, chart
// match switches, a preset file, hue and saturation), the main position's
// pan, zoom and crop, and the slide settings of Photos and PowerPoint inputs.
#pragma once

namespace brv {

// Attaches their handlers to the catalog entries; a second call changes
// nothing.
void registerPictureFunctions();

}  // namespace brv
