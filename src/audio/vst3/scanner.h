// Finding bundles and learning their classes: the folder walk, a bundle's
// time stamp, and the scan of one bundle, from its moduleinfo.json or in a
// child copy of the application ("--vst-scan=<bundle>") that loads the
// bundle, prints the result after a marker and exits. A bundle's code never
// runs in this process during a scan.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "audio/vst3/scanned_module.h"

namespace brv::vst {

// ~/.vst3, /usr/lib/vst3 and /usr/local/lib/vst3, unless a test replaced them.
std::vector<std::string> defaultFolders();
void setDefaultFoldersForTests(std::vector<std::string> folders);

// The .vst3 entries under the folders (depth 8 at most), clean absolute
// paths in discovery order, each once.
std::vector<std::string> findModules(const std::vector<std::string>& folders);

// The bundle's time stamp: its own, or the newest of the first 200 files
// under its Contents folder.
int64_t moduleTime(const std::string& path);

// The program started as the scanning child: this executable unless a test
// named another.
std::string scanExecutable();
void setScanExecutableForTests(std::string program);

// Scans one bundle. `cancel`, when given, ends a running child early.
ScannedModule scanModule(const std::string& path, int timeoutMs,
                         const std::atomic<bool>* cancel = nullptr);

// A class a strip can insert: an audio module that is not an instrument
// (or that is an effect as well).
bool isInsertEffect(const ScannedClass& c);

// The child's side: with "--vst-scan=<path>" (or "--vst-scan <path>") among
// the arguments, scans that bundle in this process, prints the marker and
// the result on one line and ends the process with code 0. Returns at once
// without such an argument.
void runScanChild(int argc, char** argv);

inline constexpr const char* kScanMarker = "@@BRVVST@@";

}  // namespace brv::vst
