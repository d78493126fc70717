// Whether recordings can be written in a folder, checked where the folder
// is set (Recording Setup, the Settings window's Recording page) so that one
// Record could not use is refused there, with the reason.
#pragma once

#include <QString>
#include <string>

namespace brv::out {

// Why `folder` cannot take recordings, in the operator's words; empty when
// it can, and for an empty folder. One that does not exist yet is made as
// Record would make it and taken away again, so one that cannot be made is
// told with the folder it would be made in.
QString recordingFolderProblem(const std::string& folder);

}  // namespace brv::out
