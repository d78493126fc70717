// Pictures of the Output, the Preview or one input as the compositor draws
// them, read back at the output size. Tests put their own reader in place.
// GUI thread only (the read waits for the render thread).
#pragma once

#include <QImage>
#include <functional>
#include <string>

#include "engine/view_kind.h"

namespace brv {
class Engine;
}

namespace brv::workspace {

using ViewReader = std::function<QImage(const ViewKind&)>;
// Replaces the compositor's read-back (empty: the compositor again).
void setViewReader(ViewReader reader);

// An empty target or "Output": the Output; "Preview": the Preview; else the
// input the text names (number, key or title). Throws ApiError "Input not
// found: <target>"; a view without a picture gives a null image.
QImage grabView(Engine& engine, const std::string& target);

// Saved as 24-bit RGB PNG with its folders made; false when it fails.
bool savePicture(const QImage& image, const QString& path);

}  // namespace brv::workspace
