// A rundown file's import in three steps, so that a long file is read and
// parsed away from the GUI thread: what the import works from is taken on
// the GUI thread (RundownImportBase), the bytes are made into the rundown
// they bring on any thread (parseRundownCsv), and the result is installed
// whole on the GUI thread (Rundown::installImport), which takes it only
// while the rundown is as it was when the base was taken. The install
// writes the rundown's stored form where it lies, changing its members in
// place, so that no second stored form of a long rundown is ever held; the
// members it lacks are made with the parse.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "show/rundown/rundown_data.h"
#include "state/call_origin.h"
#include "state/production_state.h"

namespace brv::show {

class Rundown;

// The key of the rundown's blob in the production.
inline constexpr char kRundownBlobKey[] = "rundown";

struct RundownImportBase {
  bool append = false;
  CallOrigin author = CallOrigin::Local;
  std::string title;
  // The segments the import leaves, in their order: every one for an
  // append, the operator's for a remote caller's replace, else none.
  std::vector<Segment> held;
  // The show without its rundown: the file's input references are resolved
  // by its inputs, and the show the import makes is measured with it.
  ProductionState show;
  std::uint64_t revision = 0;  // the rundown's data revision it was taken at
  // The segments the stored form holds: the install writes the new rundown
  // over them in place, so only the segments past them are made ahead.
  std::size_t storedSegments = 0;
};

struct RundownImport {
  QString error;  // why nothing is imported; empty when `next` is the rundown
  bool append = false;
  CallOrigin author = CallOrigin::Local;
  RundownData next;
  // The stored forms of the segments of `next` from `builtFrom` on, which
  // the stored form had no member for when the base was taken.
  nlohmann::json::array_t built;
  std::size_t builtFrom = 0;
  std::size_t kept = 0;  // segments the import left of a remote caller's replace
  // The bytes of the compact stored forms of the segments it brings (all
  // but those it leaves): what the install adds to the way back at least.
  std::int64_t broughtBytes = 0;
  std::uint64_t revision = 0;
};

// GUI thread: the folders `author`'s CSV file is read within (none: the
// operator's, read as any file).
std::optional<QStringList> rundownCsvFolders(CallOrigin author);
// Any thread: the file's bytes, at most Rundown::kMaxCsvBytes; nullopt with
// "Unable to open <path>" in `error` when it cannot be read or is refused.
std::optional<QByteArray> readRundownCsv(const QString& path,
                                         const std::optional<QStringList>& folders, QString* error);

// GUI thread: the base of an import into `rundown` by `author`.
RundownImportBase rundownImportBase(const Rundown& rundown, bool append, CallOrigin author);

// Any thread: the rundown the CSV file's bytes bring to the base's, or why
// they bring none.
RundownImport parseRundownCsv(const QByteArray& bytes, RundownImportBase base);

}  // namespace brv::show
