// The Media Converter window: a list of files converted one after another
// into ProRes MOV files, with a progress bar per file.
#pragma once

#include <QString>
#include <QStringList>

namespace brv {

// Opens the single Media Converter window, or raises it.
void openMediaConverter();
// Adds files to the open window as its Add Files button does; false when
// no window is open.
bool addMediaConverterFiles(const QStringList& paths);

namespace converter {

// The output of `source` in `folder`: "<base>.mov", or "<base> - ProRes.mov"
// when that is the source itself; an existing file or a name in `taken` is
// never replaced: " 2", " 3" … are added before ".mov" instead.
QString outputFor(const QString& source, const QString& folder, const QStringList& taken);

}  // namespace converter
}  // namespace brv
