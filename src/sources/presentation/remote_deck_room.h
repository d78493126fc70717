// The room a remote caller's converted decks take below the cache root.
// Each remote caller's deck folder is marked, and touched whenever a deck is
// loaded from it; past the bound the least recently used marked folders
// that no input holds are removed, and a deck whose folder went is simply
// converted again when next opened. The operator's folders are never
// touched.
#pragma once

#include <QString>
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
// Removes least recently used marked folders below `cacheRoot` that are not
// held until the marked ones take at most `boundBytes`.
void trimRemoteDeckFolders(const QString& cacheRoot, qint64 boundBytes);

}  // namespace brv::presentation
