// The title image cache: pictures of title layers and fields from files and
// web addresses, SVG drawings rasterised at the size asked for, and a
// generation counter that rises whenever a picture changed. What it holds
// has a bound in bytes: past it the least recently used pictures are dropped
// and read again when next asked for.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace brv::titles {

// Trimmed; web addresses unchanged; "file://" URLs to local paths; relative
// paths joined to `folder` when it is not empty.
QString resolveImagePath(const QString& reference, const QString& folder);
// Any thread; a download starts only on the GUI thread. Bitmaps come back at
// their own size, SVG drawings fitted into `size` (0 or less: 512 x 512).
// A local file a remote caller named (`remoteFolders` set) is opened once,
// judged within those folders as it stands open and read from that
// descriptor, so a name swapped for a link meanwhile shows nothing from
// where the link leads; it is held apart from the operator's entry of the
// same name.
QImage loadImage(const QString& reference, const QString& folder, QSize size,
                 const std::optional<QStringList>& remoteFolders = std::nullopt);
int imageGeneration();
// Looks again at every local picture file the cache holds, each at most
// once a second of title-clock time, and raises the generation for one
// that changed, went missing or came back: a title that shows it then
// paints anew although nothing else of it changed.
void checkImageFiles();
// Drops the entry of a resolved path with its rasters (a title input's
// reload) and raises the generation.
void forgetImage(const QString& resolvedPath);
// The same for several paths under one lock; the generation rises once, also
// for an empty list.
void forgetImages(const QStringList& resolvedPaths);

// The bytes the cache holds: decoded pictures, SVG text, rasters and each
// entry's bookkeeping.
qint64 heldImageBytes();
// Sets the bound of what the cache holds (0 or less: the default) and drops
// what lies past it; returns the bound before.
qint64 setHeldImageBound(qint64 bytes);

}  // namespace brv::titles
