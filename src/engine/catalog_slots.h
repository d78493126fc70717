// Service slots through which one module offers a service to others without
// a link-time dependency. Each slot is a process-wide function object; an
// empty slot means the service is absent.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include <QPointF>
#include <QStringList>

#include "engine/view_kind.h"
#include "state/input_records.h"

class QEvent;

namespace brv {

struct Catalog {
  // Display name of a title template, by template id. Set by the titles
  // module at start-up.
  static std::function<std::string(const std::string&)>& titleName();
  // Initial title state of a title input of a template, by template id. Set
  // by the titles module at start-up.
  static std::function<TitleState(const std::string&)>& titleState();
  // Reads the title template of the title input with this key again. Set by
  // the titles module at start-up.
  static std::function<void(const std::string&)>& reloadTitle();
  // Reads the data-source bound fields of the title input with this key
  // again. Set by the data sources module.
  static std::function<void(const std::string&)>& refreshTitleData();
  // The folder a title template's relative pictures are read from, by
  // template id (empty for built-ins). Set by the titles module.
  static std::function<std::string(const std::string&)>& titleFolder();
  // Marks the title document or package a remote caller's input names (a
  // path or a template id) with the folders that caller's files may lie in:
  // it is then read only as that caller may read it. Set by the titles
  // module.
  static std::function<void(const std::string&, const QStringList&)>& remoteTitleFile();
  // The view an output source name shows (such as "Output 2"). Set by the
  // outputs module at start-up.
  static std::function<ViewKind(const std::string&)>& outputViewKind();
  // Forwards a mouse or wheel event over a monitor to the page of the Web
  // Browser input with this key, at a position normalised to its picture
  // (0 to 1 across and down); true when the page got it. Set by the browser
  // module.
  static std::function<bool(const std::string&, QEvent*, QPointF)>& browserInput();
  // Whether the page of the Web Browser input with this key takes the mouse
  // and the keyboard; (false, false) without a started page. Set by the
  // browser module.
  static std::function<std::pair<bool, bool>(const std::string&)>& browserFlags();
  // Whether a clip of the Video Delay input with this key is being saved.
  // Set by the video delay module.
  static std::function<bool(const std::string&)>& videoDelaySaving();
  // The video call service: this system's call id (empty: none), its cloud
  // status text ("off" when it does not run), the status of a connecting
  // Video Call input by key (empty: none) and the guest link of a hosting
  // input with this password. Set by the video call module.
  static std::function<std::string()>& callId();
  static std::function<std::string()>& callCloudStatus();
  static std::function<std::string(const std::string&)>& callClientStatus();
  static std::function<std::string(const std::string&)>& callLink();
  // Why the call server does not run once it failed to start ("port 8089
  // is taken by another program"); empty while it runs or starts.
  static std::function<std::string()>& callServerProblem();
};

}  // namespace brv
