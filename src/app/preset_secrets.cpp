#include "app/preset_secrets.h"

#include <type_traits>

#include <QCryptographicHash>
#include <QUuid>
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "app/credentials/credential_store.h"
#include "state/address_secret.h"

namespace brv {

namespace {

constexpr const char* kPresetShelf = "preset.";
constexpr const char* kLastShelf = "last.";
constexpr const char* kAddressShelf = "live.";

// ---- the item names of presets written before references ----------------------

std::string legacyInputPrefix(const InputState& input, size_t index) {
  const std::string id = input.key.empty() ? "#" + std::to_string(index) : input.key;
  return "preset.inputs." + id + ".";
}

std::string legacyDestinationPrefix(const ProductionState& p, size_t index) {
  const StreamDestination& d = p.streamingDestinations[index];
  const std::string identity = p.streamingProfile + '\n' + std::to_string(index) + '\n' +
                               d.destination + '\n' + d.url + '\n' + d.username;
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(identity), QCryptographicHash::Sha1)
          .toHex()
          .left(16);
  return "preset.streaming." + digest.toStdString() + ".";
}

// Calls fn(value, ref, legacy) for the secret that `params[object]` keeps
// as `valueKey` and `refKey`, and writes back what fn left (the value where
// it was there or is not empty, the reference where there is one).
template <class Params, class Fn>
void walkParamsSecret(Params& params, const char* object, const char* valueKey, const char* refKey,
                      const std::string& legacy, Fn&& fn) {
  auto holder = params.find(object);
  if (holder == params.end() || !holder->is_object()) return;
  auto text = [&](const char* key) {
    auto it = holder->find(key);
    return it != holder->end() && it->is_string() ? it->template get<std::string>() : std::string();
  };
  std::string value = text(valueKey);
  std::string ref = text(refKey);
  fn(value, ref, legacy);
  if constexpr (!std::is_const_v<Params>) {
    if (holder->contains(valueKey) || !value.empty()) (*holder)[valueKey] = value;
    if (ref.empty())
      holder->erase(refKey);
    else
      (*holder)[refKey] = ref;
  }
}

// Whether an input's source has a member walkSecrets visits. Only those
// inputs are reached for writing: reaching an input gives it a new
// revision, and the readers that skip an input by its revision (the frame
// plans, the way back, the kept shows' sizes) would walk every input again.
bool holdsSecretMembers(const InputSource& source) {
  if (source.srt || source.call) return true;
  if (!source.params || !source.params->is_object()) return false;
  for (const char* holder : {"address", "meeting"})
    if (const auto it = source.params->find(holder); it != source.params->end() && it->is_object())
      return true;
  return false;
}

// keepAddressSecret on the inputs whose shown address carries a secret.
void keepAddressSecrets(ProductionState& production) {
  for (std::size_t i = 0; i < production.inputs.size(); ++i)
    if (showsAddressSecret(std::as_const(production.inputs)[i].source))
      keepAddressSecret(production.inputs[i].source);
}

// Calls fn(value, ref, legacy item) for every secret member. The legacy
// name is built only when `withLegacy` (it hashes the destination).
// `P` is the production, const or not.
template <class P, class Fn>
void walkSecrets(P& production, bool withLegacy, Fn&& fn) {
  const auto legacy = [withLegacy](const std::string& prefix, const char* member) {
    return withLegacy ? prefix + member : std::string();
  };
  for (size_t i = 0; i < production.inputs.size(); ++i) {
    if (!holdsSecretMembers(std::as_const(production.inputs)[i].source)) continue;
    auto& input = production.inputs[i];
    const std::string prefix = withLegacy ? legacyInputPrefix(input, i) : std::string();
    if (auto& srt = input.source.srt)
      fn(srt->passphrase, srt->passphraseRef, legacy(prefix, "srt.passphrase"));
    if (auto& call = input.source.call) {
      fn(call->password, call->passwordRef, legacy(prefix, "call.password"));
      fn(call->connectPassword, call->connectPasswordRef, legacy(prefix, "call.connectPassword"));
    }
    // A meeting passcode in an input's params ("meeting": {"password",
    // "passwordRef"}), as the meeting clients keep it, and an address kept
    // apart ("address": {"secret", "secretRef"}, state/address_secret.h).
    if (input.source.params && input.source.params->is_object()) {
      auto& params = *input.source.params;
      walkParamsSecret(params, "address", "secret", "secretRef", legacy(prefix, "address.secret"),
                       fn);
      walkParamsSecret(params, "meeting", "password", "passwordRef",
                       legacy(prefix, "meeting.password"), fn);
    }
  }
  for (size_t i = 0; i < production.streamingDestinations.size(); ++i) {
    const std::string prefix = withLegacy ? legacyDestinationPrefix(production, i) : std::string();
    auto& d = production.streamingDestinations[i];
    fn(d.key, d.keyRef, legacy(prefix, "key"));
    fn(d.password, d.passwordRef, legacy(prefix, "password"));
    fn(d.urlSecret, d.urlSecretRef, legacy(prefix, "urlSecret"));
  }
}

// A password written into an RTMP address ("rtmp://user:secret@host/app")
// moves to the destination's user name and password, which are kept as
// secrets; the stream address puts them back in when the output starts.
void splitUrlCredentials(StreamDestination& d) {
  const std::string lowered = QString::fromStdString(d.url.substr(0, 8)).toLower().toStdString();
  std::size_t start = 0;
  if (lowered.rfind("rtmp://", 0) == 0)
    start = 7;
  else if (lowered.rfind("rtmps://", 0) == 0)
    start = 8;
  else
    return;
  const std::size_t end = std::min(d.url.find_first_of("/?#", start), d.url.size());
  const std::size_t at = d.url.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < start) return;
  const std::string userInfo = d.url.substr(start, at - start);
  const std::size_t colon = userInfo.find(':');
  if (colon == std::string::npos) return;
  auto decoded = [](const std::string& text) {
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(text)).toStdString();
  };
  const std::string user = decoded(userInfo.substr(0, colon));
  const std::string password = decoded(userInfo.substr(colon + 1));
  if (d.username.empty() || d.username == user) {
    d.username = user;
    if (d.password.empty()) d.password = password;
  }
  d.url.erase(start, at + 1 - start);
}

