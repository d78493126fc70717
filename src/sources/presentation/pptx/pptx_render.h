// The built-in PowerPoint renderer: each shown slide of a package drawn
// with QPainter into numbered pictures (Slide1.png ...), fitted into
// 1920 x 1080.
#pragma once

#include <QSize>
#include <QString>
#include <atomic>

#include "sources/presentation/pptx/pptx_zip.h"

namespace brv::presentation {

// Set once when the application quits: renders stop before their next slide.
extern std::atomic<bool> pptxQuitting;
extern std::atomic<int> pptxRendersInFlight;

// The picture size of a slide of this size in EMU: fitted into 1920 x 1080,
// rounded, each side made even.
QSize pptxPixelSize(double slideWidth, double slideHeight);

// Renders every shown slide into `outDir` (built in `outDir`.part, which
// takes its place only when complete; an older `outDir` stays until then).
// False with a message in `error` on failure; false without one when the
// application is quitting.
bool renderPptxSlides(const QString& path, const QString& outDir, QString* error,
                      PptxZipLimits limits = {});

// Connects the quit guard to the application (done by the first render).
void installPptxQuitGuard();
// The guard's body: sets pptxQuitting, waits up to 2 s for running renders.
void pptxQuitHook();

}  // namespace brv::presentation
