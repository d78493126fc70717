/*
 * Keeps one callback per owner and, on each call to now(), asks them all about the incoming show
 * and collects the non-empty answers.
 */
#include "app/registries/show_replace_notes.h"

#include <utility>
#include <vector>

namespace brv::ShowReplaceNotes {
namespace {

std::vector<std::pair<std::string, Note>>& notes() {
  static std::vector<std::pair<std::string, Note>> list;
  return list;
}

}  // namespace

void add(const std::string& owner, Note note) {
  // Removing first prevents a duplicate sentence from an owner that adds twice; its note then
  // moves to the end.
  remove(owner);
  notes().emplace_back(owner, std::move(note));
}

void remove(const std::string& owner) {
  std::erase_if(notes(), [&owner](const auto& entry) { return entry.first == owner; });
}

QStringList now(const ProductionState* incoming, const QString& whose) {
  QStringList sentences;
  // A note must not add or remove notes while it is asked, because this loop is walking the same
  // vector.
  for (const auto& [owner, note] : notes())
    if (const QString sentence = note ? note(incoming, whose) : QString(); !sentence.isEmpty())
      sentences << sentence;
  return sentences;
}

}  // namespace brv::ShowReplaceNotes
