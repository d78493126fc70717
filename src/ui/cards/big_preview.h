// One input's picture, large, in a borderless window over the main window;
// a corner button makes it cover the whole screen and back. One window at a
// time: asking again for the same input closes it, for another replaces it.
#pragma once

#include <QRect>
#include <QSize>
#include <string>

class QWidget;

namespace brv {

class Engine;

// Opens, replaces or closes the big preview; the window now open for
// `inputKey`, or null when the call closed it.
QWidget* openBigPreview(Engine& engine, const std::string& inputKey);
// The key the open big preview shows; empty when none is open.
std::string bigPreviewKey();

// The window's rectangle: the output size fitted, aspect kept, into 90 % of
// the available screen area and centred in it.
QRect bigPreviewRect(QSize output, const QRect& available);

}  // namespace brv
