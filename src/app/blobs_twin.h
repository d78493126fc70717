// The modules' blobs of an opened show, cut into the way back's parts on
// the thread that read the show ahead of its install, each with the
// revision it had there (state/production_blobs.h), and shared, never
// changed, from then on: they are the very parts the way back takes the
// opened show in (WaybackPrepared), so the show's blobs are held beside it
// once. A copy of the production for a writer (a save, the Last Preset's
// whole file: app/preset_save_copy.h) shares every blob the production
// still holds under the twin's revision instead of copying it on the GUI
// thread; the writer puts the blob together from its parts.
#pragma once

#include <memory>

#include "app/wayback/show_parts.h"

namespace brv {

using BlobsTwin = std::shared_ptr<const WaybackPrepared>;

}  // namespace brv
