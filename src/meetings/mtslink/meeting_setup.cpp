#include "meetings/mtslink/meeting_setup.h"

#include <algorithm>

#include "app/store.h"
#include "meetings/mtslink/service.h"

namespace brv::mtslink {
namespace {

constexpr const char* kType = "MtsLink";

template <typename T>
T member(const nlohmann::json& j, const char* key, T fallback) {
  const auto it = j.find(key);
  if (it == j.end()) return fallback;
  if constexpr (std::is_same_v<T, bool>) {
    return it->is_boolean() ? it->template get<bool>() : fallback;
  } else if constexpr (std::is_same_v<T, int>) {
    return it->is_number() ? int(std::clamp<double>(it->template get<double>(), -1e9, 1e9)) : fallback;
  } else {
    return it->is_string() ? it->template get<std::string>() : fallback;
  }
}

}  // namespace

void to_json(nlohmann::json& j, const MeetingSetup& s) {
  j = {{"link", s.link},         {"name", s.name},    {"resolution", s.resolution}, {"videoSource", s.videoSource},
       {"audioSource", s.audioSource}, {"kbps", s.kbps}, {"direct", s.direct},        {"blackCards", s.blackCards}};
}

void from_json(const nlohmann::json& j, MeetingSetup& s) {
  if (!j.is_object()) return;
  const MeetingSetup d;
  s.link = member(j, "link", d.link);
  s.name = member(j, "name", d.name);
  s.resolution = member(j, "resolution", d.resolution);
  s.videoSource = member(j, "videoSource", d.videoSource);
  s.audioSource = member(j, "audioSource", d.audioSource);
  s.kbps = std::clamp(member(j, "kbps", d.kbps), 200, 4000);
  s.direct = member(j, "direct", d.direct);
  s.blackCards = member(j, "blackCards", d.blackCards);
}

const std::vector<std::string>& resolutions() {
  static const std::vector<std::string> list{"180P", "360P", "720P", "1080P"};
  return list;
}

const std::vector<std::string>& returnVideos() {
  static const std::vector<std::string> list{"Output 1", "Output 2", "Output 3", "Output 4", "None"};
  return list;
}

const std::vector<std::string>& returnAudios() {
  static const std::vector<std::string> list{"Master", "Bus A", "Bus B", "Bus C", "Bus D",
                                             "Bus E",  "Bus F", "Bus G", "None"};
  return list;
}

std::vector<std::string> inputKeys() {
  std::vector<std::string> keys;
  for (const InputState& in : Store::get().production.inputs)
    if (in.type == kType) keys.push_back(in.key);
  return keys;
}

nlohmann::json paramsOf(const std::string& key) {
  const InputState* in = Store::get().input(key);
  if (!in || !in->source.params || !in->source.params->is_object()) return nlohmann::json::object();
  return *in->source.params;
}

MeetingSetup setupOf(const std::string& key) {
  MeetingSetup s;
  const nlohmann::json own = paramsOf(key);
  if (own.contains("meeting")) {
    from_json(own["meeting"], s);
    return s;
  }
  for (const std::string& k : inputKeys()) {
    const nlohmann::json p = paramsOf(k);
    if (p.contains("meeting")) {
      from_json(p["meeting"], s);
      return s;
    }
  }
  return s;
}

void saveSetup(const MeetingSetup& setup, bool connect) {
  nlohmann::json stored;
  to_json(stored, setup);
  Store::get().update(
      [&](ProductionState& p) {
        for (InputState& in : p.inputs) {
          if (in.type != kType) continue;
          if (!in.source.params || !in.source.params->is_object()) in.source.params = nlohmann::json::object();
          (*in.source.params)["meeting"] = stored;
          if (!in.source.params->contains("resolution")) (*in.source.params)["resolution"] = setup.resolution;
        }
      },
      true);
  applySetup(setup, connect);
}

void changeSetup(const std::string& key, const std::function<void(MeetingSetup&)>& edit) {
  MeetingSetup s = setupOf(key);
  if (edit) edit(s);
  saveSetup(s, false);
}

void setParam(const std::string& key, const std::string& name, const nlohmann::json& value) {
  Store::get().update(
      [&](ProductionState& p) {
        for (InputState& in : p.inputs) {
          if (in.key != key) continue;
          if (!in.source.params || !in.source.params->is_object()) in.source.params = nlohmann::json::object();
          (*in.source.params)[name] = value;
          return;
        }
      },
      true);
}

void selectParticipant(const std::string& key, const std::string& name) { setParam(key, "participant", name); }

}  // namespace brv::mtslink
