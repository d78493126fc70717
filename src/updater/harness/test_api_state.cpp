// Operations that change the production and the settings by JSON Merge
// Patch and read them back as compact JSON.
#include "state/json_reader.h"
#include "app/settings_secrets.h"
#include "app/store.h"
#include "state/json_map.h"
#include "updater/harness/test_api.h"

namespace brv {

namespace {

// The written record with the patch merged in, read into a fresh record.
template <class R>
R merged(const R& current, const json& patch) {
  json doc;
  to_json(doc, current);
  doc.merge_patch(patch);
  R fresh;
  from_json(doc, fresh);
  return fresh;
}

}  // namespace

void TestApi::updateState(const QString& js) {
  json patch;
  std::string error;
  if (!brv::readJson(js.toStdString(), patch, &error))
    return scriptError("bad JSON: " + QString::fromStdString(error));
  Store& store = Store::get();
  ProductionState fresh = merged(store.production, patch);
  store.update([&](ProductionState& p) { p = std::move(fresh); }, true);
}

void TestApi::updateSettings(const QString& js) {
  json patch;
  std::string error;
  if (!brv::readJson(js.toStdString(), patch, &error))
    return scriptError("bad JSON: " + QString::fromStdString(error));
  Store& store = Store::get();
  AppSettings fresh = merged(store.settings, patch);
  // What settings() answered, written back, holds the secrets blank.
  keepBlankSecrets(fresh, store.settings);
  store.updateSettings([&](AppSettings& s) { s = std::move(fresh); });
}

void TestApi::patchInput(const QString& key, const QString& js) {
  json patch;
  std::string error;
  if (!brv::readJson(js.toStdString(), patch, &error))
    return scriptError("bad JSON: " + QString::fromStdString(error));
  Store& store = Store::get();
  const std::string k = key.toStdString();
  store.update(
      [&](ProductionState&) {
        if (InputState* input = store.input(k)) *input = merged(*input, patch);
      },
      true);
}

QString TestApi::outputsState() {
  json j;
  to_json(j, Store::get().production.outputStatus);
  return QString::fromStdString(dumpJson(j, -1));
}

QString TestApi::settings() {
  json doc;
  to_json(doc, Store::get().settings);
  // Like the settings file, the answer never carries the secrets.
  for (const SecretMember& member : secretMembersIn(doc)) doc[member.pointer] = "";
  return QString::fromStdString(dumpJson(doc, -1));
}

QString TestApi::alert() { return subsystem("alert", {}, QString()).toString(); }

QString TestApi::dialogs() {
  return subsystem("dialogs", {},
                   QString(R"({"dialogs":[],"inputPages":[],"settingsTabs":[],"tools":[]})"))
      .toString();
}

}  // namespace brv
