// Secrets kept in "credentials.json" in the data folder, a JSON object from
// item name to value, readable and writable by its owner only (mode 0600).
#pragma once

#include <QString>

#include "app/credentials/credential_store.h"

namespace brv {

class FileCredentials : public CredentialBackend {
 public:
  // The file of the data folder in use at the time of each call.
  static QString path();

  std::string name() const override { return "file"; }
  std::optional<std::string> read(const std::string& item) override;
  bool write(const std::string& item, const std::string& value) override;
  bool remove(const std::string& item) override;
  std::vector<std::string> items() override;
};

}  // namespace brv
