/*
 * Corrects characters that a recogniser confuses because they look alike. One fold maps a number
 * character by character through a fixed table and gives up on text with too many unknown letters.
 * The other goes word by word, counts the letters that belong to one script alone and rewrites the
 * shared shapes in the majority script. Nothing is kept between calls but constant tables.
 */
#include "show/scoreocr/text_fold.h"

#include <QString>

namespace brv::ocr {

namespace {

struct Lookalike {
  char16_t ch;
  char becomes;
};

// Letters and signs that stand for a digit or a separator in a number.
constexpr Lookalike kDigitLookalikes[] = {
    {u'O', '0'},      {u'o', '0'},      {u'D', '0'},      {u'Q', '0'},      {u'\u041E', '0'},
    {u'\u043E', '0'}, {u'I', '1'},      {u'l', '1'},      {u'|', '1'},      {u'!', '1'},
    {u'i', '1'},      {u'Z', '2'},      {u'z', '2'},      {u'\u0417', '3'}, {u'\u0437', '3'},
    {u'S', '5'},      {u's', '5'},      {u'b', '6'},      {u'\u0431', '6'}, {u'G', '6'},
    {u'T', '7'},      {u'B', '8'},      {u'\u0412', '8'}, {u'g', '9'},      {u'q', '9'},
    {u':', ':'},      {u';', ':'},      {u'.', '.'},      {u',', '.'},      {u'-', '-'},
    {u'\u2013', '-'}, {u'\u2014', '-'},
};

// Paired by index with cyrillicLookalikes: position i in one string looks like position i in the
// other, so both must keep the same length and order.
const QString& latinLookalikes() {
  static const QString s = QStringLiteral("ABCEHKMOPTXaceopxy");
  return s;
}

const QString& cyrillicLookalikes() {
  static const QString s = QString::fromUtf8("АВСЕНКМОРТХасеорху");
  return s;
}

bool isLetter(QChar c) {
  const char16_t u = c.unicode();
  if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) return true;
  return u > 127 && c.isLetter();
}

}  // namespace

// "1O:S3" becomes "10:53". Replaced letters do not count as digits, so "SO" gives an empty result
// although both letters are in the table.
std::string foldDigits(const std::string& text) {
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  std::string out;
  int digits = 0, stray = 0;
  bool separator = false;
  for (const QChar c : s) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') {
      out.push_back(static_cast<char>(u));
      ++digits;
      continue;
    }
    if (u > 127 && c.category() == QChar::Number_DecimalDigit && c.digitValue() >= 0) {
      out.push_back(static_cast<char>('0' + c.digitValue()));
      ++digits;
      continue;
    }
    bool replaced = false;
    for (const Lookalike& l : kDigitLookalikes) {
      if (l.ch != u) continue;
      out.push_back(l.becomes);
      // A dash is kept in the output but is no separator here: a lone "-" still gives an empty
      // result.
      separator = separator || l.becomes == ':' || l.becomes == '.';
      replaced = true;
      break;
    }
    if (replaced) continue;
    if (isLetter(c)) ++stray;
  }
  if (stray >= 2 || (digits == 0 && !separator)) return {};
  return out;
}

std::string foldLookalikes(const std::string& text) {
  QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const QString& lat = latinLookalikes();
  const QString& cyr = cyrillicLookalikes();
  for (qsizetype i = 0; i < s.size();) {
    if (!isLetter(s[i])) {
      ++i;
      continue;
    }
    qsizetype end = i;
    while (end < s.size() && isLetter(s[end])) ++end;
    int cyrillic = 0, latin = 0;
    for (qsizetype k = i; k < end; ++k) {
      const QChar c = s[k];
      // Shared shapes have no vote. In a word of Latin C, O, P, T and one Cyrillic П the count is
      // 1 to 0, and the four turn Cyrillic; a tie leaves the word as it is.
      if (lat.contains(c) || cyr.contains(c)) continue;
      if (c.script() == QChar::Script_Cyrillic)
        ++cyrillic;
      else if (c.script() == QChar::Script_Latin)
        ++latin;
    }
    for (qsizetype k = i; k < end; ++k) {
      if (cyrillic > latin) {
        const qsizetype at = lat.indexOf(s[k]);
        // One UTF-16 unit replaces another, so the word's end index stays valid.
        if (at >= 0) s[k] = cyr[at];
      } else if (latin > cyrillic) {
        const qsizetype at = cyr.indexOf(s[k]);
        if (at >= 0) s[k] = lat[at];
      }
    }
    i = end;
  }
  return s.toStdString();
}

}  // namespace brv::ocr
