// The script injected into every document and frame of a browser page that
// diverts the page's sound into a capture graph of its own and posts it,
// in Base64 chunks of 1,024 stereo frames at 48 kHz, on the console with
// the page's tag.
#pragma once

#include <QString>

namespace brv::browser {

// The script with the page's tag in place.
QString captureScript(const QString& tag);

}  // namespace brv::browser
