#include "app/settings_file.h"
#include "state/json_reader.h"

#include <QDateTime>
#include <QFile>
#include <QtGlobal>
#include <atomic>
#include <set>
#include <stdexcept>

#include "app/atomic_file.h"
#include "app/credentials/credential_store.h"
#include "app/paths.h"
#include "app/settings_secrets.h"
#include "app/web_entries.h"
#include "state/address_secret.h"
#include "state/normalise.h"

namespace brv {

namespace {

QString unreadableAsidePath() {
  return Paths::dataDir() + "/settings-unreadable-" +
         QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss") + ".json";
}

// A settings file that could not be read is copied aside before the next
// save replaces it, so the user's settings can still be recovered by hand.
// Owner-only, because a file written by an older version may hold secrets.
void keepUnreadableCopy(const QByteArray& bytes) {
  const QString aside = unreadableAsidePath();
  QString reason;
  if (writeFileAtomically(aside, bytes, AtomicWriteOptions{.ownerOnly = true}, &reason) ==
      AtomicWriteResult::Written)
    qWarning("The unreadable settings file was kept as %s; Brivane starts with default settings",
             qPrintable(aside));
  else
    qWarning("Unable to keep a copy of the unreadable settings file: %s", qPrintable(reason));
}

// A file past the size cap is not read at all: it is moved aside whole (a
// copy would take as long as reading it) and the next save starts afresh.
AppSettings moveOversizedAside(const AppSettings& fallback) {
  const QString aside = unreadableAsidePath();
  qWarning("settings.json: the file is larger than %lld MiB and is not read",
           static_cast<long long>(kMaxSettingsBytes >> 20));
  if (QFile::rename(Paths::settingsFile(), aside))
    qWarning("The unreadable settings file was kept as %s; Brivane starts with default settings",
             qPrintable(aside));
  else
    qWarning("Unable to move the unreadable settings file aside");
  return fallback;
}

// The document the file holds: the secrets as "" (their values are the
// credential store's).
// A profile destination's address that carries a pass phrase, key or token
// is written masked; the whole address goes to its urlSecret, a secret
// member like the key.
void keepProfileAddresses(json& doc) {
  const json::json_pointer at("/streaming/profiles");
  if (!doc.contains(at) || !doc[at].is_array()) return;
  for (json& profile : doc[at]) {
    if (!profile.is_object() || !profile.contains("destinations") ||
        !profile["destinations"].is_array())
      continue;
    for (json& node : profile["destinations"]) {
      if (!node.is_object() || !node.contains("url") || !node["url"].is_string()) continue;
      StreamDestination d;
      d.url = node["url"].get<std::string>();
      if (node.contains("urlSecret") && node["urlSecret"].is_string())
        d.urlSecret = node["urlSecret"].get<std::string>();
      keepUrlSecret(d);
      node["url"] = d.url;
      if (d.urlSecret.empty())
        node.erase("urlSecret");
      else
        node["urlSecret"] = d.urlSecret;
    }
  }
}

}  // namespace

json settingsDocument(const AppSettings& settings) {
  json doc;
  to_json(doc, settings);
  keepProfileAddresses(doc);
  return doc;
}

namespace {

json fileDocument(const AppSettings& settings) {
  json doc = settingsDocument(settings);
  for (const SecretMember& member : secretMembersIn(doc)) doc[member.pointer] = "";
  return doc;
}

std::string mebibytes(qint64 bytes) {
  return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB";
}

// Normalising replaces a fullscreen list of fewer than two entries with the
// four default outputs; a file that holds such a list is told so, since its
// entry is lost.
void warnReplacedFullscreenList(const json& doc) {
  const json::json_pointer at("/display/fullscreen");
  if (!doc.contains(at) || !doc[at].is_array() || doc[at].size() > 1) return;
  qWarning(
      "settings.json: display.fullscreen holds %d entr%s, and a list of fewer than two is "
      "replaced by the four default fullscreen outputs; give two or more entries to keep "
      "yours, e.g. [{\"display\": \"2\"}, {\"display\": \"None\"}]",
      int(doc[at].size()), doc[at].size() == 1 ? "y" : "ies");
}

AppSettings read(const AppSettings& fallback) {
  QFile file(Paths::settingsFile());
  if (!file.open(QIODevice::ReadOnly)) return fallback;
  if (file.size() > kMaxSettingsBytes) return moveOversizedAside(fallback);
  const QByteArray bytes = file.read(kMaxSettingsBytes + 1);
  if (bytes.size() > kMaxSettingsBytes) return moveOversizedAside(fallback);
  try {
    json doc;
    std::string error;
    if (!brv::readJson(bytes.toStdString(), doc, &error)) throw std::runtime_error(error);
    // Anything but an object would silently read as the defaults.
    if (!doc.is_object()) throw std::runtime_error("the file does not hold a settings object");
    AppSettings settings;
    from_json(doc, settings);
    warnReplacedFullscreenList(doc);
    for (const QString& said : leaveOutRefusedWebEntries(settings.web))
      qWarning("settings.json: %s", qPrintable(said));
    CredentialStore& store = CredentialStore::get();
    forEachSettingsSecret(settings, [&store](const std::string& item, std::string& value) {
      if (!value.empty()) return;
      if (auto kept = store.read(item)) value = *kept;
    });
    return settings;
  } catch (const std::exception& e) {
    qWarning("settings.json: %s", e.what());
    keepUnreadableCopy(bytes);
    return fallback;
  }
}

}  // namespace

AppSettings readSettingsFile(const AppSettings& fallback) {
  AppSettings settings = read(fallback);
  normalise(settings, Paths::documents().toStdString());
  return settings;
}

SettingsFileWrite prepareSettingsFile(const AppSettings& settings) {
  SettingsFileWrite write{Paths::settingsFile(), json()};
  json& doc = write.doc;
  to_json(doc, settings);
  keepProfileAddresses(doc);

  CredentialStore& store = CredentialStore::get();
  const std::vector<std::string> items = store.items();
  const std::set<std::string> existing(items.begin(), items.end());
  std::set<std::string> present;
  for (const SecretMember& member : secretMembersIn(doc)) {
    json& node = doc[member.pointer];
    const std::string value = node.get<std::string>();
    present.insert(member.item);
    if (value.empty()) {
      if (existing.count(member.item)) store.remove(member.item);
    } else if (store.read(member.item) != value) {
      store.write(member.item, value);
    }
    node = "";
  }
  // Items of output slots or profile destinations that no longer exist.
  for (const std::string& item : existing)
    if (isSettingsSecretItem(item) && !present.count(item)) store.remove(item);
  return write;
}

namespace {

// Whether the last write failed: a run of failures is logged once. Writes
// come one at a time, from the background writer or the GUI thread.
std::atomic<bool> lastWriteFailed{false};

}  // namespace

bool writePreparedSettingsFile(const SettingsFileWrite& write) {
  QString reason;
  const std::string text = dumpJson(write.doc, 2);
  if (static_cast<qint64>(text.size()) > kMaxSettingsBytes) {
    if (!lastWriteFailed.exchange(true))
      qWarning(
          "%s is not written: the settings would take %s, more than the %s its reader "
          "accepts; the file keeps the last settings that fit",
          qPrintable(write.path), mebibytes(static_cast<qint64>(text.size())).c_str(),
          mebibytes(kMaxSettingsBytes).c_str());
    return false;
  }
  if (writeFileAtomically(write.path, QByteArray::fromStdString(text), {}, &reason) !=
      AtomicWriteResult::Written) {
    // Once per run of failures; the next settings change tries again.
    if (!lastWriteFailed.exchange(true))
      qWarning("Unable to write %s: %s", qPrintable(write.path), qPrintable(reason));
    return false;
  }
  lastWriteFailed = false;
  return true;
}

bool writeSettingsFile(const AppSettings& settings) {
  return writePreparedSettingsFile(prepareSettingsFile(settings));
}

qint64 settingsFileBytes(const AppSettings& settings) {
  return static_cast<qint64>(dumpJson(fileDocument(settings), 2).size());
}

std::optional<std::string> settingsSizeRefusal(const AppSettings& settings) {
  const qint64 bytes = settingsFileBytes(settings);
  if (bytes <= kMaxSettingsBytes) return std::nullopt;
  return "The settings would take " + mebibytes(bytes) + ", more than the " +
         mebibytes(kMaxSettingsBytes) + " a settings file may hold";
}

}  // namespace brv