std::string newRef() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

}  // namespace

std::string secretItem(SecretShelf shelf, const std::string& ref) {
  return (shelf == SecretShelf::Preset ? kPresetShelf : kLastShelf) + ref;
}

void forEachPresetSecret(ProductionState& production,
                         const std::function<void(std::string& value, std::string& ref)>& fn) {
  for (StreamDestination& d : production.streamingDestinations) {
    splitUrlCredentials(d);
    keepUrlSecret(d);
  }
  keepAddressSecrets(production);
  walkSecrets(production, false,
              [&](std::string& value, std::string& ref, const std::string&) { fn(value, ref); });
}

void stripPresetSecrets(ProductionState& production) {
  forEachPresetSecret(production, [](std::string& value, std::string&) { value.clear(); });
}

bool keepPresetSecrets(ProductionState& production, CredentialStore& store, SecretShelf shelf,
                       bool fresh) {
  bool allKept = true;
  std::set<std::string> seen;
  forEachPresetSecret(production, [&](std::string& value, std::string& ref) {
    if (value.empty()) {
      if (ref.empty()) return;
      if (fresh) {
        // A copy has nothing to clear; an empty secret needs no reference.
        ref.clear();
        return;
      }
      const std::string item = secretItem(shelf, ref);
      if (store.read(item)) {
        store.remove(item);
        if (shelf == SecretShelf::Preset) ref.clear();
      }
      return;
    }
    // A record copied within the production (a duplicated input) carries
    // the reference of its original: it gets one of its own.
    if (fresh || ref.empty() || seen.count(ref)) ref = newRef();
    seen.insert(ref);
    const std::string item = secretItem(shelf, ref);
    if (store.read(item) == value) return;
    if (!store.write(item, value)) allKept = false;
  });
  return allKept;
}

void restorePresetSecrets(ProductionState& production, CredentialStore& store, SecretShelf shelf,
                          const QString& document) {
  // A preset written before addresses kept their secrets apart shows its
  // clear address no longer; the next save keeps it in the store.
  keepAddressSecrets(production);
  int unknown = 0;
  walkSecrets(production, true,
              [&](std::string& value, std::string& ref, const std::string& legacyItem) {
                if (!value.empty()) return;
                if (ref.empty()) {
                  if (auto kept = store.read(legacyItem)) value = *kept;
                  return;
                }
                if (auto kept = store.read(secretItem(shelf, ref)))
                  value = *kept;
                else
                  ++unknown;
              });
  // Likewise a destination's address; only now, as the item names of old
  // presets come from the address as it was written.
  for (StreamDestination& d : production.streamingDestinations) keepUrlSecret(d);
  if (unknown > 0)
    qWarning("%s: %d secret(s) of this preset are not kept on this machine; they stay empty",
             qPrintable(document), unknown);
}

void copySecretRefs(const ProductionState& from, ProductionState& to) {
  std::vector<std::string> refs;
  walkSecrets(from, false, [&](const std::string&, const std::string& ref, const std::string&) {
    refs.push_back(ref);
  });
  size_t i = 0;
  forEachPresetSecret(to, [&](std::string&, std::string& ref) {
    if (i < refs.size()) ref = refs[i++];
  });
}

void pruneSecretShelf(ProductionState& production, CredentialStore& store, SecretShelf shelf) {
  std::set<std::string> used;
  forEachPresetSecret(production, [&](std::string& value, std::string& ref) {
    if (!value.empty() && !ref.empty()) used.insert(secretItem(shelf, ref));
  });
  const std::string prefix = secretItem(shelf, "");
  for (const std::string& item : store.items())
    if (item.starts_with(prefix) && !used.count(item)) store.remove(item);
}

void installAddressShelf() {
  setAddressShelf({
      .read =
          [](const std::string& ref) { return CredentialStore::get().read(kAddressShelf + ref); },
      .write =
          [](const std::string& ref, const std::string& address) {
            return CredentialStore::get().write(kAddressShelf + ref, address);
          },
  });
}

void shelveAddresses(ProductionState& production) {
  for (std::size_t i = 0; i < production.inputs.size(); ++i)
    if (keepsAddressApart(std::as_const(production.inputs)[i].source))
      shelveAddressSecret(production.inputs[i].source);
}

void revealAddresses(ProductionState& production) {
  for (std::size_t i = 0; i < production.inputs.size(); ++i)
    if (keepsAddressApart(std::as_const(production.inputs)[i].source))
      revealAddressSecret(production.inputs[i].source);
}

void pruneAddressShelf(const ProductionState& production, CredentialStore& store) {
  std::set<std::string> used;
  for (const InputState& input : std::as_const(production.inputs)) {
    const auto& params = input.source.params;
    if (!params || !params->is_object()) continue;
    const auto address = params->find("address");
    if (address == params->end() || !address->is_object()) continue;
    const auto ref = address->find("secretRef");
    if (ref != address->end() && ref->is_string())
      used.insert(kAddressShelf + ref->get<std::string>());
  }
  for (const std::string& item : store.items())
    if (item.starts_with(kAddressShelf) && !used.count(item)) store.remove(item);
}

}  // namespace brv
