/*
 * Converts the settings records to and from JSON through one field list per record, which the
 * writer and the reader share, so both use the same keys.
 */
#include "state/app_settings.h"

#include "state/settings_fields.h"

namespace brv {

using settings_detail::readFields;
using settings_detail::writeFields;

namespace {

constexpr auto kWindowFields = [](auto& r, auto&& f) {
  f("x", r.x);
  f("y", r.y);
  f("width", r.width);
  f("height", r.height);
  f("maximized", r.maximized);
};

constexpr auto kVstFields = [](auto& r, auto&& f) { f("folders", r.folders); };

// Wraps the function template, which can't itself be passed as a value; `r` is const when writing.
constexpr auto kSettingsFields = [](auto& r, auto&& f) { forEachSettingsSection(r, f); };

}  // namespace

// Nothing ties these strings to the field lists: a key renamed there, such as "web" in
// forEachSettingsSection, must be renamed here too, or "/web/password" no longer leads to the
// secret.
std::vector<std::string> secretSettingPaths() {
  return {
      "/outputs/slots/*/srtSettings/passphrase",
      "/web/password",
      "/web/callToken",
      "/streaming/profiles/*/destinations/*/key",
      "/streaming/profiles/*/destinations/*/password",
      "/streaming/profiles/*/destinations/*/urlSecret",
  };
}

void to_json(json& j, const WindowGeometry& r) { writeFields(j, r, kWindowFields); }
void from_json(const json& j, WindowGeometry& r) { readFields(j, r, kWindowFields); }
void to_json(json& j, const VstSettings& r) { writeFields(j, r, kVstFields); }
void from_json(const json& j, VstSettings& r) { readFields(j, r, kVstFields); }
void to_json(json& j, const AppSettings& r) { writeFields(j, r, kSettingsFields); }
void from_json(const json& j, AppSettings& r) { readFields(j, r, kSettingsFields); }

}  // namespace brv
