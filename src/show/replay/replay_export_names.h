// The names of exported replay files. Camera names and the operator's
// name go into file names through one rule, so that no part can name
// another folder; the finished path is checked to stay in the export
// folder and an existing file is never overwritten.
#pragma once

#include <QString>
#include <functional>

namespace brv::replay {

// A part of a file name: \ / : * ? " < > | become "_", control characters
// and ".." go; a part left empty or made of dots only becomes "_".
QString exportNamePart(QString text);

// `path` when it lies directly in `folder` and nothing is there yet (nor
// in `planned`), else its first free numbered form ("x 2.mp4"); empty when
// the path would leave the folder.
QString freeExportPath(const QString& folder, const QString& path,
                       const std::function<bool(const QString&)>& planned = {});

}  // namespace brv::replay
