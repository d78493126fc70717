// The pictures a title field may draw from a value a remote caller gave
// without a call the engine checks (a cell of the caller's data source):
// those a remote SetImage may name.
#pragma once

#include <QString>
#include <string>

namespace brv {

// Whether `path` may be drawn for a remote caller: a web address that is
// not this machine's (unless the web settings list it), or a picture below
// the remote folders or beside the title's document (`templateFolder`, may
// be empty). Titles ask every frame, so an answer is kept for a second.
bool remoteTitleImageAllowed(const std::string& path, const QString& templateFolder);

}  // namespace brv
