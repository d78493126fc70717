// The parts of the shows the program holds in memory, by the name of their
// bytes: the writer notes each part it names, with the value it was made
// of, so that a part the background check finds changed on disk is
// written again at once from memory (WaybackStore::setRewriter). Only weak
// references are kept: a part no show in memory holds any more is not
// found, and costs nothing. Any thread.
#pragma once

#include <QByteArray>
#include <memory>
#include <optional>
#include <string>

namespace brv {

// `owner`'s bytes, as `text` makes them, are those of the part `hash`.
void noteWaybackHeld(const std::string& hash, const std::shared_ptr<const void>& owner,
                     QByteArray (*text)(const void* owner));
// The bytes of the part `hash` while a show in memory holds its value;
// nullopt otherwise.
std::optional<QByteArray> waybackHeldBytes(const std::string& hash);

}  // namespace brv
