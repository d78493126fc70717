// Dotted version numbers ("1.0.39") and the platform tag of this computer.
#pragma once

#include <QString>
#include <vector>

namespace brv::updater {

// The numbers of a version text: split at every "." (empty parts kept), each
// part a base-10 32-bit integer or 0, padded with zeros to at least three.
std::vector<int> versionNumbers(const QString& version);
// True when `a` is newer than `b`: the first differing number is greater,
// or `b`'s numbers are a prefix of `a`'s longer list.
bool isNewer(const QString& a, const QString& b);
// "linux-arm64" on 64-bit ARM, else "linux-x64".
QString platformName();
// The running program's version.
QString appVersion();

}  // namespace brv::updater
