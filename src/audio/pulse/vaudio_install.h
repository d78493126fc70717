// Brivane Audio's per-user install: one versioned file that makes the
// sound server create the eight Audio In devices whenever it starts, so
// other applications find them while Brivane is closed. PipeWire reads it
// from its user drop-in folder; PulseAudio from an `.include` in the user's
// default.pa. Nothing system-wide is touched; the bus devices stay run-time
// devices of the running application.
#pragma once

#include <string>

namespace brv::vaudio {

struct Status {
  bool supported = true;
  bool loaded = false;          // a sound server answers
  std::string server;           // its name and version
  bool installed = false;       // our install file is present
  std::string installedVersion; // its version line; empty when not installed
  std::string sourceVersion;    // the version this application writes
  std::string installedPath;    // where the file lives for this server
};

enum class ServerKind { PulseAudio, PipeWire };

// The version of the install file this application writes.
inline constexpr const char* kInstallVersion = "1";

// The folders the files go under: HOME and XDG_CONFIG_HOME (empty: HOME's
// .config).
struct InstallEnv {
  std::string home;
  std::string configHome;
};
InstallEnv installEnv();

// PipeWire-based servers name themselves "... on PipeWire ...".
ServerKind kindOfServer(const std::string& serverInfo);

std::string installPath(ServerKind kind, const InstallEnv& env);
// PulseAudio's per-user start script ($HOME/.config/pulse/default.pa).
std::string pulseDefaultScript(const InstallEnv& env);
// The line that makes default.pa read the install file.
std::string pulseIncludeLine(const InstallEnv& env);

// The text of the install file.
std::string installText(ServerKind kind);

// What an install file says: its version (empty: not ours) and whether it
// declares all eight Audio In devices under their node names.
struct InstallFileInfo {
  std::string version;
  bool complete = false;
};
InstallFileInfo readInstallText(ServerKind kind, const std::string& text);

// Fills the install fields of a status.
void fillInstallStatus(Status& status, ServerKind kind, const InstallEnv& env);

struct InstallResult {
  bool ok = false;
  std::string error;      // why nothing was written
  std::string lineToAdd;  // for a default.pa of the user's own, left as it was
};
InstallResult installDevices(ServerKind kind, const InstallEnv& env);
// Deletes the install file, and a default.pa that holds only what the
// install wrote.
InstallResult removeDevices(ServerKind kind, const InstallEnv& env);

// "Installed (1)", "Installed, not loaded" or "Not installed".
std::string statusText(const Status& status);
// "Install Brivane Audio…", "Reinstall…" or "Update…".
std::string installButtonText(const Status& status);

}  // namespace brv::vaudio
