// The VB-style translator against its golden cases, and random token lines
// that must never make it throw or change the line count.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <random>

#include "build_dirs.h"
#include "control/scripts/vb_to_js.h"

namespace brv {
namespace {

// One VB text with the JavaScript expected for it; line is where its VB begins in the data file,
// counted from 1, so a failure can be traced back there.
struct GoldenCase {
  std::string vb, js;
  int line;
};

// Reads VB lines up to "=>", then JavaScript lines up to "----", and keeps blank lines inside a
// case as part of its text.
std::vector<GoldenCase> goldenCases() {
  QFile file(QString(BRV_SOURCE_DIR) + "/tests/control/data/vb_golden.txt");
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  std::vector<GoldenCase> cases;
  QStringList vb, js;
  bool inJs = false;
  int start = 0;
  auto text = [](const QStringList& l) {
    const QString joined = l.join('\n');
    // A side holding just the line <empty> stands for the empty string.
    return (joined == "<empty>" ? QString() : joined).toStdString();
  };
  for (int i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    // Lines starting with # are skipped only ahead of the first case; later ones are script text.
    if (cases.empty() && vb.isEmpty() && line.startsWith('#')) continue;
    if (line == "=>") {
      // Splitting a text that ends in a newline leaves one empty last element, which closes the
      // last case instead of joining its JavaScript.
      inJs = true;
    } else if (line == "----" || (i == lines.size() - 1 && line.isEmpty())) {
      cases.push_back({text(vb), text(js), start});
      vb.clear();
      js.clear();
      inJs = false;
    } else {
      if (vb.isEmpty() && !inJs) start = i + 1;
      (inJs ? js : vb) << line;
    }
  }
  // Keeps the last case when the file ends without a newline or separator.
  if (!vb.isEmpty()) cases.push_back({text(vb), text(js), start});
  return cases;
}

TEST(VbToJs, GoldenCases) {
  const auto cases = goldenCases();
  // A data file that cannot be opened yields at most one empty case, so this stops the test from
  // passing on almost nothing.
  ASSERT_GT(cases.size(), 40u);
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE("vb_golden.txt line " + std::to_string(c.line));
    EXPECT_EQ(vbToJs(c.vb), c.js);
  }
}

// Counts "\n" alone, so the empty string has one line and a lone "\r" adds none.
int lineCount(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')) + 1; }

TEST(VbToJs, KeepsTheLineCountOfAnyInput) {
  EXPECT_EQ(vbToJs("\n\n"), "\n\n");
  // "\r\n", "\r" and "\n" each end one line here: a, b, c and d make 4.
  EXPECT_EQ(lineCount(vbToJs("a\r\nb\rc\nd")), 4);
  // Unbalanced blocks, NUL bytes, a line that never closes its brackets.
  const std::string odd[] = {std::string("x = \"a\0b\"\nEnd If\nNext\nLoop", 26),
                             "x = f(1,\n2,\n3", "If a Then\nFor i = 1 To\nCatch\nFinally\nEnd Try"};
  // The first text is built with its length, 26, because a plain literal would end at its NUL
  // byte.
  for (const std::string& s : odd) EXPECT_EQ(lineCount(vbToJs(s)), lineCount(s));
}

// The result counts from 1, and 0 means every bracket pairs up. Pairs may span lines, brackets
// inside strings do not count, and order matters: "1)(" fails although its counts match.
TEST(VbToJs, TheFirstLineWhoseBracketsDoNotPairUp) {
  const std::pair<const char*, int> cases[] = {
      {"API.Function(\"Cut\")\nSleep(100)", 0},
      {"x = f(1,\n2,\n3)\ny = (2)", 0},
      {"Dim a = {1, 2}", 0},
      {"s = \"(\" & \"}\"", 0},
      {"x = 1\nAPI.Function('PreviewInput', {Input: 1})", 2},  // the quote opens a comment
      {"x = 1\nAPI.Function('PreviewInput', {Input: 1})\nSleep(100)\ny = 2", 2},
      {"x = (1))\ny = 2", 1},
      {"x = 1)(", 1},
      {"If a Then\nx = (", 2},
      {"", 0},
  };
  for (const auto& [source, line] : cases) EXPECT_EQ(vbUnreadableLine(source), line) << source;
}

TEST(VbToJs, HugeLinesTranslateWithoutExhaustingTheStack) {
  for (const std::string& piece : {std::string("("), std::string("Not "), std::string("Public "),
                                   std::string("a("), std::string("x = 1 + ")}) {
    // Repeats the piece up to 1 MiB; "(" alone gives 1,048,576 open brackets, far too deep for one
    // nested call per bracket.
    std::string line;
    while (line.size() < (1u << 20)) line += piece;
    const std::string js = vbToJs(line + "\nx = 1");
    EXPECT_EQ(lineCount(js), 2) << piece;
  }
}

TEST(VbToJs, RandomTokenLinesNeverThrow) {
  const char* const tokens[] = {"If",  "Then", "Else", "End",  "For", "Each", "In",   "To",  "Step",
                                "Next", "Do",  "Loop", "While", "Wend", "Select", "Case", "Is",
                                "Try", "Catch", "Finally", "Throw", "Sub", "Function", "Dim",
                                "As",  "New",  "Of",   "From", "Not", "And", "Or",  "Mod", "(",
                                ")",   "{",    "}",    ",",    ".",   "=",   ":=",  "&",   "\\",
                                "+",   "-",    "_",    ":",    "x",   "1",   "\"s\"", "$\"{a}\"",
                                "'c",  "&H1F", "Item", "Me",   "Now", "If(", "CType("};
  // The fixed seed repeats the same script on each run with the same standard library.
  std::mt19937 random(56);
  // Both bounds are inclusive, hence the size less one; a length of 0 gives blank lines.
  std::uniform_int_distribution<int> pick(0, std::size(tokens) - 1), length(0, 12);
  std::string script;
  for (int line = 0; line < 10000; ++line) {
    const int n = length(random);
    for (int k = 0; k < n; ++k) script += std::string(tokens[pick(random)]) + " ";
    script += "\n";
  }
  // All lines are translated as one script, so blocks opened on one line stay open over later
  // ones.
  std::string js;
  EXPECT_NO_THROW(js = vbToJs(script));
  EXPECT_EQ(lineCount(js), lineCount(script));
}

}  // namespace
}  // namespace brv
