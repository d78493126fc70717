// Mouse, wheel and key events delivered to a browser input's page, for the
// operator's hands on a monitor and for the harness's test commands.
#pragma once

#include <QPointF>

class QEvent;

namespace brv::browser {

class WebBrowserSource;

// Sends one mouse, wheel or key event to the page at a position normalised
// to its picture (clamped to 0..1), or a leave event (the pointer left the
// picture); true when it was sent (the source's mouse or keyboard flag
// allows it).
bool forwardInput(WebBrowserSource& source, QEvent* event, QPointF position);

}  // namespace brv::browser
