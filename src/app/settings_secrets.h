// The secret members of the application settings (the SRT pass phrase of
// every output slot, the web password, the call-service token, and the key
// and password of every destination of every streaming profile). Their
// credential store items are named by their path in the settings document,
// list positions included: "web.password",
// "outputs.slots.2.srtSettings.passphrase",
// "streaming.profiles.0.destinations.1.key".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "state/app_settings.h"

namespace brv {

// Calls fn(item name, member) for every secret member.
void forEachSettingsSecret(AppSettings& settings,
                           const std::function<void(const std::string&, std::string&)>& fn);

// A settings document written back holds "" where its secrets were (what
// the settings file, an export and the harness's answer give): every
// secret member of `written` left blank takes the value `stored` holds
// under the same item name, so a read and a write back clear none.
void keepBlankSecrets(AppSettings& written, AppSettings stored);

// The secret members present in a written settings document: item name and
// where the member sits in the document.
struct SecretMember {
  std::string item;
  json::json_pointer pointer;
};
std::vector<SecretMember> secretMembersIn(const json& doc);

// Whether `item` names a secret member of the settings (at any list
// position).
bool isSettingsSecretItem(const std::string& item);

}  // namespace brv
