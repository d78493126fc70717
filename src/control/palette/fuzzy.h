// Fuzzy matching of a typed search text against a candidate text: the
// query's characters must appear in the text in order, not necessarily
// together. The score rewards matches at word starts and runs of adjacent
// characters and penalises gaps, late starts and long texts; the positions
// tell which characters of the text matched, for highlighting.
//
// Pure functions: no state, callable from any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace brv {

struct FuzzyResult {
  bool matched = false;
  double score = 0;            // higher is better; 0 when not matched
  std::vector<int> positions;  // ascending UTF-16 indexes into the text
};

// Words split at white space outside double quotes; the quotes are dropped,
// and an empty pair of quotes gives an empty word.
QStringList tokenize(const QString& text);

// One query against one text (only its first 160 code units count).
FuzzyResult fuzzyMatch(const QString& query, const QString& text);

// Every token must match the same text; the scores add up and the
// positions are merged.
FuzzyResult fuzzyMatchTokens(const QStringList& tokens, const QString& text);

}  // namespace brv
