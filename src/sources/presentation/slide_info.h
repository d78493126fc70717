// What a PowerPoint package says about its slides besides their pictures:
// the speaker notes, the hidden flags and the videos placed on each slide.
#pragma once

#include <QString>
#include <vector>

#include "sources/presentation/pptx/pptx_zip.h"

namespace brv::presentation {

struct SlideVideo {
  QString path;                     // a local, regular file
  double x = 0, y = 0, w = 0, h = 0;  // fractions of the slide
  bool loop = false;
  double trimStart = 0, trimEnd = 0;
  bool linked = false;  // a file beside the deck, not one taken out of it
};

// One entry per slide of the presentation's list, hidden ones included.
struct PptxSlideInfo {
  std::vector<std::vector<SlideVideo>> videos;
  std::vector<bool> hidden;
  bool hasVideos = false;
  std::vector<QString> notes;
  bool tooLarge = false;  // a member passed the package's caps
};

// Reads the deck; embedded videos are written to `mediaFolder`. Linked
// videos are used only when they are regular files below the deck's own
// folder; web addresses are skipped. Nothing here fails: what cannot be
// read is left out (with one log line for a refused video).
// `deckFolder` is the folder the deck lies in when `path` is not its name
// (a descriptor it is read through); empty: the folder of `path`.
PptxSlideInfo readPptxSlideInfo(const QString& path, const QString& mediaFolder,
                                PptxZipLimits limits = {}, const QString& deckFolder = {});

}  // namespace brv::presentation
