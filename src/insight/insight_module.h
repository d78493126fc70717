// The module "insight": the loudness meter and the as-run log.
#pragma once

#include <chrono>
#include <functional>

class QPainter;
class QRect;

namespace brv {
struct ModuleContext;
}

namespace brv::insight {

void init(ModuleContext& context);
void shutdown();

// Registers the loudness functions, status readout and route, and starts
// the live measurement.
void initLoudness(ModuleContext& context);

// Registers the as-run log's functions and route, then starts the log.
void initAsRun(ModuleContext& context);

// How long an HTTP as-run answer waits for a free text slot before it is
// answered busy (503 with kAsRunTextBusy); tests shorten it.
inline constexpr std::chrono::milliseconds kAsRunTextWait{15000};
inline constexpr const char* kAsRunTextBusy =
    "Busy: other as-run answers are being written; ask again in a moment";
void setAsRunTextWait(std::chrono::milliseconds wait);
// Test seam: called on the server's worker with a text slot held, before
// an HTTP as-run answer's text is made.
std::function<void()>& asRunTextHeld();

// The marker flash, painted by the ui module over the Output monitor's
// picture (`area`) while a marker's text shows; nothing on other monitors.
void paintFlash(QPainter& painter, const QRect& area, bool output);

}  // namespace brv::insight
