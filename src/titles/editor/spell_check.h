// Spell checking for the title editors: Hunspell with the first dictionary
// found (BRV_SPELL_DICT, else en_US from hunspell-en-us), and the
// highlighter that underlines misspelt words of a text document.
#pragma once

#include <QString>
#include <QSyntaxHighlighter>
#include <utility>
#include <vector>

namespace brv::spell {

// Whether a dictionary was found.
bool available();
// The Debian package that gives the dictionary.
QString missingPackage();
// The misspelt words of `text` in text order, as (start, length) in UTF-16
// code units; empty without a dictionary.
std::vector<std::pair<int, int>> misspelled(const QString& text);

}  // namespace brv::spell

namespace brv {

// Underlines the misspelt words of each block in red while enabled.
class SpellHighlighter : public QSyntaxHighlighter {
 public:
  explicit SpellHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}
  bool enabled = false;

 protected:
  void highlightBlock(const QString& text) override;
};

}  // namespace brv
