// Where a saved video delay clip goes: the movies folder's "Brivane Video
// Delay", a name made of the input's title, the date and time and the
// container's extension, and a free file name next to taken ones.
#pragma once

#include <QDateTime>
#include <QString>
#include <string>

namespace brv::videodelay {

// The movies folder followed by "/Brivane Video Delay".
QString clipFolder();
// The title with every character but letters and digits (any script),
// space and "-" replaced by "_", then " ", `when` as "yyyy-MM-dd hh-mm-ss"
// and ".avi" or ".mp4" as the codec name chooses.
QString clipFileName(const std::string& title, const QDateTime& when, const std::string& codecName);
// `folder/name`, or the first of "name (2).ext", "name (3).ext" ... that
// does not exist yet, so that no earlier clip is overwritten.
QString freeClipPath(const QString& folder, const QString& name);

}  // namespace brv::videodelay
