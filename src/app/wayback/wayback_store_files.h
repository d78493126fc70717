// The files of the way back's store, opened without following links. The
// store writes, reads, removes and narrows the mode of its own files only,
// by its own names: a manifest, a part, the index or a folder of the store
// that is a symbolic link (or no plain file or folder at all) is refused
// and left as it is, so that nothing outside the data folder is ever
// written, read as a state, removed or made owner-only through the store.
// A whole file is written to a new file beside its name (created, never
// opened through a link) and renamed over it, which replaces a link of
// that name rather than following it.
//
// Every failure says why in the system's own words (errno's text), with
// the cause alone beside it, so that a refusal can name it.
//
// Any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace brv {

// A failure of a file of the store: what failed, and errno's words for why.
struct StoreFileError {
  QString what;   // "unable to write …/states/x.json: Read-only file system"
  QString cause;  // "Read-only file system"
};

// errno's words for `error`.
QString errnoWords(int error);

// The folder `path` of the store, made owner-only when missing. False when
// it cannot be made, or when what has its name is a link or no folder.
bool makeStoreFolder(const QString& path, StoreFileError* error = nullptr);
// Whether `path` is a folder itself (not a link to one).
bool isStoreFolder(const QString& path);

// Writes `bytes` as the whole file `path`, owner-only: all or nothing.
// The new file beside it is named ".<name>.<pid>-<n>.new" (storeNewFileOf).
bool writeStoreFile(const QString& path, const QByteArray& bytes, StoreFileError* error = nullptr);
// Writes `bytes` at the end of `path` (made owner-only when missing) in
// one write.
bool appendStoreFile(const QString& path, const QByteArray& bytes, StoreFileError* error = nullptr);
// The bytes of the plain file `path`; nullopt when it is missing, a link
// or cannot be read. `readBack` marks the read of a file just written.
std::optional<QByteArray> readStoreFile(const QString& path, StoreFileError* error = nullptr,
                                        bool readBack = false);
// Makes `path` an empty file, owner-only, when nothing has that name and
// its folder is a folder itself (not a link): a name taken for a file
// written later. False when it could not.
bool reserveStoreFile(const QString& path);
// Removes the plain file `path`; a link or anything else of that name is
// left (and logged). True when nothing of that name is a file any more.
bool removeStoreFile(const QString& path);

// A new file writeStoreFile made beside a name: a kill between its write
// and its rename leaves it there.
struct StoreNewFile {
  QString name;                   // the name it was written for
  long long pid = 0;              // the process that wrote it
  unsigned long long number = 0;  // which of that process's new files
};
// What the file name `fileName` says, when it is one writeStoreFile makes
// (".<name>.<pid>-<n>.new", the numbers without leading zeros); nullopt
// for any other name.
std::optional<StoreNewFile> storeNewFileOf(const QString& fileName);
// Whether the process `pid` that made a file of the store is gone for
// certain: no process of that number is running, or it is this process
// and `number` is a new file's number it never gave (an earlier process of
// the same number made it). 0 for `number`: not a new file's.
bool storeWriterGone(long long pid, unsigned long long number = 0);

// The steps of a write a test can make fail.
enum class StoreFileStep {
  Write,     // making a folder, creating the new file and writing its bytes
  Rename,    // putting it in place under its name
  ReadBack,  // reading a file just written
  Hash,      // opening a part to hash its bytes
  Remove,    // removing a file
};
// Tests: `fault` is asked at each step with the file's path and returns
// the errno the step fails with, 0 to let it be, on the thread that
// writes; a fault that waits before it answers is a slow disk. Empty: none.
void setStoreFileFault(std::function<int(StoreFileStep step, const QString& path)> fault);
// The errno the fault set fails `step` of `path` with, 0 for none.
int storeFileFaultAt(StoreFileStep step, const QString& path);
// How many times a fault was set or lifted: what was found of the disk
// before the last holds no more.
std::uint64_t storeFileFaultsSet();

}  // namespace brv
