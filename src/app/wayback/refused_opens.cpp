/*
 * Holds a short in-memory queue of refused files, each with the parts its show lacked, and answers
 * later opens from it. refusedOpenAsRead adds entries through noteRefusedOpen, and
 * refusedOpenBeforeRead looks them up and drops those that no longer apply. Both sum the bytes
 * against the store as it is at that moment, so an answer can change while the file does not.
 */
#include "app/wayback/refused_opens.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <deque>
#include <optional>
#include <set>
#include <string_view>

#include "app/gui_thread.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/ledger.h"
#include "app/wayback/show_parts.h"
#include "app/wayback/wayback_store.h"

namespace brv {

namespace {

// Two marks are equal only when all four fields match, so a file rewritten at the same size still
// differs by its time, or by its inode when another was moved into its place.
struct FileMark {
  QString path;  // canonical
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileMark&) const = default;
};

struct RefusedOpen {
  FileMark file;
  std::vector<std::pair<std::string, std::int64_t>> lacking;
};

std::deque<RefusedOpen>& refused() {
  static std::deque<RefusedOpen> held;
  return held;
}

// Symbolic links resolve to their target, so two links to one file share an entry. A missing file,
// or anything but a regular one, has no mark and is never remembered.
std::optional<FileMark> markOf(const QString& file) {
  FileMark mark;
  mark.path = QFileInfo(file).canonicalFilePath();
  if (mark.path.isEmpty()) return std::nullopt;
  struct stat st {};
  if (::stat(QFile::encodeName(mark.path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  mark.size = st.st_size;
  // Widened before multiplying to keep the product in 64 bits: 5 s and 20 ns give 5'000'000'020.
  mark.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  mark.inode = st.st_ino;
  return mark;
}

// The bytes of `parts` the way back does not hold now.
std::int64_t stillLacking(const std::vector<std::pair<std::string, std::int64_t>>& parts) {
  const std::shared_ptr<WaybackStore> kept = waybackStore();
  std::int64_t incoming = 0;
  // A name listed twice would count twice; waybackLackingOf hands out each name once.
  for (const auto& [name, bytes] : parts)
    if (!kept->knows(name)) incoming += bytes;
  return incoming;
}

}  // namespace

void noteRefusedOpen(const QString& file,
                     std::vector<std::pair<std::string, std::int64_t>> lacking) {
  BRV_GUI_THREAD_ONLY();
  const std::optional<FileMark> mark = markOf(file);
  if (!mark || lacking.empty()) return;
  std::deque<RefusedOpen>& held = refused();
  // Matched by path alone, so a changed file replaces its old entry and moves to the newest end.
  std::erase_if(held, [&](const RefusedOpen& r) { return r.file.path == mark->path; });
  held.push_back({*mark, std::move(lacking)});
  while (held.size() > kRefusedOpensHeld) held.pop_front();
}

QString refusedOpenBeforeRead(const QString& file) {
  BRV_GUI_THREAD_ONLY();
  std::deque<RefusedOpen>& held = refused();
  if (held.empty()) return {};
  const std::optional<FileMark> mark = markOf(file);
  if (!mark) return {};
  const auto found = std::find_if(held.begin(), held.end(),
                                  [&](const RefusedOpen& r) { return r.file.path == mark->path; });
  if (found == held.end()) return {};
  // Changed since: read and weighed again.
  if (!(found->file == *mark)) {
    held.erase(found);
    return {};
  }
  // With parts of 3 MB and 2 MB noted and the first kept since, 2 MB is weighed. If the bound now
  // lets that through, the answer is empty and the entry stays.
  const std::int64_t incoming = stillLacking(found->lacking);
  if (incoming <= 0) {
    held.erase(found);
    return {};
  }
  return incomingBoundRefusal(incoming);
}

std::vector<std::pair<std::string, std::int64_t>> waybackLackingOf(const WaybackPrepared& prepared,
                                                                   const WaybackStore& store) {
  std::vector<std::string> names;
  names.reserve(prepared.sized.size());
  for (const auto& [name, bytes] : prepared.sized) names.push_back(name);
  std::vector<std::pair<std::string, std::int64_t>> lacking;
  // The views point into `names`, which must not change while this set is used.
  std::set<std::string_view> seen;
  for (const std::size_t i : store.uncounted(names))
    if (!names[i].empty() && seen.insert(names[i]).second) lacking.push_back(prepared.sized[i]);
  return lacking;
}

QString refusedOpenAsRead(const QString& file,
                          const std::vector<std::pair<std::string, std::int64_t>>& lacking) {
  BRV_GUI_THREAD_ONLY();
  // Light, it is never refused by the bound; the rest and the inputs the
  // take makes may still bring more, which the full weighing tells.
  const std::int64_t incoming = stillLacking(lacking);
  if (incoming <= 0 || WaybackLedger::light(incoming)) return {};
  QString why = incomingBoundRefusal(incoming);
  if (!why.isEmpty()) noteRefusedOpen(file, lacking);
  return why;
}

bool openRefusedBefore(const QString& file) {
  BRV_GUI_THREAD_ONLY();
  const std::deque<RefusedOpen>& held = refused();
  if (held.empty()) return false;
  const std::optional<FileMark> mark = markOf(file);
  // Compares the whole mark and leaves a stale entry where it is.
  return mark && std::any_of(held.begin(), held.end(),
                             [&](const RefusedOpen& r) { return r.file == *mark; });
}

void forgetRefusedOpens() { refused().clear(); }

}  // namespace brv
