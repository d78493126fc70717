// The place secrets (pass phrases, passwords, stream keys, tokens) are kept
// instead of the settings file and the preset files.
//
// Items are named by text (for example "web.password") and belong to the
// data folder in use, so two data folders never share a secret. Two back
// ends exist: the desktop's Secret Service (the system keyring) when one
// answers on the session bus, and a file in the data folder that only its
// owner may read. The file also catches every secret the keyring refuses, so
// a secret is never lost because the keyring said no.
//
// GUI thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brv {

class CredentialBackend {
 public:
  virtual ~CredentialBackend() = default;
  // A short name for log lines ("keyring", "file").
  virtual std::string name() const = 0;
  // The item's value; nullopt when there is no such item or it cannot be read.
  virtual std::optional<std::string> read(const std::string& item) = 0;
  // True when the value was kept.
  virtual bool write(const std::string& item, const std::string& value) = 0;
  // True when the item is gone afterwards (also when there was none).
  virtual bool remove(const std::string& item) = 0;
  // The names of all items kept for this data folder.
  virtual std::vector<std::string> items() = 0;
};

class CredentialStore {
 public:
  // Which back ends the process-wide store uses.
  enum class Choice {
    // The keyring when a Secret Service answers, the file otherwise and as
    // the keyring's fallback. Under the test environment (BRV_TEST set) the
    // file alone, so tests never touch a real keyring.
    Automatic,
    FileOnly,
  };

  // The process-wide store, built on first use.
  static CredentialStore& get();
  // Chooses the back ends of the process-wide store; takes effect at once
  // (the store is rebuilt).
  static void setChoice(Choice choice);

  // A store over the given back ends; `primary` may be null (then the
  // fallback is the only back end).
  CredentialStore(std::unique_ptr<CredentialBackend> primary,
                  std::unique_ptr<CredentialBackend> fallback);

  std::optional<std::string> read(const std::string& item);
  // Keeps the value; false only when no back end would keep it (logged).
  bool write(const std::string& item, const std::string& value);
  void remove(const std::string& item);
  // Every item kept in either back end, each name once.
  std::vector<std::string> items();

  // The name of the back end that is asked first.
  std::string primaryName() const;

 private:
  std::unique_ptr<CredentialBackend> primary_;
  std::unique_ptr<CredentialBackend> fallback_;
  bool toldOfRefusal_ = false;
};

}  // namespace brv
