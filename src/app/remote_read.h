// Reading a file a caller named, where the caller may be a remote one: a
// remote caller's file is opened once and judged as it stands open
// (openRemoteFileForReading in app/safe_path.h), and what is read is read
// from that descriptor, however its names change after.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/descriptor_file.h"

namespace brv {

// A remote caller's file as a QFile on the descriptor it was judged by
// within `folders`, which `file` then owns and closes. False with a reason
// when it is refused.
bool openRemoteFile(DescriptorFile& file, const QString& path, const QStringList& folders,
                    QString* reason = nullptr);

// A file a caller named, read whole within `maxBytes`: the operator's as
// readRegularFile reads it; a remote caller's (`remoteFolders` set) as
// readRemoteFile does, from the descriptor it was judged by.
std::optional<QByteArray> readCallersFile(const QString& path,
                                          const std::optional<QStringList>& remoteFolders,
                                          qint64 maxBytes, QString* reason = nullptr);

}  // namespace brv
