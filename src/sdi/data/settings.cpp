/*
 * Converts the SDI settings to and from JSON and holds the process-wide instance. A single field
 * list drives writing, strict merging and lenient merging, so all three agree on keys and types.
 * The instance is an immutable object behind a shared pointer: a change installs a new object, and
 * readers go on using the one they took.
 */
#include "sdi/data/settings.h"

#include <QtGlobal>

namespace brv::sdidata {

namespace {

using nlohmann::json;

// Every field with its key, for writing and for reading.
template <typename Settings, typename F>
void eachField(Settings& s, F&& f) {
  // A field missing from this list is neither written nor read back. The keys are also those of
  // stored settings, so renaming one makes its old value be ignored.
  f("tcMode", s.tcMode);
  f("tcInput", s.tcInput);
  f("tcStart", s.tcStart);
  f("userBits", s.userBits);
  f("dropFrame", s.dropFrame);
  f("recordTrigger", s.recordTrigger);
  f("recordingTimecode", s.recordingTimecode);
  f("passAnc", s.passAnc);
  f("passCamera", s.passCamera);
  f("cea608", s.cea608);
  f("teletext", s.teletext);
  f("teletextPage", s.teletextPage);
  f("afd", s.afd);
  f("afdWide", s.afdWide);
  f("hdr", s.hdr);
  f("maxCll", s.maxCll);
  f("maxFall", s.maxFall);
  f("maxLum", s.maxLum);
  f("minLum", s.minLum);
  f("tally", s.tally);
  f("cameraControl", s.cameraControl);
  f("tenBit", s.tenBit);
  f("tileCamRec", s.tileCamRec);
  f("tileCamRecBlink", s.tileCamRecBlink);
  f("tileTimecode", s.tileTimecode);
}

// Strings only from strings, bools only from bools, numbers from numbers:
// the JSON library would read a number into a bool.
template <typename T>
bool fits(const json& v) {
  if constexpr (std::is_same_v<T, bool>) return v.is_boolean();
  else if constexpr (std::is_same_v<T, std::string>) return v.is_string();
  else return v.is_number();
}

// Keeps the page within 100 to 899: 99 becomes 100 and 900 becomes 899.
void clampPage(SdiSettings& s) {
  if (s.teletextPage < 100) s.teletextPage = 100;
  if (s.teletextPage > 899) s.teletextPage = 899;
}

}  // namespace

json toJson(const SdiSettings& settings) {
  json out = json::object();
  eachField(settings, [&out](const char* key, const auto& field) { out[key] = field; });
  return out;
}

void mergeSettings(SdiSettings& settings, const json& changes) {
  if (!changes.is_object()) return;
  // Work happens on a copy because a wrong type throws midway; the caller's record is assigned
  // only once every key has passed.
  SdiSettings copy = settings;
  eachField(copy, [&changes](const char* key, auto& field) {
    using T = std::decay_t<decltype(field)>;
    const auto it = changes.find(key);
    if (it == changes.end()) return;
    if (!fits<T>(*it))
      throw json::type_error::create(302, std::string("type must match for \"") + key + "\"", &*it);
    if constexpr (std::is_same_v<T, int32_t>) {
      // Limited as a double first, since casting a value outside the int32_t range is undefined.
      // Fractions are cut off: 888.9 gives 888, while 5e9 gives 1000000000, which clampPage then
      // brings down to 899.
      const double v = it->template get<double>();
      field = v < -1e9 ? -1000000000 : (v > 1e9 ? 1000000000 : static_cast<int32_t>(v));
    } else {
      field = it->template get<T>();
    }
  });
  clampPage(copy);
  settings = copy;
}

void mergeSettingsLeniently(SdiSettings& settings, const json& changes) {
  if (!changes.is_object()) return;
  json usable = json::object();
  std::string wrong;
  // Lends only its field names and types; its values are not read. With {"tally": 1, "hdr":
  // "Off"}, hdr goes into `usable` and tally into the warning, so the strict merge below meets no
  // wrong type.
  SdiSettings probe;
  eachField(probe, [&](const char* key, auto& field) {
    using T = std::decay_t<decltype(field)>;
    const auto it = changes.find(key);
    if (it == changes.end()) return;
    if (fits<T>(*it)) usable[key] = *it;
    else wrong += (wrong.empty() ? "" : ", ") + std::string(key);
  });
  if (!wrong.empty())
    qWarning("SDI data settings: ignoring stored values of the wrong type (%s)", wrong.c_str());
  mergeSettings(settings, usable);
}

std::mutex& settingsMutex() {
  static std::mutex m;
  return m;
}

namespace {
// Replaced whole, so a reader may keep its snapshot without a copy.
std::shared_ptr<const SdiSettings>& instance() {
  static std::shared_ptr<const SdiSettings> s = std::make_shared<const SdiSettings>();
  return s;
}
}  // namespace

std::shared_ptr<const SdiSettings> sharedSettings() {
  // The lock covers only the copying of the pointer; the settings behind it are const and can be
  // read without it.
  std::lock_guard lock(settingsMutex());
  return instance();
}

SdiSettings currentSettings() { return *sharedSettings(); }

void replaceSettings(const SdiSettings& settings) { exchangeSettings(settings); }

SdiSettings exchangeSettings(const SdiSettings& settings) {
  auto next = std::make_shared<const SdiSettings>(settings);
  std::shared_ptr<const SdiSettings> before;
  {
    std::lock_guard lock(settingsMutex());
    // Keeps the replaced object alive past the unlock, so the returned copy is made outside the
    // lock. Two concurrent callers each get the settings they themselves replaced.
    before = instance();
    instance() = std::move(next);
  }
  return *before;
}

}  // namespace brv::sdidata
