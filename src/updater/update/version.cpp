/*
 * Turns dotted version texts into number lists and compares them part by part, so "1.0.39" counts
 * as newer than "1.0.9", which a text comparison would reverse.
 */
#include "updater/update/version.h"

#include <QStringList>
#include <QSysInfo>

namespace brv::updater {

std::vector<int> versionNumbers(const QString& version) {
  std::vector<int> numbers;
  for (const QString& part : version.split('.')) {
    bool ok = false;
    const int n = part.toInt(&ok, 10);
    // Unreadable parts count as 0: "1.2-beta" becomes 1, 0, 0.
    numbers.push_back(ok ? n : 0);
  }
  while (numbers.size() < 3) numbers.push_back(0);
  return numbers;
}

bool isNewer(const QString& a, const QString& b) {
  const std::vector<int> x = versionNumbers(a);
  const std::vector<int> y = versionNumbers(b);
  for (size_t i = 0; i < x.size() && i < y.size(); ++i)
    if (x[i] != y[i]) return x[i] > y[i];
  return x.size() > y.size();
}

QString platformName() {
  return QSysInfo::currentCpuArchitecture() == "arm64" ? "linux-arm64" : "linux-x64";
}

QString appVersion() { return QStringLiteral(BRV_VERSION); }

}  // namespace brv::updater
