/*
 * Builds the JSON description of one teleprompter. The params are read first and the runtime
 * synchronised with them, then the layout at the engine's output size gives sections and line
 * counts. The scroll values are copied under the runtime's mutex, and the document is put together
 * after it is released. The full form adds the script and its style.
 */
#include "show/prompter/prompter_state.h"

#include <QString>
#include <QStringList>

#include "app/store.h"
#include "show/prompter/prompter_layout.h"
#include "show/prompter/prompter_params.h"
#include "show/prompter/prompter_runtime.h"
#include "show/scoreboard/score_time.h"

namespace brv::prompter {

json prompterStateJson(const std::string& key, bool full) {
  const InputState* in = std::as_const(Store::get()).input(key);
  if (!in) return json::object();
  const PrompterParams p = prompterParams(*in);
  // Has to come before the position is read, or it could be counted in lines of an earlier layout
  // while the sections and "max" come from the current one.
  syncPrompt(key, p);
  const auto layout = prompterLayout(p, prompterOutputSize());
  auto rt = promptRt(key);
  double pos = 0, countdown = 0, speed = 0;
  bool playing = false;
  {
    std::lock_guard lock(rt->mutex);
    rt->maxPos = layout->lastLine;
    const double now = scoreboard::steadyMs();
    playing = rt->playing;
    if (playing) {
      pos = rt->pos(now);
      countdown = std::max(rt->countdownEndMs - now, 0.0);
    } else {
      pos = rt->basePos;
    }
    speed = rt->speed;
  }
  // The last section starting no more than half a line below the position wins, which relies on
  // ascending start lines. With sections at 0 and 8, position 7.4 gives index 0 and 7.5 gives 1;
  // -1 means none has been reached.
  int section = -1;
  json sections = json::array();
  for (std::size_t i = 0; i < layout->sections.size(); ++i) {
    if (layout->sections[i] <= pos + 0.5) section = static_cast<int>(i);
    sections.push_back({{"name", layout->titles[i].toStdString()}, {"line", layout->sections[i]}});
  }
  // "countdown" is in milliseconds, "speed" in lines per minute. "rev" includes the end marker
  // flag because that flag adds two entries to "paras".
  json doc{{"key", key},
           {"number", in->number},
           {"title", in->title},
           {"playing", playing},
           {"countdown", countdown},
           {"pos", pos},
           {"speed", speed},
           {"max", layout->lastLine},
           {"lines", static_cast<int>(layout->lines.size())},
           {"size", p.size},
           {"mirrorH", p.mirrorH},
           {"mirrorV", p.mirrorV},
           {"markerPos", p.markerPos},
           {"section", section},
           {"sectionName", section >= 0 ? layout->titles[section].toStdString() : std::string()},
           {"sections", std::move(sections)},
           {"rev", layout->key + "|" + (p.endMarker ? "1" : "0")},
           {"file", p.file}};
  if (!full) return doc;

  // Line ends are unified so that source line i pairs with the layout's paragraph i; the loop
  // below stops at the shorter of the two.
  QString text = QString::fromStdString(p.text);
  text.replace("\r\n", "\n").replace('\r', '\n');
  const QStringList source = text.split('\n');
  json paras = json::array();
  for (int i = 0; i < static_cast<int>(layout->paras.size()) && i < source.size(); ++i) {
    const QString trimmed = source[i].trimmed();
    // Kinds are 0 text, 1 heading, 2 blank and 3 end marker. "  ## News " becomes kind 1 with the
    // text "News", while plain text keeps its outer spaces.
    int kind = 0;
    QString t = source[i];
    if (trimmed.isEmpty()) {
      kind = 2;
      t.clear();
    } else if (trimmed.startsWith('#')) {
      kind = 1;
      int n = 0;
      while (n < trimmed.size() && trimmed[n] == '#') ++n;
      t = trimmed.mid(n).trimmed();
    }
    paras.push_back({{"t", t.toStdString()},
                     {"k", kind},
                     {"l", layout->paras[i].first},
                     {"n", layout->paras[i].count}});
  }
  // The end marker takes the last two lines: with a last line of 24, a blank at 23 and "END" at
  // 24.
  if (p.endMarker) {
    paras.push_back({{"t", ""}, {"k", 2}, {"l", layout->lastLine - 1}, {"n", 1}});
    paras.push_back({{"t", "END"}, {"k", 3}, {"l", layout->lastLine}, {"n", 1}});
  }
  doc["paras"] = std::move(paras);
  doc["style"] = {{"font", p.font},
                  {"bold", p.bold},
                  {"lineSpacing", p.lineSpacing},
                  {"margin", p.margin},
                  {"align", p.align},
                  {"uppercase", p.uppercase},
                  {"textColour", p.textColour},
                  {"bgColour", p.bgColour},
                  {"markerColour", p.markerColour},
                  {"headingColour", p.headingColour},
                  {"marker", p.marker},
                  {"markerHeight", p.markerHeight},
                  {"dimOutside", p.dimOutside}};
  return doc;
}

}  // namespace brv::prompter
