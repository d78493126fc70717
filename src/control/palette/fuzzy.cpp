// The subsequence match: a dynamic programme over the query's characters
// (rows) and the text's positions (columns). M holds the best score with
// the row's character at that position, D the best score with it at that
// position or earlier less the gap penalty since; the back links of both
// give the positions of the best alignment.
#include "control/palette/fuzzy.h"

#include <algorithm>
#include <cstdint>

namespace brv {

namespace {

constexpr int kMaxText = 160;
constexpr int kCharBase = 16;
constexpr int kExactCase = 1;
constexpr int kBonusFirst = 10;
constexpr int kBonusSeparator = 9;
constexpr int kBonusCamel = 8;
constexpr int kBonusLetterDigit = 6;
constexpr int kBonusDigitLetter = 4;
constexpr int kMaxLateStart = 12;
constexpr int kConsecutive = 12;
constexpr int kGap = 2;
constexpr int32_t kUnset = -1000000;
constexpr int32_t kSetFrom = -999999;
constexpr int32_t kAccept = -499999;
constexpr int kWholeText = 120;
constexpr int kPrefix = 40;
constexpr double kLengthPenalty = 0.15;

bool isSeparator(QChar c) {
  if (c.isSpace() || c.unicode() == 0x203A) return true;
  switch (c.unicode()) {
    case '(': case ')': case ',': case '-': case '.': case '/': case ':': case '_':
      return true;
    default:
      return false;
  }
}

int positionBonus(const QString& text, int j) {
  if (j == 0) return kBonusFirst;
  const QChar x = text[j - 1];
  const QChar y = text[j];
  if (isSeparator(x)) return kBonusSeparator;
  if (x.isLower() && y.isUpper()) return kBonusCamel;
  if (x.isLetter() && y.isDigit()) return kBonusLetterDigit;
  if (x.isDigit() && y.isLetter()) return kBonusDigitLetter;
  return 0;
}

// Lower-cased one code unit at a time, so that indexes stay those of the text.
QString lowerUnits(const QString& text) {
  QString out(text.size(), Qt::Uninitialized);
  for (int i = 0; i < text.size(); ++i) out[i] = text[i].toLower();
  return out;
}

}  // namespace

QStringList tokenize(const QString& text) {
  QStringList tokens;
  QString token;
  bool quoted = false;
  bool pending = false;
  for (const QChar c : text) {
    if (c.unicode() == '"') {
      quoted = !quoted;
      pending = true;
    } else if (c.isSpace()) {
      if (quoted) {
        token.append(c);
      } else {
        if (!token.isEmpty() || pending) tokens.append(token);
        token.clear();
        pending = false;
      }
    } else {
      token.append(c);
    }
  }
  if (!token.isEmpty() || pending) tokens.append(token);
  return tokens;
}

FuzzyResult fuzzyMatch(const QString& query, const QString& fullText) {
  FuzzyResult result;
  const QString text = fullText.left(kMaxText);
  const int n = int(text.size());
  const int m = int(query.size());
  if (m == 0) {
    result.matched = true;
    return result;
  }
  if (m > n) return result;
  const QString lq = lowerUnits(query);

  // Quick rejection, before anything is allocated for the text: the query
  // as a subsequence of the text.
  for (int i = 0, j = 0; i < m; ++i, ++j) {
    while (j < n && text[j].toLower() != lq[i]) ++j;
    if (j >= n) return result;
  }
  const QString lt = lowerUnits(text);

  // One block for the bonus row and the four tables.
  const std::size_t cells = std::size_t(m) * std::size_t(n);
  std::vector<int32_t> block(std::size_t(n) + 4 * cells);
  int32_t* bonus = block.data();
  int32_t* M = bonus + n;
  int32_t* D = M + cells;
  int32_t* BM = D + cells;
  int32_t* BD = BM + cells;
  std::fill(M, BM, kUnset);
  std::fill(BM, BD + cells, -1);
  for (int j = 0; j < n; ++j) bonus[j] = positionBonus(text, j);
  auto matchValue = [&](int i, int j) {
    return bonus[j] + kCharBase + (query[i] == text[j] ? kExactCase : 0);
  };
  auto at = [n](int i, int j) { return std::size_t(i) * std::size_t(n) + std::size_t(j); };
  auto set = [](int32_t v) { return v >= kSetFrom; };

  for (int i = 0; i < m; ++i) {
    const QChar q = lq[i];
    if (i == 0) {
      for (int j = 0; j < n; ++j)
        if (lt[j] == q) M[at(0, j)] = matchValue(0, j) - std::min(j, kMaxLateStart);
    } else {
      for (int j = std::max(1, i); j < n; ++j) {
        if (lt[j] != q) continue;
        const int32_t a = M[at(i - 1, j - 1)];
        const int32_t g = D[at(i - 1, j - 1)];
        if (set(a) && a + kConsecutive >= g) {
          M[at(i, j)] = a + kConsecutive + matchValue(i, j);
          BM[at(i, j)] = j - 1;
        } else if (set(g)) {
          M[at(i, j)] = g + matchValue(i, j);
          BM[at(i, j)] = BD[at(i - 1, j - 1)];
        }
      }
    }
    // D carries the best match so far to the right, less the gap penalty.
    const int32_t m0 = M[at(i, 0)];
    D[at(i, 0)] = m0;
    BD[at(i, 0)] = set(m0) ? 0 : -1;
    for (int j = 1; j < n; ++j) {
      const int32_t here = M[at(i, j)];
      const int32_t carried = D[at(i, j - 1)] - kGap;
      if (here < carried) {
        D[at(i, j)] = carried;
        BD[at(i, j)] = BD[at(i, j - 1)];
      } else {
        D[at(i, j)] = here;
        BD[at(i, j)] = set(here) ? j : -1;
      }
    }
  }

  int end = 0;
  int32_t best = M[at(m - 1, 0)];
  for (int j = 1; j < n; ++j)
    if (M[at(m - 1, j)] > best) {
      best = M[at(m - 1, j)];
      end = j;
    }
  if (best < kAccept) return result;

  std::vector<int> positions(m);
  positions[m - 1] = end;
  for (int i = m - 1; i >= 1; --i) {
    const int previous = BM[at(i, positions[i])];
    if (previous < 0) return result;
    positions[i - 1] = previous;
  }

  double score = best;
  if (lt == lq)
    score += kWholeText;
  else if (lt.startsWith(lq))
    score += kPrefix;
  score -= kLengthPenalty * n;
  result.matched = true;
  result.score = score;
  result.positions = std::move(positions);
  return result;
}

FuzzyResult fuzzyMatchTokens(const QStringList& tokens, const QString& text) {
  FuzzyResult result;
  if (tokens.isEmpty()) {
    result.matched = true;
    return result;
  }
  double score = 0;
  std::vector<int> positions;
  for (const QString& token : tokens) {
    FuzzyResult one = fuzzyMatch(token, text);
    if (!one.matched) return FuzzyResult{};
    score += one.score;
    positions.insert(positions.end(), one.positions.begin(), one.positions.end());
  }
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  result.matched = true;
  result.score = score;
  result.positions = std::move(positions);
  return result;
}

}  // namespace brv
