// The Replace Source dialog: gives a Placeholder input its real source (a
// camera or capture device, a video or image file, an NDI source, a web
// page or a colour) in place, so the input keeps its key and number and
// every layout, overlay and shortcut that refers to it shows the new
// source. One dialog per request; modeless, deleted when closed.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace brv {
class InputList;
class Window;
}

namespace brv::workspace {

struct PlatformCamera {
  QString id;
  QString name;
};
// The cameras of the machine; the composition root fills it.
std::function<std::vector<PlatformCamera>()>& platformCameras();

// Opens a dialog for the input; nothing when no input has the key.
// The dialog replaces the input's source through `inputs`.
Window* openReplaceDialog(InputList& inputs, const std::string& key);

}  // namespace brv::workspace
