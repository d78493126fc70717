#include "app/wayback/show_identity.h"

#include <QUuid>
#include <mutex>

namespace brv {

namespace {

struct Identity {
  std::mutex lock;
  std::string onAir;
  std::string next;
};

Identity& identity() {
  static auto* held = new Identity;  // read by writers until the very end
  return *held;
}

std::string newIdentity() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

std::string recordText(const nlohmann::json& manifest, const char* key) {
  const auto record = manifest.find("record");
  if (record == manifest.end() || !record->is_object()) return {};
  const auto value = record->find(key);
  return value != record->end() && value->is_string() ? value->get<std::string>() : std::string();
}

}  // namespace

std::string waybackShowIdentity() {
  Identity& id = identity();
  std::lock_guard lock(id.lock);
  if (id.onAir.empty()) id.onAir = newIdentity();
  return id.onAir;
}

void beginWaybackShow() {
  Identity& id = identity();
  std::lock_guard lock(id.lock);
  id.onAir = id.next.empty() ? newIdentity() : std::exchange(id.next, std::string());
}

void continueWaybackShowAtInstall(std::string identity_) {
  Identity& id = identity();
  std::lock_guard lock(id.lock);
  id.next = std::move(identity_);
}

std::string waybackShowIdentityOf(const nlohmann::json& manifest) {
  if (!manifest.is_object()) return {};
  const auto show = manifest.find("show");
  return show != manifest.end() && show->is_string() ? show->get<std::string>() : std::string();
}

bool waybackSameShow(const nlohmann::json& a, const nlohmann::json& b) {
  const std::string ours = waybackShowIdentityOf(a), theirs = waybackShowIdentityOf(b);
  if (!ours.empty() || !theirs.empty()) {
    if (ours != theirs) return false;
    // A state is of the preset its record names: one that keeps this
    // show's identity beside another preset's record (a manifest copied
    // from another show's state) is not this show's. A record that names
    // no preset (a show never saved) tells nothing.
    const std::string nameA = recordText(a, "presetName"), pathA = recordText(a, "presetPath");
    const std::string nameB = recordText(b, "presetName"), pathB = recordText(b, "presetPath");
    if (pathA.empty() || pathB.empty()) return true;
    return nameA == nameB && pathA == pathB;
  }
  // Kept before identities were: the same preset, as far as their records
  // tell. A record that names none is of no show known.
  if (!a.is_object() || !b.is_object() || !a.contains("record") || !b.contains("record"))
    return false;
  const std::string name = recordText(a, "presetName");
  return !name.empty() && name == recordText(b, "presetName") &&
         recordText(a, "presetPath") == recordText(b, "presetPath");
}

std::string waybackShowWords(const nlohmann::json& manifest) {
  const std::string name = recordText(manifest, "presetName"),
                    path = recordText(manifest, "presetPath");
  const std::string named = "the show \"" + (name.empty() ? std::string("Untitled") : name) + "\"";
  return path.empty() ? named + ", never saved" : named + " (" + path + ")";
}

}  // namespace brv
