#include "app/preset_secrets.h"

#include <QCryptographicHash>
#include <algorithm>

#include "app/credentials/credential_store.h"

namespace brv {

namespace {

std::string inputPrefix(const InputState& input, size_t index) {
  // Inputs always carry a key; the position only names a keyless one.
  const std::string id = input.key.empty() ? "#" + std::to_string(index) : input.key;
  return "preset.inputs." + id + ".";
}

std::string destinationPrefix(const ProductionState& p, size_t index) {
  const StreamDestination& d = p.streamingDestinations[index];
  const std::string identity = p.streamingProfile + '\n' + std::to_string(index) + '\n' +
                               d.destination + '\n' + d.url + '\n' + d.username;
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(identity), QCryptographicHash::Sha1)
          .toHex()
          .left(16);
  return "preset.streaming." + digest.toStdString() + ".";
}

// Calls fn(item, member) for every secret member; `P` is the production,
// const or not.
template <class P, class Fn>
void walkSecrets(P& production, Fn&& fn) {
  for (size_t i = 0; i < production.inputs.size(); ++i) {
    auto& input = production.inputs[i];
    const std::string prefix = inputPrefix(input, i);
    if (input.source.srt) fn(prefix + "srt.passphrase", input.source.srt->passphrase);
    if (input.source.call) {
      fn(prefix + "call.password", input.source.call->password);
      fn(prefix + "call.connectPassword", input.source.call->connectPassword);
    }
  }
  for (size_t i = 0; i < production.streamingDestinations.size(); ++i) {
    const std::string prefix = destinationPrefix(production, i);
    auto& d = production.streamingDestinations[i];
    fn(prefix + "key", d.key);
    fn(prefix + "password", d.password);
  }
}

}  // namespace

void forEachPresetSecret(ProductionState& production,
                         const std::function<void(const std::string&, std::string&)>& fn) {
  walkSecrets(production, fn);
}

void stripPresetSecrets(ProductionState& production) {
  forEachPresetSecret(production, [](const std::string&, std::string& value) { value.clear(); });
}

bool keepPresetSecrets(const ProductionState& production, CredentialStore& store) {
  bool allKept = true;
  const std::vector<std::string> existing = store.items();
  walkSecrets(production, [&](const std::string& item, const std::string& value) {
    if (value.empty()) {
      if (std::find(existing.begin(), existing.end(), item) != existing.end()) store.remove(item);
      return;
    }
    if (store.read(item) == value) return;
    if (!store.write(item, value)) allKept = false;
  });
  return allKept;
}

void restorePresetSecrets(ProductionState& production, CredentialStore& store) {
  forEachPresetSecret(production, [&](const std::string& item, std::string& value) {
    if (!value.empty()) return;
    if (auto kept = store.read(item)) value = *kept;
  });
}

}  // namespace brv
