// Writing a file a remote caller named in the folder it names as that
// folder stands open: the folder is opened once and its real path judged
// (a folder swapped for a link after the call's check leads nowhere else),
// and the file is made in that open folder, never through a link.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "app/atomic_file.h"

namespace brv {

// The folder `folder` opened for making files in, when its real path (as
// it was opened, whatever links led there) is one of `folders` or below
// one, as insideRemoteFolders judges (app/safe_path.h). The descriptor (to
// close), or -1 with a reason.
int openRemoteFolderForWriting(const QString& folder, const QStringList& folders,
                               QString* reason = nullptr);

// Makes the folder `folder` a remote caller named, with the missing folders
// above it: the nearest folder there is opened by openRemoteFolderForWriting
// and each missing one is made within the one above it as that stands open,
// following no link, so a folder swapped for a link meanwhile has nothing
// made where it leads. True when the folder is there; false with a reason.
bool makeRemoteFolder(const QString& folder, const QStringList& folders, QString* reason = nullptr);

// writeFileAtomically for a remote caller's `path`: the bytes go to a new
// temporary file made (exclusively, following no link) in the folder as
// opened by openRemoteFolderForWriting, which then takes the name's place
// within that same folder. A link standing at the name is replaced, never
// written through. `options.ownerOnly` makes the file 0600 from its first
// byte.
AtomicWriteResult writeRemoteFileAtomically(const QString& path, const QByteArray& bytes,
                                            const QStringList& folders, QString* reason = nullptr,
                                            const AtomicWriteOptions& options = {});

}  // namespace brv
