// The steps that make Custom inputs' Python ready: a check that numpy and
// Pillow import; when they do not, an own environment made with
// "python3 -m venv --system-site-packages" and pip for the missing and the
// extra packages only (no retries, a short timeout, so that a machine
// without network fails fast). The Debian packages are named as the first
// way out.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace brv::custom {

inline constexpr const char* kAptAdvice = "apt install python3-numpy python3-pil";

struct SetupStep {
  QString program;
  QStringList arguments;
};

// The field's names followed by the passed ones it lacks, joined by blanks;
// names are separated by blanks or commas.
QString mergePackages(const QString& field, const QString& passed);
// Extra package names that pip may be given: letters, digits, ".", "_",
// "-", an optional version condition; nothing that starts like an option.
bool validPackageName(const QString& name);
// True when `python -c "import numpy, PIL"` succeeds.
bool modulesPresent(const QString& python);
// The steps for the given state: empty when nothing is missing and no
// extras are asked for; venv only when the own environment has no
// interpreter yet.
std::vector<SetupStep> setupSteps(const QString& systemPython, const QString& envDir,
                                  bool modulesOk, const QStringList& extras);
// Runs the steps in order, each line of their merged output to `output`;
// false at the first that fails (or names an invalid package).
bool runSetup(const std::vector<SetupStep>& steps, const std::function<void(const QString&)>& output,
              int stepTimeoutMs = 600000);

}  // namespace brv::custom
