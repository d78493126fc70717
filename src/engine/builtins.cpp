/*
 * Keeps one lookup table per stage: a hash map of exact names and a list of patterns. The two
 * register functions fill the tables, and findBuiltin reads them, trying the exact name before the
 * patterns. Nothing here locks, so registration must not run at the same time as a lookup.
 */
#include "engine/builtins.h"

#include <QRegularExpression>
#include <array>
#include <unordered_map>

namespace brv {

namespace {

struct PatternEntry {
  QRegularExpression regex;
  BuiltinFunction fn;
};

struct StageTable {
  std::unordered_map<std::string, BuiltinFunction> exact;
  std::vector<PatternEntry> patterns;
};

// Filled at static initialisation from many files, so built on first use.
std::array<StageTable, 3>& tables() {
  static std::array<StageTable, 3> t;
  return t;
}

// The enum's value is the array index, so a fourth stage needs a larger array in tables().
StageTable& table(BuiltinStage stage) { return tables()[static_cast<size_t>(stage)]; }

}  // namespace

void registerBuiltin(BuiltinStage stage, const std::string& name, BuiltinFunction fn) {
  table(stage).exact.emplace(name, std::move(fn));
}

void registerBuiltinPattern(BuiltinStage stage, const std::string& pattern, BuiltinFunction fn) {
  QRegularExpression re(QRegularExpression::anchoredPattern(QString::fromStdString(pattern)));
  re.optimize();
  table(stage).patterns.push_back({std::move(re), std::move(fn)});
}

const BuiltinFunction* findBuiltin(BuiltinStage stage, const std::string& name,
                                   std::vector<std::string>* match) {
  StageTable& t = table(stage);
  if (auto it = t.exact.find(name); it != t.exact.end()) {
    if (match) *match = {name};
    return &it->second;
  }
  if (t.patterns.empty()) return nullptr;
  const QString qname = QString::fromStdString(name);
  for (const PatternEntry& p : t.patterns) {
    const QRegularExpressionMatch m = p.regex.match(qname);
    if (!m.hasMatch()) continue;
    if (match) {
      match->clear();
      // Trailing groups that took no part in the match are left out, so `match` can be shorter
      // than the pattern's group count.
      for (int i = 0; i <= m.lastCapturedIndex(); ++i)
        match->push_back(m.captured(i).toStdString());
    }
    // Points into the vector: a later pattern registration in this stage can move the entries and
    // leave this pointer dangling.
    return &p.fn;
  }
  return nullptr;
}

}  // namespace brv
