/*
 * Writes, recognises and removes the per-user file that declares the Audio In devices, in
 * PulseAudio's script syntax or PipeWire's configuration syntax. The server kind picks both the
 * path and the text. On PulseAudio a second file, the user's default.pa, must include the first:
 * it is created when missing, but an existing one is left alone and the needed line is handed back
 * to the caller. Nothing is remembered between calls, so status is worked out from the files on
 * disk, by the same device table that produced the text.
 */
#include "audio/pulse/vaudio_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <regex>
#include <set>

#include "app/atomic_file.h"
#include "audio/pulse/vaudio_devices.h"

namespace brv::vaudio {

namespace {

// `installText` writes this and `readInstallText` looks for it, so changing it makes files that
// are already installed count as not installed.
const char* const kVersionPrefix = "# Brivane Audio devices, version ";

// An unset variable and an empty one both come back as an empty string, which `configHome` turns
// into the .config default.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string configHome(const InstallEnv& e) {
  return e.configHome.empty() ? e.home + "/.config" : e.configHome;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// On failure `out` keeps its old value, so callers start with an empty string.
bool readText(const std::string& path, std::string& out) {
  QFile f(q(path));
  if (!f.open(QIODevice::ReadOnly)) return false;
  out = f.readAll().toStdString();
  return true;
}

// The first lines that are not the system script's include: what the
// install writes into a default.pa it creates.
std::string createdDefaultScript(const InstallEnv& e) {
  // A user's default.pa is read in place of the system one, so the include keeps the system's
  // modules loading. `.nofail` lets startup go on if the install file is gone. `removeDevices`
  // compares the whole text with this, so a changed wording would leave scripts created earlier in
  // place.
  return ".include /etc/pulse/default.pa\n"
         "# Added by Brivane's install of Brivane Audio; its Remove deletes this file.\n"
         ".nofail\n" +
         pulseIncludeLine(e) + "\n";
}

std::string writeError(const std::string& path, const QString& reason) {
  return "Unable to write " + path + (reason.isEmpty() ? std::string() : ": " + reason.toStdString());
}

bool writeText(const std::string& path, const std::string& text, std::string& error) {
  if (!QDir().mkpath(QFileInfo(q(path)).absolutePath())) {
    error = "Unable to create the folder " + QFileInfo(q(path)).absolutePath().toStdString();
    return false;
  }
  QString reason;
  if (writeFileAtomically(q(path), QByteArray::fromStdString(text), {}, &reason) != AtomicWriteResult::Written) {
    error = writeError(path, reason);
    return false;
  }
  return true;
}

}  // namespace

InstallEnv installEnv() { return {env("HOME"), env("XDG_CONFIG_HOME")}; }

ServerKind kindOfServer(const std::string& serverInfo) {
  // An empty text, as when no server answers, counts as PulseAudio.
  return serverInfo.find("PipeWire") != std::string::npos ? ServerKind::PipeWire : ServerKind::PulseAudio;
}

std::string installPath(ServerKind kind, const InstallEnv& e) {
  // PulseAudio reads its user scripts under HOME whatever XDG_CONFIG_HOME says.
  return kind == ServerKind::PipeWire ? configHome(e) + "/pipewire/pipewire.conf.d/brivane-audio.conf"
                                      : e.home + "/.config/pulse/brivane-audio.pa";
}

std::string pulseDefaultScript(const InstallEnv& e) { return e.home + "/.config/pulse/default.pa"; }

std::string pulseIncludeLine(const InstallEnv& e) {
  return ".include " + installPath(ServerKind::PulseAudio, e);
}

std::string installText(ServerKind kind) {
  std::string t = kVersionPrefix + std::string(kInstallVersion) + "\n";
  t += "# Written by Brivane (Settings > Audio Outputs > Install Brivane Audio...) and removed\n"
       "# by its Remove button. The Audio In devices, for other applications to play into.\n";
  if (kind == ServerKind::PulseAudio) {
    // A sink that fails to load does not stop the server's startup; `.fail` below restores strict
    // handling after the last one.
    t += ".nofail\n";
    for (int s = 0; s < 8; ++s) {
      const Device& d = device(Group::AudioIn, s);
      // The double quotes keep the property list together as one module argument; the single
      // quotes inside protect names with spaces, such as 'Brivane Audio In 1'.
      t += "load-module module-null-sink sink_name=" + d.node + " " + kFormatArgs +
           " sink_properties=\"device.description='" + d.name + "' brivane.uid='" + d.uid + "'\"\n";
    }
    t += ".fail\n";
    return t;
  }
  t += "context.objects = [\n";
  for (int s = 0; s < 8; ++s) {
    const Device& d = device(Group::AudioIn, s);
    t += "    { factory = adapter\n"
         "        args = {\n"
         "            factory.name            = support.null-audio-sink\n"
         "            node.name               = \"" + d.node + "\"\n"
         "            node.description        = \"" + d.name + "\"\n"
         "            media.class             = Audio/Sink\n"
         "            audio.format            = F32LE\n"
         "            audio.rate              = 48000\n"
         "            audio.channels          = 2\n"
         "            audio.position          = [ FL FR ]\n"
         "            monitor.channel-volumes = true\n"
         "            brivane.uid             = \"" + d.uid + "\"\n"
         "        }\n"
         "    }\n";
  }
  t += "]\n";
  return t;
}

InstallFileInfo readInstallText(ServerKind kind, const std::string& text) {
  InstallFileInfo info;
  // Without a newline `find` gives npos, and the whole text is taken as the first line.
  const std::string first = text.substr(0, text.find('\n'));
  const std::string prefix = kVersionPrefix;
  // Searching backwards from position 0 can match only at the start. A prefix with no version
  // after it is refused too, so an empty version always means the file is not ours.
  if (first.rfind(prefix, 0) != 0 || first.size() == prefix.size()) return info;
  info.version = first.substr(prefix.size());
  // Never destroyed: the engine's end at exit reads the installed file.
  static const auto* pulseName = new std::regex("sink_name=([^\\s\"]+)");
  static const auto* pipewireName = new std::regex("node\\.name\\s*=\\s*\"?([^\\s\"]+)");
  // Whole names are compared, not substrings, and a name declared twice counts once. A file that
  // lacks brivane_in_8 keeps its version but is not complete.
  std::set<std::string> names;
  const std::regex& pattern = kind == ServerKind::PulseAudio ? *pulseName : *pipewireName;
  for (std::sregex_iterator i(text.begin(), text.end(), pattern), end; i != end; ++i) names.insert((*i)[1]);
  info.complete = true;
  for (int s = 0; s < 8; ++s)
    if (!names.count(device(Group::AudioIn, s).node)) info.complete = false;
  return info;
}

void fillInstallStatus(Status& status, ServerKind kind, const InstallEnv& e) {
  status.sourceVersion = kInstallVersion;
  status.installedPath = installPath(kind, e);
  std::string text;
  status.installed = false;
  status.installedVersion.clear();
  // The path and source version are already filled in here, so they are valid even when nothing is
  // installed.
  if (!readText(status.installedPath, text)) return;
  const InstallFileInfo info = readInstallText(kind, text);
  status.installed = info.complete;
  // A file with our version line but a missing device is reported as not installed, with no
  // version.
  if (info.complete) status.installedVersion = info.version;
}

InstallResult installDevices(ServerKind kind, const InstallEnv& e) {
  InstallResult r;
  const std::string path = installPath(kind, e);
  std::string previous;
  // The old text is kept so that a failure at the second file can be undone.
  const bool hadFile = readText(path, previous);
  if (!writeText(path, installText(kind), r.error)) return r;
  if (kind == ServerKind::PulseAudio) {
    const std::string script = pulseDefaultScript(e);
    std::string existing;
    // Both tests are needed: a script that exists but cannot be read must not be replaced. It
    // falls to the other branch with `existing` empty, so the user is given the line to add.
    if (!readText(script, existing) && !QFileInfo::exists(q(script))) {
      if (!writeText(script, createdDefaultScript(e), r.error)) {
        // Leave nothing half-done: the install file goes back as it was.
        if (hadFile)
          writeFileAtomically(q(path), QByteArray::fromStdString(previous));
        else
          QFile::remove(q(path));
        return r;
      }
    } else if (existing.find(pulseIncludeLine(e)) == std::string::npos) {
      r.lineToAdd = pulseIncludeLine(e);
    }
  }
  r.ok = true;
  return r;
}

InstallResult removeDevices(ServerKind kind, const InstallEnv& e) {
  InstallResult r;
  const std::string path = installPath(kind, e);
  // A file that is already absent is no error, so removing twice succeeds.
  if (QFileInfo::exists(q(path)) && !QFile::remove(q(path))) {
    r.error = "Unable to remove " + path;
    return r;
  }
  if (kind == ServerKind::PulseAudio) {
    const std::string script = pulseDefaultScript(e);
    std::string existing;
    if (readText(script, existing)) {
      // Only an exact match is deleted; one added character makes the script the user's own, and
      // it is kept.
      if (existing == createdDefaultScript(e))
        QFile::remove(q(script));
      else if (existing.find(pulseIncludeLine(e)) != std::string::npos)
        r.lineToAdd = pulseIncludeLine(e);  // the user's own script: the line to take out
    }
  }
  r.ok = true;
  return r;
}

std::string statusText(const Status& s) {
  if (!s.installed) return "Not installed";
  if (!s.loaded) return "Installed, not loaded";
  return "Installed (" + s.installedVersion + ")";
}

std::string installButtonText(const Status& s) {
  if (!s.installed) return "Install Brivane Audio…";
  // Versions are compared for equality, not order: with source version "1", an installed "1" gives
  // "Reinstall…" and any other gives "Update…".
  return s.installedVersion == s.sourceVersion ? "Reinstall…" : "Update…";
}

}  // namespace brv::vaudio
