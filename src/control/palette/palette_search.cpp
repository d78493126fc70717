/*
 * Turns the search text into ranked rows. Blank text gives the stored recent actions followed by
 * the window items. Other text is split into tokens and matched against the labels of the prebuilt
 * items; once the first word is followed by a blank or another word, function calls built from the
 * catalog join the candidates. Both kinds then go through one ranking, so fuzzy scores and the
 * fixed score of an exact call are compared directly. Nothing is run here: a row only carries the
 * record of its action.
 */
#include "control/palette/palette_search.h"

#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <set>

#include "app/store.h"
#include "control/palette/fuzzy.h"
#include "control/palette/palette_recent.h"
#include "control/palette/palette_sources.h"
#include "engine/catalog/function_catalog.h"
#include "state/vocab/picture_tables.h"

namespace brv {

namespace {

// Serves only to sort an exact name first in addCallItems; the item itself is scored from
// kExactCall.
constexpr double kExactName = 100000;
// A partly typed name has to score more than this for each typed character: "cut" needs more than
// 66.
constexpr int kFuzzyPerChar = 22;
constexpr int kMaxCalls = 3;
// One point per argument is added, so an exact call with two arguments scores 2002. In a long
// result this drops everything below 1001.
constexpr int kExactCall = 2000;
constexpr std::size_t kPruneAbove = 8;

const QColor kCallColour(0x0A, 0x4F, 0x8F);

// The keys must be lower case, because callItem lowers the typed name before it looks it up; the
// values are the spellings the call uses.
const std::map<QString, std::string>& parameterKeys() {
  static const std::map<QString, std::string> keys = {
      {"input", "Input"},   {"value", "Value"},   {"duration", "Duration"},
      {"selectedname", "SelectedName"}, {"selectedindex", "SelectedIndex"},
      {"mix", "Mix"},       {"channel", "Channel"}, {"layer", "Layer"}};
  return keys;
}

// Tested before the name patterns, so a function of these categories takes no input even if its
// name matches inputPattern.
const std::set<std::string>& noInputCategories() {
  static const std::set<std::string> categories = {"Output",   "Preset", "PlayList", "Scripting",
                                                   "DataSources", "Replay", "Remote"};
  return categories;
}

// Exceptions to noInputPattern: "StartCountdown" also matches its "(Start|Stop|StartStop).*", and
// without this pattern its first argument would not become the input. The whole name has to match.
const QRegularExpression& inputPattern() {
  static const QRegularExpression re(QRegularExpression::anchoredPattern(
      "(Start|Stop|Pause|Suspend)Countdown|InputPreview(Show|Hide|ShowHide)|StartStopCountdown|"
      ".*Recording.*Input.*|VideoDelay.*"));
  return re;
}

// A name that matches neither pattern, such as "Cut", counts as taking an input, so a new function
// without one needs an entry here or in the categories.
const QRegularExpression& noInputPattern() {
  static const QRegularExpression re(QRegularExpression::anchoredPattern(
      "(Start|Stop|StartStop).*|Master.*|SetMaster.*|Bus.*|SetBus.*|SetHeadphonesVolume|"
      "OverlayInput\\d(Out|Off|Last|Zoom)|OverlayInputAllOff|FadeToBlack|SetTransition(Effect|Duration)\\d|"
      "SetDynamic(Value|Input)\\d|SoloAllOff|KeyPress|SendKeys|Fullscreen.*|Snapshot|SetOutput.*|"
      "ActivatorRefresh|Undo|.*ShowHide|SetFader|SelectCategory|Deck.*|CommandPalette|OSC.*"));
  return re;
}

const QRegularExpression& durationPattern() {
  static const QRegularExpression re(QRegularExpression::anchoredPattern("Transition[1-4]|Stinger[1-8]"));
  return re;
}

// A result of -1 means the group has no limit.
int groupCap(const QString& group) {
  static const std::map<QString, int> caps = {
      {"Inputs", 40}, {"Functions", 40}, {"Windows", 30}, {"Presets", 12}};
  const auto cap = caps.find(group);
  return cap == caps.end() ? -1 : cap->second;
}

bool takesNoInput(const FunctionDef& def) {
  if (noInputCategories().count(def.category)) return true;
  const QString name = QString::fromStdString(def.name);
  return !inputPattern().match(name).hasMatch() && noInputPattern().match(name).hasMatch();
}

// For these functions a number at the end of the arguments is read as the duration and not as part
// of the value.
bool takesDuration(const std::string& name) {
  const auto& effects = kTransitionEffects.list();
  if (std::find(effects.begin(), effects.end(), name) != effects.end()) return true;
  return durationPattern().match(QString::fromStdString(name)).hasMatch();
}

// The generated description comes first here and the catalog help is the fallback; functionItem
// tries them the other way round.
std::string describeOf(const FunctionDef& def) {
  std::string text = describeFunction(def.name);
  return text.empty() ? def.help : text;
}

// The ready call of one function with the argument tokens bound to its
// parameters.
PaletteItem callItem(const FunctionDef& def, const QString& first, const QStringList& args, bool exact,
                     double fuzzyScore) {
  FunctionCall params(def.name);
  QStringList positional;
  for (const QString& arg : args) {
    // Only a known name before the first "=" binds by name. A token that starts with "=", or has
    // an unknown name, stays whole as a positional argument.
    const int sign = int(arg.indexOf(QLatin1Char('=')));
    if (sign >= 1) {
      const auto key = parameterKeys().find(arg.left(sign).toLower());
      if (key != parameterKeys().end()) {
        params.set(key->second, arg.mid(sign + 1).toStdString());
        continue;
      }
    }
    positional << arg;
  }
  // The order of these steps decides the meaning: the input leaves the front, then the duration
  // leaves the back, and the middle becomes the value. With a function that takes both, "3 abc
  // 500" gives Input=3, Duration=500 and Value=abc, while a lone "500" becomes the input.
  if (!takesNoInput(def) && !params.has("Input") && !positional.isEmpty())
    params.set("Input", positional.takeFirst().toStdString());
  if (!positional.isEmpty() && takesDuration(def.name) && !params.has("Duration")) {
    bool number = false;
    positional.back().toDouble(&number);
    if (number) params.set("Duration", positional.takeLast().toStdString());
  }
  // Several remaining words form one value, joined by blanks; a value given by name is kept.
  if (!positional.isEmpty() && !params.has("Value"))
    params.set("Value", positional.join(QLatin1Char(' ')).toStdString());

  PaletteItem item;
  item.group = QStringLiteral("Functions");
  item.label = QString::fromStdString(def.name);
  item.detail = args.isEmpty() ? QString::fromStdString(describeOf(def)) : describeCallParams(params);
  item.hint = QStringLiteral("Run");
  item.icon = QStringLiteral("ƒ");
  item.colour = kCallColour;
  const QString joined = args.join(QLatin1Char(' '));
  nlohmann::json p = nlohmann::json::object();
  for (const auto& [key, value] : params) p[key] = value;
  const QString label = args.isEmpty() ? item.label : item.label + QLatin1Char(' ') + joined;
  item.action = {{"t", "fn"}, {"p", p}, {"label", label.toStdString()}};
  // Without arguments this still ends in a blank, and a trailing blank is what makes searchPalette
  // offer calls.
  item.completion = item.label + QLatin1Char(' ') + joined;
  // Only the first word is matched here, since the label holds the function name without the
  // arguments.
  item.positions = fuzzyMatch(first, item.label).positions;
  item.score = exact ? kExactCall + args.size() : fuzzyScore;
  return item;
}

// Needs at least one token. The candidates point into the list that functions() yields, so that
// list has to stay in place until the items are built.
void addCallItems(const QStringList& tokens, std::vector<PaletteItem>& candidates) {
  const QString& first = tokens.front();
  struct Candidate {
    const FunctionDef* def;
    double score;
    bool exact;
  };
  std::vector<Candidate> found;
  for (const FunctionDef& def : functions()) {
    const QString name = QString::fromStdString(def.name);
    if (name.compare(first, Qt::CaseInsensitive) == 0) {
      found.push_back({&def, kExactName, true});
      continue;
    }
    // A fuzzy match must begin at the first character of the name; the test for empty positions
    // has to precede front().
    const FuzzyResult r = fuzzyMatch(first, name);
    if (r.matched && !r.positions.empty() && r.positions.front() == 0 &&
        r.score > double(kFuzzyPerChar) * first.size())
      found.push_back({&def, r.score, false});
  }
  // Sorting before the cut keeps exact names among the three; equal scores stay in catalog order.
  std::stable_sort(found.begin(), found.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  if (found.size() > std::size_t(kMaxCalls)) found.resize(kMaxCalls);
  const QStringList args = tokens.mid(1);
  for (const Candidate& c : found) candidates.push_back(callItem(*c.def, first, args, c.exact, c.score));
}

// Prunes, orders by group and caps the matched candidates.
std::vector<PaletteItem> rank(std::vector<PaletteItem> candidates) {
  // Short results keep their weak matches. With nine or more candidates and a best score of 300, a
  // score of 149 is dropped and 150 stays.
  if (candidates.size() > kPruneAbove) {
    double best = candidates.front().score;
    for (const PaletteItem& c : candidates) best = std::max(best, c.score);
    // Half of a negative best is larger than the best itself, so without this test even the best
    // match would go: -10 is less than -5.
    if (best > 0)
      std::erase_if(candidates, [best](const PaletteItem& c) { return c.score < best / 2; });
  }
  // Each group's best score and the place of its first entry.
  std::map<QString, std::pair<double, std::size_t>> groups;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    auto [it, fresh] = groups.try_emplace(candidates[i].group, candidates[i].score, i);
    // An existing entry keeps its place, which is that of the group's first candidate; only its
    // score can rise.
    if (!fresh) it->second.first = std::max(it->second.first, candidates[i].score);
  }
  // No two groups have the same first place, so groups with equal best scores still get a strict
  // order and do not mix. Equal scores within a group keep the order in which they were found.
  std::stable_sort(candidates.begin(), candidates.end(), [&groups](const PaletteItem& a, const PaletteItem& b) {
    if (a.group != b.group) {
      const auto& ga = groups.at(a.group);
      const auto& gb = groups.at(b.group);
      if (ga.first != gb.first) return ga.first > gb.first;
      return ga.second < gb.second;
    }
    return a.score > b.score;
  });
  std::vector<PaletteItem> results;
  std::map<QString, int> counts;
  for (PaletteItem& c : candidates) {
    const int cap = groupCap(c.group);
    int& count = counts[c.group];
    // The candidates are sorted by now, so a full group loses its trailing matches.
    if (cap >= 0 && count >= cap) continue;
    ++count;
    results.push_back(std::move(c));
  }
  return results;
}

// The recent entries as items; an entry whose input or action is gone, or
// of an unknown kind, is left out.
void addRecentItems(std::vector<PaletteItem>& results) {
  for (const nlohmann::json& entry : loadPaletteRecent()) {
    if (!entry.is_object()) continue;
    // The records come from the settings, so a key may be missing or hold another type; either
    // reads as an empty text instead of throwing.
    auto text = [&entry](const char* key) {
      const auto it = entry.find(key);
      return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string kind = text("t");
    PaletteItem item;
    item.group = QStringLiteral("Recent");
    item.label = QString::fromStdString(text("label"));
    item.completion = item.label;
    // Kept unchanged because rememberPaletteAction compares whole records: running an equal one
    // moves it to the front instead of adding a second entry.
    item.action = entry;
    if (kind == "fn") {
      FunctionCall params;
      if (const auto p = entry.find("p"); p != entry.end() && p->is_object())
        for (const auto& [key, value] : p->items())
          if (value.is_string()) params.set(key, value.get<std::string>());
      item.icon = QStringLiteral("ƒ");
      item.hint = QStringLiteral("Function");
      item.detail = describeCallParams(params);
      // A call with nothing but its function has no parameter summary and shows a description; if
      // the catalog lacks the function, the text is looked up by name alone.
      if (item.detail.isEmpty()) {
        const FunctionDef* def = findFunction(params.function());
        item.detail = QString::fromStdString(def ? describeOf(*def) : describeFunction(params.function()));
      }
      // Tab gives back the function name alone, ready for new arguments, although the label may
      // show the old ones.
      item.completion = QString::fromStdString(params.function()) + QLatin1Char(' ');
    } else if (kind == "input") {
      const InputState* input = std::as_const(Store::get()).input(text("key"));
      const QString label = QString::fromStdString(text("a"));
      const auto& actions = paletteInputActions();
      const auto action = std::find_if(actions.begin(), actions.end(),
                                       [&label](const PaletteInputAction& a) { return a.label == label; });
      if (!input || action == actions.end()) continue;
      // Built anew, so the row shows the input's present number, title and tally colour. This
      // replaces the whole item, hence the group has to be set again.
      item = makeInputItem(*input, *action);
      item.group = QStringLiteral("Recent");
    } else if (kind == "preset") {
      item.icon = QStringLiteral("@folder");
      item.colour = kPresetColour;
      item.hint = QStringLiteral("Preset");
      item.detail = QString::fromStdString(text("path"));
    } else if (kind == "dlg" || kind == "tool") {
      item.icon = QStringLiteral("@grid");
      item.hint = QStringLiteral("Window");
    } else if (kind == "cmd") {
      item.icon = QStringLiteral("@grid");
      item.hint = QStringLiteral("Window");
      // True when the id begins with "preset": "presetSave" gets the folder icon, "addInput" keeps
      // the grid.
      if (text("id").rfind("preset", 0) == 0) {
        item.icon = QStringLiteral("@folder");
        item.colour = kPresetColour;
        item.hint = QStringLiteral("Preset");
      }
    } else if (kind == "settings") {
      item.icon = QStringLiteral("@gear");
      item.hint = QStringLiteral("Settings");
    } else {
      continue;
    }
    results.push_back(std::move(item));
  }
}

}  // namespace

PaletteView searchPalette(const std::vector<PaletteItem>& items, const QString& fieldText) {
  PaletteView view;
  // A pasted page of text is matched by its beginning only.
  const QString text = fieldText.trimmed().left(kPaletteMaxQuery).trimmed();
  if (text.isEmpty()) {
    addRecentItems(view.results);
    // Tested before the windows are added, so the message appears whenever there are no recent
    // rows, together with the window rows.
    if (view.results.empty())
      view.message = QStringLiteral(
          "Type to search inputs, functions, windows and presets. Commands you run appear here.");
    for (PaletteItem& item : buildWindowItems()) view.results.push_back(std::move(item));
    return view;
  }
  const QStringList tokens = tokenize(text);
  std::vector<PaletteItem> candidates;
  for (const PaletteItem& item : items) {
    FuzzyResult r = fuzzyMatchTokens(tokens, item.label);
    if (!r.matched) continue;
    // The match data goes into a copy; the caller's list stays unscored and can serve the next
    // search.
    PaletteItem& c = candidates.emplace_back(item);
    c.score = r.score;
    c.positions = std::move(r.positions);
  }
  // Looks at the untrimmed text, since `text` has lost its trailing blank: "Cut" finds items only,
  // "Cut " also offers calls.
  const bool callForm =
      tokens.size() >= 2 || (tokens.size() == 1 && fieldText.endsWith(QLatin1Char(' ')));
  if (callForm) addCallItems(tokens, candidates);
  view.results = rank(std::move(candidates));
  if (view.results.empty()) view.message = QStringLiteral("No matches for \"%1\"").arg(text);
  return view;
}

}  // namespace brv
