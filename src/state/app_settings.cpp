#include "state/app_settings.h"

namespace brv {

void to_json(json& j, const WindowGeometry& r) {
  j = json::object();
  jsonPut(j, "x", r.x);
  jsonPut(j, "y", r.y);
  jsonPut(j, "width", r.width);
  jsonPut(j, "height", r.height);
  jsonPut(j, "maximized", r.maximized);
}
void from_json(const json& j, WindowGeometry& r) {
  if (!j.is_object()) return;
  jsonGet(j, "x", r.x);
  jsonGet(j, "y", r.y);
  jsonGet(j, "width", r.width);
  jsonGet(j, "height", r.height);
  jsonGet(j, "maximized", r.maximized);
}
void to_json(json& j, const AppSettings& r) {
  j = json::object();
  jsonPut(j, "window", r.window);
  jsonPut(j, "recentPresets", r.recentPresets);
  jsonPut(j, "ext", r.ext);
}
void from_json(const json& j, AppSettings& r) {
  if (!j.is_object()) return;
  jsonGet(j, "window", r.window);
  jsonGet(j, "recentPresets", r.recentPresets);
  jsonGet(j, "ext", r.ext);
}

}  // namespace brv
