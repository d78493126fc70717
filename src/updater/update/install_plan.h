// Replacing the installed program: where the install lives, whether it can
// be replaced in place, the install script and the restart arguments.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace brv::updater {

// The file that marks a folder as a replaceable install of the program; a
// package holds one too.
inline constexpr const char* kInstallMarker = "brivane-install.json";
inline constexpr const char* kScriptName = "install-update.sh";
inline constexpr const char* kLogName = "update.log";

// The install folder: the canonical folder of the running executable.
QString installDir();
// Why the install in `dir` cannot be replaced in place (no marker beside the
// executable, or its parent folder not writable); empty when it can.
QString cannotReplaceReason(const QString& dir);

// The install script's text. It waits up to `waitRounds` × 0.2 s for the
// program's process to end (and stops without touching anything when it
// does not), unpacks the package into a staging folder beside the install,
// requires the marker, swaps the folders (restoring the old one on
// failure), logs to update.log beside the package and starts the install's
// `brivane` with the restart arguments and "--update-result=ok" or
// "--update-result=failed:1".
QString installScript(int waitRounds = 600);

// The restart arguments: "--open-last" when the production was edited since
// start, then "--user-data=" with the data folder in use when one was given
// on the command line (either "--user-data=dir" or "--user-data dir").
QStringList restartArguments(std::uint64_t editRevision, const QString& dataDirOverride);

// The arguments that start the script with /bin/bash.
QStringList scriptArguments(const QString& scriptPath, std::int64_t pid,
                            const QString& packagePath, const QString& installPath,
                            const QStringList& restart);

}  // namespace brv::updater
