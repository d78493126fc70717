// The one policy for file paths that callers hand in (a preset to open or
// save, and later snapshots, recordings, media and lists):
// - text with NUL or any other control character is refused, so the name
//   that was checked is the name the system opens;
// - only regular files are opened for reading: directories, FIFOs, devices
//   and sockets are refused before any open (a FIFO or a terminal device
//   would block the GUI thread);
// - a remote caller (a named function reached over the network) gives
//   absolute paths only and never writes through a symbolic link; its name
//   checks apply to the file a link leads to.
// Failures carry a short reason for the log; what a remote caller is told is
// up to the caller, so that no reply shows a file's bytes or tells which
// paths exist.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace brv {

enum class PathCaller { Local, Remote };

// True when the text has no control character (below U+0020, U+007F, or the
// C1 range U+0080-U+009F) and is not empty.
bool isCleanPathText(const QString& path);

struct PathCheck {
  // The file the system will open: for reading, the target of a symbolic
  // link; otherwise the path as given.
  QString path;
  // Empty when the path may be used; otherwise a reason for the log.
  QString refusal;
  // The refusal is what the file is (a folder, a FIFO, a device or a
  // socket where a regular file is wanted), at a name a caller may use: the
  // caller is told so. A remote caller's name outside its folders is
  // refused as outside them, whatever is there.
  bool wrongKind = false;
  bool ok() const { return refusal.isEmpty(); }
};

// An existing regular file that may be read.
PathCheck checkPathForReading(const QString& path, PathCaller caller);
// A place a file may be written: nothing there yet, or a regular file.
PathCheck checkPathForWriting(const QString& path, PathCaller caller);

// What a caller does with a path it hands in: reads a file, writes one,
// reads a folder of pictures (or a file), or opens a network address
// (app/remote_address.h; a remote caller's must not name this machine).
enum class PathAccess { Read, Write, ReadFolder, Address };

// What a remote caller's refused file is answered with after "Unable to
// open <path>": the rule, never whether the file is there.
inline constexpr const char* kRemoteFolderRule =
    ": remote callers open files only in the folders set in Settings \u25B8 Web Controller";

// The folders of a setting's entries: absolute folders as they stand, "~/"
// below the home folder, and the words "Documents", "Videos", "Pictures",
// "Music" and "Recordings" (the recording folder); anything else names none.
QStringList remoteFoldersOf(const std::vector<std::string>& entries);

// Why an entry of those settings names no folder a remote caller may use
// (not a folder's text, a file, or "/", the home folder, a folder holding it
// or the data folder); empty when it names one.
QString remoteFolderEntryRefusal(const std::string& entry);
// The words an entry may name a folder by.
QStringList remoteFolderWords();

// The folders a remote caller may name files in when a function names none
// of its own: the web settings' remoteFolders (Documents unless the operator
// chose others).
QStringList remoteDefaultFolders();
// The folder remote callers write presets, exports and reports into:
// "Brivane" in Documents.
QString remotePresetsFolder();
// The folders a remote caller may write files in: remotePresetsFolder().
QStringList remoteWriteFolders();
// Where a remote caller's media files may lie: remoteDefaultFolders() and
// the web settings' remoteMediaFolders (the user's Videos, Pictures and
// Music folders and the recording folder unless the operator chose others).
QStringList remoteMediaFolders();

// Logs once when Documents is the home folder (as xdg-user-dirs sets it
// when the folder was removed): the home folder is never a remote caller's,
// so remote callers then open no file there.
void warnWhenDocumentsIsHome();

// Whether `path` lies below one of `folders` (links followed: a file's or,
// for a file not yet there, its folder's canonical path) and is none of the
// data folder's own files. "/", the home folder, a folder that holds it and
// the data folder itself are never among `folders`: each would open every
// file of the user or of the application. The data folder (settings, credentials, keys,
// recovery copies, logs, caches) is never open to a remote caller: a path in
// it passes only below one of `folders` that is itself inside it (a content
// folder such as the preset history).
bool insideRemoteFolders(const QString& path, const QStringList& folders);

// The one check of a path a remote caller hands in: clean absolute text
// without "." or ".." components, a regular file to read (for ReadFolder
// also a folder, which may be one of `folders` itself) or nothing or a
// regular file (never a link) to write, inside `folders` as
// insideRemoteFolders says; for Address, remoteAddressRefusal. `path` of
// the result is the file to open.
PathCheck checkRemotePath(const QString& path, PathAccess access, const QStringList& folders);

// Whether a path a remote caller hands in to read names nothing at a place
// it may read: clean absolute text without "." or ".." parts, nothing there
// (not even a link), and inside `folders` as insideRemoteFolders says. Such
// a caller may be told that the file does not exist: it learns nothing of a
// place it may not read.
bool absentInsideRemoteFolders(const QString& path, const QStringList& folders);

// Whether a remote caller may read this file: below Documents or one of
// `extraFolders`, as insideRemoteFolders says.
bool remoteMayRead(const QString& path, const QStringList& extraFolders = {});

// Reads a regular file whole, at most `maxBytes`. The file is opened without
// blocking and checked again once open, so a FIFO or device put in its place
// meanwhile is refused too. nullopt with a reason on failure ("too large"
// when the file holds more than `maxBytes`).
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes,
                                          QString* reason = nullptr);

// A regular file a remote caller named, opened once for reading and judged
// as it was opened: the real path of the open file (whatever links, or a
// folder swapped for a link, led to it) lies inside `folders` as
// insideRemoteFolders says. What is then read from the descriptor is the
// file that was judged, however the names change after. The descriptor
// (to close), or -1 with a reason.
int openRemoteFileForReading(const QString& path, const QStringList& folders,
                             QString* reason = nullptr);
// readRegularFile of such a file, read from the descriptor it was judged by.
std::optional<QByteArray> readRemoteFile(const QString& path, const QStringList& folders,
                                         qint64 maxBytes, QString* reason = nullptr);

}  // namespace brv
