// The room converted decks take below the cache root. Each remote caller's
// deck folder is marked, and touched whenever a deck is loaded from it; past
// the bound the least recently used marked folders that no input holds are
// removed, and a deck whose folder went is simply converted again when next
// opened. An operator's deck folder names its deck, and goes only once a
// newer version of the same deck (changed on disk, so converted into a
// folder of its own) has been loaded and no input holds the old one.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>

namespace brv::presentation {

// What remote callers' converted decks may take on disk: some twenty decks
// of fifty full-HD slides.
inline constexpr qint64 kRemoteDeckBytes = 2LL * 1024 * 1024 * 1024;

// Holds `folder` while the returned handle lives: it is never removed
// meanwhile. Any thread.
std::shared_ptr<void> holdDeckFolder(const QString& folder);
// Marks `folder` as a remote caller's and notes it was used now.
void markRemoteDeckFolder(const QString& folder);
// Marks `folder` as the operator's deck `deck` and removes the other folders
// below `cacheRoot` marked for the same deck: at once where no input holds
// one, else when its last hold goes. A remote caller's folders are left to
// the bound below. Any thread.
void replaceEarlierDeckFolders(const QString& cacheRoot, const QString& folder,
                               const QString& deck);
// Removes the remote callers' folders below `cacheRoot` but those of `keep`:
// at once where no input holds one, else when its last hold goes. What a
// show taken back (the Undo of a remote caller's open) converted goes so,
// rather than waiting for the bound. Any thread.
void removeUnusedRemoteDeckFolders(const QString& cacheRoot, const QStringList& keep);
// Removes least recently used marked folders below `cacheRoot` that are not
// held until the marked ones take at most `boundBytes`.
void trimRemoteDeckFolders(const QString& cacheRoot, qint64 boundBytes);

}  // namespace brv::presentation
