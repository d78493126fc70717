// The snapshot button's action: the program picture saved to an image file
// the operator names.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <functional>

namespace brv {

// Reads the program picture now; filled by the composition root from the
// compositor. Empty: no picture.
std::function<QImage()>& programPictureReader();
// "Brivane Capture 15 December 2026 19-50-07.png" for that moment.
QString snapshotFileName(const QDateTime& when);
// Writes the picture (without alpha) to `path` in the format its suffix
// names; false when that fails.
bool saveSnapshot(const QImage& picture, const QString& path);
void takeSnapshotDialog();

}  // namespace brv
