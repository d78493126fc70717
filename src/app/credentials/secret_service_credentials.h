// Secrets kept by the desktop's Secret Service (GNOME Keyring, KWallet and
// the like) through libsecret. Each item carries the data folder and the item
// name as attributes, so every data folder has its own secrets.
#pragma once

#include "app/credentials/credential_store.h"

namespace brv {

// True when a Secret Service runs on the session bus or can be started by
// it. Never starts a session bus of its own.
bool secretServiceAvailable();

class SecretServiceCredentials : public CredentialBackend {
 public:
  std::string name() const override { return "keyring"; }
  std::optional<std::string> read(const std::string& item) override;
  bool write(const std::string& item, const std::string& value) override;
  bool remove(const std::string& item) override;
  std::vector<std::string> items() override;
};

}  // namespace brv
