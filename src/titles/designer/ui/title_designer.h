// The Title Designer: the tool window that draws custom title documents
// (layers of text, rectangles, ellipses, images and tickers on a page) and
// saves them as title files that title inputs use as templates.
#pragma once

#include <QString>

namespace brv {
class InputList;
class Window;

// Shows (or raises) the one designer window; a new window opens `path`
// when given, else the sample document. Its "Add as Input" adds to
// `inputs`.
Window* showTitleDesigner(InputList& inputs, const QString& path);
Window* openTitleDesignerWindow(InputList& inputs, const QString& path);
// The open designer, or null.
Window* titleDesignerWindow();

}  // namespace brv
