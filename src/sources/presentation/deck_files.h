// What the presentation inputs know about deck files: which suffixes are
// decks, where a deck's slide cache lives, how slide pictures are listed and
// sorted, and the notes file of a cache folder.
#pragma once

#include <QList>
#include <QString>

namespace brv::presentation {

// True for the suffixes of the PowerPoint package family (pptx, pptm, ppsx,
// ppsm, potx), in any letter case.
bool isPptxFamily(const QString& path);
// True for the decks a remote caller may name: .pptx, .ppt, .odp, .key,
// .pdf and the PowerPoint package family, in any letter case.
bool isDeckSuffix(const QString& path);
// The suffix after the last dot of the file name, lower case.
QString deckSuffix(const QString& path);

// The folder of the deck's converted slides below `cacheRoot`: 16 hex digits
// of the SHA-1 of the path followed by its modification time in ms.
QString cacheFolderFor(const QString& path, const QString& cacheRoot);
// The same for a remote caller's deck open as `fd`: of the path and the open
// file's modification time, apart from the operator's folders, so what is
// cached there was made from a file judged for a remote caller.
QString cacheFolderForOpenFile(const QString& path, int fd, const QString& cacheRoot);
// The cache root in the data folder ("presentations").
QString cacheRoot();

// True when a's first number sorts before b's (Slide2 before Slide10) when
// the texts before the numbers are equal; plain text order otherwise.
bool slideNameLess(const QString& a, const QString& b);
// The pictures (png, jpg, jpeg in any case) directly in the folder, in slide
// order, as full paths.
QList<QString> slideFiles(const QString& folder);

// The records of a notes file: one final line feed dropped, split at the
// record separator (character 30), empty parts kept. Empty when the file
// does not open.
QList<QString> readNotesFile(const QString& path);

}  // namespace brv::presentation
