// The fixed lists of the Add Input dialog: its built-in pages in order with
// their icons and groups, the file suffixes that decide which files a page
// offers and what input a file becomes, and the choices of its combo boxes.
#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace brv {

extern const QStringList INPUT_SELECT_TYPES;  // built-in page names, in dialog order
// The icon of a built-in page ("grid" for those without one of their own).
QString inputPageIcon(const QString& page);
// Group title with the pages that belong to it, registered ones included.
extern const std::vector<std::pair<QString, QStringList>> INPUT_SELECT_GROUPS;

extern const QStringList VIDEO_EXTENSIONS;
extern const QStringList AUDIO_EXTENSIONS;
extern const QStringList IMAGE_EXTENSIONS;
extern const QStringList CAPTURE_SIZES;
extern const QStringList CAPTURE_PIXEL_FORMATS;
extern const QStringList STREAM_TYPES;
extern const QStringList AUDIO_TRACKS;
extern const QStringList REPLAY_AUDIO_SOURCES;

// "Label (*.a *.b);;All Files (*)".
QString fileFilter(const QString& label, const QStringList& extensions);
// The text after the last dot, lower-cased; empty without a dot.
QString fileSuffix(const QString& path);

}  // namespace brv
