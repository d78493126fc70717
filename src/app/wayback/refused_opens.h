// Remote opens the way back's bound refuses, weighed by what they would
// bring before the GUI thread takes their show, and remembered by the file
// each read.
//
// A file's size alone bounds nothing from below: its show may share every
// part with the store (a show opened again, a copy of one kept), so the
// least a file of any size could bring is nothing, and refusing from its
// size would refuse opens that fit. What an open brings at least is the
// parts of its show the store lacks, the rest and the inputs that name
// secrets aside (the take makes those anew, a few kilobytes): the thread
// that reads a remote caller's file ahead of its call (app/presets.h)
// names them there, off the GUI thread (waybackLackingOf). The call is
// then refused from them before the GUI thread marks, weighs or installs
// anything of the show (refusedOpenAsRead): only when even those bytes do
// not fit, so an open that fits is never refused here, and the full
// weighing of one that passes (openBoundRefusal) decides the rest.
//
// A file refused once is known by its path with its size, its time and its
// inode: the same file opened again by a remote caller, unchanged, is
// weighed by what it would bring before it is read at all, and refused
// then when the bound still refuses it, at the cost of a look at the file
// and at the store. What it brings is counted from the parts the way back
// still lacks, so a file whose show was kept since (the operator opened
// it) is not refused for parts the store now holds; a file that changed
// is read and weighed again. The newest kRefusedOpensHeld files are
// remembered.
//
// GUI thread only, but waybackLackingOf.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brv {

struct WaybackPrepared;
class WaybackStore;

inline constexpr std::size_t kRefusedOpensHeld = 16;

// A remote caller's open of `file` was refused by the bound; `lacking` are
// the parts (name and bytes) of its show the way back did not hold.
void noteRefusedOpen(const QString& file,
                     std::vector<std::pair<std::string, std::int64_t>> lacking);
// Any thread: the parts of `prepared` (WaybackPrepared::sized) that
// `store` counts no bytes for.
std::vector<std::pair<std::string, std::int64_t>> waybackLackingOf(const WaybackPrepared& prepared,
                                                                   const WaybackStore& store);
// A remote caller's open of `file`, read ahead, whose show brings at least
// `lacking` (as waybackLackingOf named them where it was read): the
// bound's refusal when what of them the way back still lacks is no light
// change and would be refused, the file then remembered as refused; else
// empty (the open goes on, and is weighed in full).
QString refusedOpenAsRead(const QString& file,
                          const std::vector<std::pair<std::string, std::int64_t>>& lacking);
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
