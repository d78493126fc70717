// Remote opens the way back's bound refused, remembered by the file each
// read. A file is known by its path with its size, its time and its inode:
// the same file opened again by a remote caller, unchanged, is weighed by
// what it would bring before it is read, parsed or prepared, and refused
// then when the bound still refuses it, at the cost of a look at the file
// and at the store. What it brings is counted from the parts the way back
// still lacks, so a file whose show was kept since (the operator opened
// it) is not refused for parts the store now holds; a file that changed,
// or was never refused, is read and weighed in full. The newest
// kRefusedOpensHeld files are remembered.
//
// GUI thread only.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brv {

inline constexpr std::size_t kRefusedOpensHeld = 16;

// A remote caller's open of `file` was refused by the bound; `lacking` are
// the parts (name and bytes) of its show the way back did not hold.
void noteRefusedOpen(const QString& file,
                     std::vector<std::pair<std::string, std::int64_t>> lacking);
// Before a remote caller's open of `file` reads it: the bound's refusal
// when the file is one refused before, unchanged, and what the way back
// still lacks of it would be refused too; else empty (read and weigh it).
QString refusedOpenBeforeRead(const QString& file);
// Whether `file` is one the bound refused before, unchanged: a door leaves
// it unread for the call, which weighs it first (refusedOpenBeforeRead).
bool openRefusedBefore(const QString& file);
// Tests, and a store opened anew: nothing is remembered.
void forgetRefusedOpens();

}  // namespace brv
