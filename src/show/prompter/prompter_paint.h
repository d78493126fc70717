// Drawing a teleprompter picture in three stages (background with the
// reading band; the rows of the script; dimming, band edges, arrows and the
// countdown dial), so the input source can keep drawn rows in bands and only
// move them while scrolling. Sizes come from the layout. Any thread.
#pragma once

#include <QImage>
#include <QSize>

#include "show/prompter/prompter_layout.h"
#include "show/prompter/prompter_params.h"

class QPainter;

namespace brv::prompter {

void paintBackground(QPainter& painter, const PrompterParams& params, const PLayout& layout);
// Rows [first, end), the row of `first` starting at y = top.
void paintLines(QPainter& painter, const PrompterParams& params, const PLayout& layout, int first,
                int end, double top);
void paintOverlay(QPainter& painter, const PrompterParams& params, const PLayout& layout,
                  double countdownMs);
// One frame at scroll position `pos` (lines): line `pos` centred on the
// reading line, mirrored as the params say.
void paintPrompter(QPainter& painter, const QSize& frame, const PrompterParams& params,
                   const PLayout& layout, double pos, double countdownMs);
QImage renderPrompter(const PrompterParams& params, int width, int height, double pos);

// The centre of the reading line in pixels from the top.
double markerY(const PrompterParams& params, const PLayout& layout);

}  // namespace brv::prompter
