/*
 * Splits text at word boundaries and asks one shared Hunspell instance about each word that holds
 * a letter. The highlighter turns the ranges it gets back into underlines, one text block at a
 * time. When no dictionary pair is on disk the instance stays null, and every check gives an empty
 * list instead of failing.
 */
#include "titles/editor/spell_check.h"

#include <hunspell.hxx>

#include <QFile>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <memory>

namespace brv::spell {
namespace {

struct Checker {
  std::unique_ptr<Hunspell> hunspell;
};

// The dictionary's base path (without ".aff"/".dic"), or empty.
QString dictionaryBase() {
  QStringList bases;
  const QString wanted = qEnvironmentVariable("BRV_SPELL_DICT");
  if (!wanted.isEmpty()) bases << wanted;
  bases << "/usr/share/hunspell/en_US";
  for (const QString& base : bases)
    if (QFile::exists(base + ".aff") && QFile::exists(base + ".dic")) return base;
  return {};
}

// The dictionary is looked up once, on the first call, and the result is kept; one installed later
// is found only after a restart.
Checker& checker() {
  static Checker c = [] {
    Checker made;
    const QString base = dictionaryBase();
    if (!base.isEmpty())
      made.hunspell = std::make_unique<Hunspell>(QFile::encodeName(base + ".aff").constData(),
                                                 QFile::encodeName(base + ".dic").constData());
    return made;
  }();
  return c;
}

// Keeps numbers and punctuation away from Hunspell: "2024" is skipped, "4th" is checked.
bool isWordLike(const QString& word) {
  for (QChar ch : word)
    if (ch.isLetter()) return true;
  return false;
}

}  // namespace

bool available() { return checker().hunspell != nullptr; }

QString missingPackage() { return "hunspell-en-us"; }

std::vector<std::pair<int, int>> misspelled(const QString& text) {
  std::vector<std::pair<int, int>> out;
  if (text.isEmpty() || !available()) return out;
  Hunspell& h = *checker().hunspell;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
  int start = 0;
  while (start >= 0 && start < text.size()) {
    // A boundary may only end a word, as at the space in "a b"; step on to the next one.
    if (!(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) {
      start = finder.toNextBoundary();
      continue;
    }
    const int end = finder.toNextBoundary();
    if (end < 0) break;
    const QString word = text.mid(start, end - start);
    if (isWordLike(word) && !h.spell(word.toStdString())) out.emplace_back(start, end - start);
    start = end;
  }
  return out;
}

}  // namespace brv::spell

namespace brv {

void SpellHighlighter::highlightBlock(const QString& text) {
  // Changing `enabled` redraws nothing by itself; existing blocks change when they are next
  // highlighted.
  if (!enabled || text.isEmpty()) return;
  QTextCharFormat format;
  format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
  format.setUnderlineColor(Qt::red);
  for (const auto& [start, length] : spell::misspelled(text)) setFormat(start, length, format);
}

}  // namespace brv
