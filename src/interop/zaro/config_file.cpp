/*
 * Reads zAro settings files into AppSettings and writes them back with as much of the file's own
 * text kept as possible. An import checks the structure, parses the settings into a map, lets each
 * rule apply its value and keeps the text, less its passwords, in settings.ext. An export starts
 * from that text, or from a built-in template, and replaces just the value elements that no longer
 * mean what the settings hold. Both find settings through forEachSetting, whose offsets hold for
 * the parsed text alone, so edits run from back to front. Failures are thrown as
 * std::runtime_error.
 */
#include "interop/zaro/config_file.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "app/atomic_file.h"
#include "app/remote_read.h"
#include "app/remote_write.h"
#include "app/safe_path.h"
#include "interop/zaro/conversions.h"
#include "interop/zaro/effects.h"
#include "interop/zaro/net_text.h"
#include "interop/zaro/rules.h"
#include "interop/zaro/xml_tree.h"

namespace brv::zaro {

namespace {

// Marked noreturn, so code behind a check that ends here can rely on what was checked.
[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// One setting element in exactly the shape the .NET writer gives it:
//   <setting name="([^"]+)"
//   serializeAs="(\w+)">\s*(<value\s*/>|<value>([\s\S]*?)</value>)\s*</setting>
// matched by hand, with the pattern's own semantics (the content runs to
// the first "</value>" that a closing setting tag follows), at each place
// the start tag's fixed text stands, left to right, without overlaps.
struct SettingMatch {
  qsizetype end = -1;  // behind "</setting>"; -1 when there is no match
  // Views into the searched text, not copies: they are valid only while that text lives unchanged.
  QStringView name, serializeAs, inner;
  // The span of the whole value element, tags included, whereas inner is just its content.
  // Replacing this span swaps the element.
  qsizetype valueStart = 0, valueEnd = 0;
};

// The six ASCII characters, as the pattern means them; QChar::isSpace would also take others, such
// as the no-break space.
bool isSpace(QChar c) {
  const char16_t u = c.unicode();
  return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\v' || u == '\f';
}

// ASCII letters, digits and underscore; Qt's own letter test would let in accented letters too.
bool isWord(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// Expects the start tag's fixed text at the given place and does not check it. Each step that
// fails returns with end still -1, though name and serializeAs may be filled by then, so callers
// must look at end before anything else.
SettingMatch matchSetting(QStringView text, qsizetype at) {
  static const QLatin1String head("<setting name=\""), mid("\" serializeAs=\""),
      close("</setting>");
  static const QLatin1String open("<value>"), end("</value>");
  SettingMatch m;
  qsizetype i = at + head.size();
  const qsizetype quote = text.indexOf(QLatin1Char('"'), i);
  // Covers two cases: no closing quote at all (-1) and an empty name (quote equal to i), which the
  // pattern refuses as well.
  if (quote <= i) return m;
  m.name = text.mid(i, quote - i);
  // Stays on the quote, because the fixed text compared next begins with it.
  i = quote;
  if (!text.mid(i).startsWith(mid)) return m;
  i += mid.size();
  const qsizetype wordStart = i;
  while (i < text.size() && isWord(text[i])) ++i;
  if (i == wordStart || !text.mid(i).startsWith(QLatin1String("\">"))) return m;
  m.serializeAs = text.mid(wordStart, i - wordStart);
  i += 2;
  while (i < text.size() && isSpace(text[i])) ++i;
  m.valueStart = i;
  // Gives the place behind the closing setting tag if nothing but white space comes before it,
  // else -1.
  auto closes = [&](qsizetype j) {
    while (j < text.size() && isSpace(text[j])) ++j;
    return text.mid(j).startsWith(close) ? j + close.size() : qsizetype(-1);
  };
  // The empty value element, with or without white space before the slash.
  if (text.mid(i).startsWith(QLatin1String("<value"))) {
    // Six is the length of the tag's opening text before any space or slash. If no empty element
    // followed by the closing tag is found, the search goes on with the form that has content.
    qsizetype j = i + 6;
    while (j < text.size() && isSpace(text[j])) ++j;
    if (text.mid(j).startsWith(QLatin1String("/>"))) {
      if (const qsizetype e = closes(j + 2); e >= 0) {
        m.valueEnd = j + 2;
        m.end = e;
        return m;
      }
    }
  }
  if (!text.mid(i).startsWith(open)) return m;
  const qsizetype content = i + open.size();
  // A closing value tag without the closing setting tag behind it is content. In "a", closing
  // value tag, "b", closing value tag, closing setting tag, the first candidate fails at "b" and
  // the second one ends the value, so inner holds "a", the first closing tag and "b".
  for (qsizetype j = text.indexOf(end, content); j >= 0; j = text.indexOf(end, j + 1)) {
    if (const qsizetype e = closes(j + end.size()); e >= 0) {
      m.inner = text.mid(content, j - content);
      m.valueEnd = j + end.size();
      m.end = e;
      return m;
    }
  }
  return m;
}

// Calls fn for each complete setting in text order. A start that does not match is passed by one
// character, so a damaged setting does not hide the intact ones behind it.
template <class Fn>
void forEachSetting(QStringView text, Fn fn) {
  static const QLatin1String head("<setting name=\"");
  for (qsizetype at = text.indexOf(head); at >= 0;) {
    const SettingMatch m = matchSetting(text, at);
    if (m.end < 0) {
      at = text.indexOf(head, at + 1);
      continue;
    }
    // The search resumes behind the match, so a start tag that stands inside a value is not taken
    // for a setting of its own.
    at = text.indexOf(head, m.end);
    fn(m);
  }
}

// The second form, the empty element, captures nothing; its item therefore comes out as an empty
// string and keeps its place in the list.
const QRegularExpression& itemPattern() {
  static const QRegularExpression re(
      QStringLiteral(R"re(<string>([\s\S]*?)</string>|<string\s*/>)re"));
  return re;
}

const QRegularExpression& referencePattern() {
  static const QRegularExpression re(QStringLiteral(R"re(&#(x[0-9A-Fa-f]+|[0-9]+);)re"));
  return re;
}

const QString kSection = QStringLiteral("<zAro.My.MySettings>");

// The first slot has no number and the others count from two: slot 0 is "cmdFade", slot 1 is
// "cmdFade2", slot 3 is "cmdFade4".
QString groupName(int slot) {
  return slot == 0 ? QStringLiteral("cmdFade") : QStringLiteral("cmdFade%1").arg(slot + 1);
}

// Empty or unreadable text counts as 0, which the transition code below takes as "no stinger" or
// as effect code 0.
int intOf(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  return ok ? value : 0;
}

// Why a file is refused before anything is applied: a document type
// declaration (entity expansion), nesting beyond the tree's limit, or a file
// that ends inside its elements. Other irregularities are left to the
// lenient pattern reader. Empty when the file may be read.
QString structureProblem(const QString& text) {
  QXmlStreamReader reader(text);
  // With namespaces on, an undeclared prefix would be an error and stop the reader before the rest
  // had been looked at.
  reader.setNamespaceProcessing(false);
  int depth = 0;
  while (!reader.atEnd()) {
    const auto token = reader.readNext();
    if (token == QXmlStreamReader::DTD)
      return QStringLiteral(
                 "The file holds a document type declaration (line %1); zAro settings files have "
                 "none")
          .arg(reader.lineNumber());
    // Counts the open elements, this one included: exactly kMaxXmlDepth levels pass, one more is
    // refused.
    if (token == QXmlStreamReader::StartElement && ++depth > kMaxXmlDepth)
      return QStringLiteral("The file nests elements deeper than %1 levels (line %2)")
          .arg(kMaxXmlDepth)
          .arg(reader.lineNumber());
    if (token == QXmlStreamReader::EndElement) --depth;
  }
  // An error also ends the loop above. Just the cut-off file is refused here; any other error
  // falls through to the empty result.
  if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
    return QStringLiteral("The file ends before its elements are closed (line %1): it is cut off")
        .arg(reader.lineNumber());
  return {};
}

// The stored copy of an imported file keeps no password: every
// WebServerPassword value is emptied. Export writes it empty too (a copy
// stored before this rule is emptied on the way out).
QString withoutPasswords(const QString& text) {
  struct Range {
    qsizetype start, end;
  };
  // The spans are collected first, since changing the text during the search would invalidate the
  // views. Working on the text instead of the map also catches a name that occurs twice, of which
  // the map keeps one.
  std::vector<Range> ranges;
  forEachSetting(text, [&ranges](const SettingMatch& m) {
    if (m.name == QLatin1String("WebServerPassword") && !m.inner.isEmpty())
      ranges.push_back({m.valueStart, m.valueEnd});
  });
  QString out = text;
  // From the last span to the first: the new element is 9 characters long, so replacing one of 30
  // moves everything behind it by 21, while the spans before it still fit.
  for (auto r = ranges.rbegin(); r != ranges.rend(); ++r)
    out.replace(r->start, r->end - r->start, "<value />");
  return out;
}

}  // namespace

// Reads the whole file as UTF-8, up to kMaxConfigBytes. The detailed reason for a failure goes to
// the log; the exception names just the path. The bom pointer may be null.
QString readConfigText(const QString& path, bool* bom,
                       const std::optional<QStringList>& remoteFolders) {
  const QString unable = QStringLiteral("Unable to open ") + path;
  if (!isCleanPathText(path)) fail(unable);
  QString reason;
  const auto bytes = readCallersFile(path, remoteFolders, kMaxConfigBytes, &reason);
  if (!bytes) {
    qWarning("zAro file %s not read: %s", qPrintable(path), qPrintable(reason));
    fail(unable);
  }
  QByteArray data = *bytes;
  // The mark is taken off the bytes and remembered, so that an export can put it back.
  const bool hasBom = data.startsWith("\xEF\xBB\xBF");
  if (hasBom) data.remove(0, 3);
  if (bom) *bom = hasBom;
  QString text = QString::fromUtf8(data);
  // Drops a mark that is still there after decoding, without changing what bom reports.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return text;
}

// Resolves numeric references first, in one pass that copies the text between them, and then the
// five named ones. Unknown names stay as they are.
QString unescapeXml(const QString& input) {
  if (!input.contains(QLatin1Char('&'))) return input;
  QString out;
  out.reserve(input.size());
  qsizetype last = 0;
  auto it = referencePattern().globalMatch(input);
  while (it.hasNext()) {
    const auto m = it.next();
    out += QStringView(input).mid(last, m.capturedStart(0) - last);
    last = m.capturedEnd(0);
    const QString digits = m.captured(1);
    bool ok = false;
    // The pattern allows a lower-case x alone: "x41" is read as hexadecimal 41, which is 65, the
    // same "A" that "65" gives.
    const uint code = digits.startsWith(QLatin1Char('x')) ? digits.mid(1).toUInt(&ok, 16)
                                                          : digits.toUInt(&ok, 10);
    // NUL, surrogates and numbers beyond Unicode name no character: the
    // reference stays as written.
    if (!ok || code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      out += m.captured(0);
      continue;
    }
    // Goes through UCS-4 because a code above FFFF needs two UTF-16 units; a single QChar could
    // not hold it.
    const char32_t c = code;
    out += QString::fromUcs4(&c, 1);
  }
  out += QStringView(input).mid(last);
  out.replace(QLatin1String("&lt;"), QLatin1String("<"));
  out.replace(QLatin1String("&gt;"), QLatin1String(">"));
  out.replace(QLatin1String("&quot;"), QLatin1String("\""));
  out.replace(QLatin1String("&apos;"), QLatin1String("'"));
  // Has to come last: "&amp;lt;" stands for the text "&lt;", and resolving the ampersand earlier
  // would turn it into "<".
  out.replace(QLatin1String("&amp;"), QLatin1String("&"));
  return out;
}

// Maps each setting by name, with its value unescaped and its span in this very text. If a name
// occurs twice, the later one wins, value and span alike.
SettingMap parseSettings(const QString& text) {
  SettingMap map;
  forEachSetting(text, [&map](const SettingMatch& m) {
    Setting s;
    s.name = m.name.toString();
    s.serializeAs = m.serializeAs.toString();
    s.valueStart = m.valueStart;
    s.valueEnd = m.valueEnd;
    const QString inner = m.inner.toString();
    // Plain values get bare line feeds, as an XML parser would give them. Lists of strings become
    // one text with an item per line, the form that valueElement splits again.
    if (s.serializeAs != QLatin1String("Xml")) {
      QString t = inner;
      t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
      s.value = unescapeXml(t);
    } else {
      auto items = itemPattern().globalMatch(inner);
      while (items.hasNext()) s.items << unescapeXml(items.next().captured(1));
      s.value = s.items.join(QLatin1Char('\n'));
    }
    map[s.name] = std::move(s);
  });
  return map;
}

// Overlays what the file says on the slots passed in. Text that does not parse, a missing group,
// an unknown effect code or a missing duration leaves the slot's present value, so callers must
// fill the slots beforehand. At most four slots are read.
void readTransitions(const QString& effectSettings, std::vector<TransitionSlot>& slots) {
  XNode tree;
  if (!parseFlat(effectSettings, tree)) return;
  for (int i = 0; i < static_cast<int>(slots.size()) && i < 4; ++i) {
    const QString g = groupName(i);
    if (!tree.child(g + ".TransitionEffect")) continue;
    // A stinger number of 1 or more outranks the effect code: 2 gives "Stinger2", whatever the
    // code says.
    const int stinger = intOf(tree.childText(g + ".Stinger", QString()));
    const std::string name = stinger >= 1
                                 ? "Stinger" + std::to_string(stinger)
                                 : effectName(intOf(tree.childText(g + ".TransitionEffect")));
    if (!name.empty()) slots[i].effect = name;
    slots[i].duration = toDouble(tree.childText(g + ".Duration", QString()), slots[i].duration);
  }
}

// Checks come first: each refusal throws before the first rule runs, so settings are untouched by
// a file that is turned down. Report and transitions may be null; lastReport gets the report in
// any case once the structure has been checked and settings were found.
void importConfig(const QString& path, AppSettings& settings, Report* report,
                  std::vector<TransitionSlot>* transitions,
                  const std::optional<QStringList>& remoteFolders) {
  bool bom = false;
  const QString text = readConfigText(path, &bom, remoteFolders);
  if (!text.contains(kSection))
    fail(QStringLiteral("Not a zAro settings file (no zAro.My.MySettings section)"));
  if (const QString problem = structureProblem(text); !problem.isEmpty()) {
    // Nothing is applied; the report says why.
    Report refused;
    refused.notes << problem;
    lastReport() = refused;
    if (report) *report = refused;
    fail(QStringLiteral("Not a usable zAro settings file: ") + problem);
  }
  const SettingMap map = parseSettings(text);
  if (map.empty()) fail(QStringLiteral("No settings found in the zAro settings file"));

  Report fresh;
  int applied = 0;
  // Each rule also gets the whole map, for values that depend on another setting. Rules whose
  // setting is absent from the file leave their fields alone.
  for (const Rule& rule : rules()) {
    const auto it = map.find(QString::fromLatin1(rule.name));
    if (it == map.end()) continue;
    rule.importer(settings, it->second.value, map);
    // Counts the settings that have a rule, including one whose text the rule could not read.
    ++applied;
  }
  fresh.notes
      << QStringLiteral(
             "%1 of %2 zAro settings have a Brivane equivalent; the others are kept for export")
             .arg(applied)
             .arg(map.size());
  const QString storage = settingValue(map, QStringLiteral("StoragePath"));
  // A backslash anywhere or a colon in second place marks a Windows path, so "D:/Rec" is
  // recognised as well. The length is tested before the character is read.
  if (storage.contains(QLatin1Char('\\')) ||
      (storage.size() >= 2 && storage[1] == QLatin1Char(':')))
    fresh.notes << QStringLiteral("Storage path ") + storage +
                       QStringLiteral(
                           " is a Windows folder: Brivane keeps its own recording folder");
  for (const char* name : {"AudioRendererMaster", "AudioRendererHeadphones"}) {
    const QString value = settingValue(map, QString::fromLatin1(name));
    // The converted device is thrown away; the call just tells whether the name can be converted.
    std::string scratch;
    if (!value.isEmpty() && !deviceFromZaro(value, scratch))
      fresh.notes << QStringLiteral("%1 \"%2\" is a Windows device: Brivane keeps its own device")
                         .arg(QString::fromLatin1(name), value);
  }
  if (map.count(QStringLiteral("WebServerPort"))) {
    const QString port = settingValue(map, QStringLiteral("WebServerPort"));
    bool ok = false;
    const int number = port.toInt(&ok);
    // Only a number outside 1 to 65535, such as 70000, gets this note; text that is no number at
    // all gets none.
    if (ok && (number < 1 || number > 65535))
      fresh.notes << QStringLiteral(
                         "WebServerPort %1 is not a port number: Brivane keeps its own port")
                         .arg(port);
  }
  for (const char* name : {"AudioBusSettingsXML", "AlertsXML", "ShortcutsXML"}) {
    const auto it = map.find(QString::fromLatin1(name));
    if (it == map.end() || it->second.value.trimmed().isEmpty()) continue;
    // Parsed for the note alone and then dropped. The shortcuts nest their elements, so they need
    // the other parser; an empty value is no error.
    XNode probe;
    const bool nested = name == std::string("ShortcutsXML");
    if (!(nested ? parseNested(it->second.value, probe) : parseFlat(it->second.value, probe)))
      fresh.notes << QStringLiteral("%1 is not well-formed XML: kept as it was")
                         .arg(QString::fromLatin1(name));
  }

  // Must be an object before a key is set or erased below: erasing by key from any other JSON
  // value throws.
  if (!settings.ext.is_object()) settings.ext = json::object();
  if (text.size() <= kMaxKeptConfigChars) {
    settings.ext["zaroConfig"] = {{"text", withoutPasswords(text).toStdString()},
                                  {"file", QFileInfo(path).absoluteFilePath().toStdString()},
                                  {"bom", bom}};
  } else {
    // The copy of an earlier import has to go too, or an export would write into the text of a
    // different file.
    settings.ext.erase("zaroConfig");
    fresh.notes << QStringLiteral(
        "The file is too large to keep with the settings: an export writes into the "
        "built-in zAro settings");
  }
  if (transitions)
    readTransitions(settingValue(map, QStringLiteral("EffectSettings")), *transitions);
  if (report) *report = fresh;
  lastReport() = fresh;
}

namespace {

// Builds the complete element for a span from parseSettings, tags included. A list value is split
// at its line feeds: "a", an empty line and "b" give three items, the middle one as an empty
// element. The spaces and CRLF line ends fit the file's indentation.
QString valueElement(const Setting& setting, const QString& value) {
  if (setting.serializeAs != QLatin1String("Xml")) {
    if (value.isEmpty()) return QStringLiteral("<value />");
    return QStringLiteral("<value>") + escapeText(value) + QStringLiteral("</value>");
  }
  QString out = QStringLiteral("<value>\r\n");
  out += QString(20, QLatin1Char(' ')) + QStringLiteral("<ArrayOfString xmlns:xsd=\"") + XSD +
         QStringLiteral("\" xmlns:xsi=\"") + XSI + QStringLiteral("\">\r\n");
  for (const QString& item : value.split(QLatin1Char('\n'))) {
    out += QString(24, QLatin1Char(' '));
    out += item.isEmpty()
               ? QStringLiteral("<string />")
               : QStringLiteral("<string>") + escapeText(item) + QStringLiteral("</string>");
    out += QStringLiteral("\r\n");
  }
  out += QString(20, QLatin1Char(' ')) + QStringLiteral("</ArrayOfString>\r\n");
  out += QString(16, QLatin1Char(' ')) + QStringLiteral("</value>");
  return out;
}

// An edit waiting to be made. Its offsets refer to the text before any replacement.
struct Replacement {
  qint64 start, end;
  QString element;
};

// Whether the file's text for a rule may stay: it must mean the value the
// settings hold (`current`, the rule's export of them) and the rule must be
// able to read it. A rule leaves its field alone on text it cannot read, so
// an import onto the settings alone cannot tell unreadable text from text
// that agrees with them: the text is also imported onto a probe whose field
// was first moved off the held value by one of a few texts the rule reads.
// Unreadable text then leaves the moved value behind and is written anew.
// A field no such text moves (a rule that reads nothing on its own) is
// judged by the first import alone.
bool stillMeans(const Rule& rule, const QString& text, const SettingMap& map,
                const AppSettings& base, const QString& current) {
  AppSettings probe = base;
  rule.importer(probe, text, map);
  // The file's text yields a different value, so it has to be rewritten; no probing is needed.
  if (rule.exporter(probe) != current) return false;
  static const QString kMovers[] = {
      QStringLiteral("True"),
      QStringLiteral("False"),
      QStringLiteral("0"),
      QStringLiteral("1"),
      QStringLiteral("-1"),
      QStringLiteral("None"),
      QStringLiteral("/"),
      QStringLiteral("x"),
      QStringLiteral("Default Windows Playback Device"),
      QStringLiteral("<ArrayOfShortcut />"),
      QStringLiteral("<X />"),
  };
  // The first text that moves the field decides. Take a rule that reads True and False, a held
  // True and the file text "maybe": the import changes nothing and seems to agree, "True" does not
  // move the field, "False" does, and "maybe" then leaves False standing, so the text is written
  // anew.
  for (const QString& mover : kMovers) {
    rule.importer(probe, mover, map);
    if (rule.exporter(probe) == current) continue;
    rule.importer(probe, text, map);
    return rule.exporter(probe) == current;
  }
  return true;
}

// Writes changed transitions into a copy of the file's effect settings, so everything else in
// there is kept. Returns nothing when the text cannot be parsed or needs no change.
std::optional<Replacement> transitionReplacement(const Setting& setting,
                                                 const std::vector<TransitionSlot>& transitions) {
  XNode base;
  if (!parseFlat(setting.value, base)) return std::nullopt;
  XNode working = base;
  // Starts as a copy of the wanted slots: where the file has no group, the view equals the wanted
  // slot and the loop below skips it.
  std::vector<TransitionSlot> fileView = transitions;
  readTransitions(setting.value, fileView);
  for (int i = 0; i < static_cast<int>(transitions.size()) && i < 4; ++i) {
    const TransitionSlot& slot = transitions[i];
    // Durations less than 0.5 apart count as equal, so 1000 against 1000.4 leaves the file's
    // number alone.
    if (fileView[i].effect == slot.effect && std::fabs(fileView[i].duration - slot.duration) < 0.5)
      continue;
    const QString g = groupName(i);
    const bool stinger = slot.effect.rfind("Stinger", 0) == 0;
    int number = 0;
    if (stinger) {
      // Seven is the length of "Stinger": the digits behind it give the number, 12 for "Stinger12"
      // and 0 when there are none.
      std::size_t p = 7;
      while (p < slot.effect.size() && std::isdigit(static_cast<unsigned char>(slot.effect[p])))
        ++p;
      number = intOf(QString::fromStdString(slot.effect.substr(7, p - 7)));
    }
    const int present = intOf(working.childText(g + ".Stinger", QStringLiteral("0")));
    const std::string presentName =
        present >= 1
            ? "Stinger" + std::to_string(present)
            : effectName(intOf(working.childText(g + ".TransitionEffect", QStringLiteral("0"))));
    // Skipped when only the duration differs, so the file's effect entries stay as they are.
    if (presentName != slot.effect) {
      if (stinger) {
        // The effect code has no say under a stinger, but readTransitions passes over a group
        // without one, so a missing code is added as 0.
        if (!working.child(g + ".TransitionEffect"))
          working.setChildText(g + ".TransitionEffect", QStringLiteral("0"));
      } else {
        working.setChildText(g + ".TransitionEffect", QString::number(effectCode(slot.effect)));
      }
      // Written for ordinary effects too, as 0; a stinger number left in place would outrank the
      // new effect.
      working.setChildText(g + ".Stinger", QString::number(number));
    }
    putTextF(working, g + ".Duration", slot.duration);
  }
  for (XNode& c : working.children) c.selfClosing = false;
  const QString after = writeFlat(working);
  // The unchanged tree goes through the same writer for this comparison; held against the file's
  // text alone, the writer's own layout could pass for a change.
  if (writeFlat(base) == after || after == setting.value) return std::nullopt;
  return Replacement{setting.valueStart, setting.valueEnd, valueElement(setting, after)};
}

}  // namespace

// Returns the text of the export without touching a file. Settings in the text that no rule covers
// come out as they went in. The transitions and bom pointers may be null.
QString exportConfigText(const AppSettings& settings,
                         const std::vector<TransitionSlot>* transitions, bool* bom) {
  QString text;
  bool withBom = false;
  const json* stored = nullptr;
  if (settings.ext.is_object()) {
    const auto it = settings.ext.find("zaroConfig");
    // Each level is tested before use, so a stored entry of the wrong shape leads to the template
    // instead of an exception.
    if (it != settings.ext.end() && it->is_object() && it->contains("text") &&
        (*it)["text"].is_string())
      stored = &*it;
  }
  if (stored) {
    text = withoutPasswords(QString::fromStdString((*stored)["text"].get<std::string>()));
    const auto b = stored->find("bom");
    withBom = b != stored->end() && b->is_boolean() && b->get<bool>();
  } else {
    text = configTemplate();
    // Relies on a template with bare line feeds; one that had CRLF already would get a doubled
    // carriage return.
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
  }
  if (bom) *bom = withBom;

  // From here until the replacements the text must not change, because the map's offsets point
  // into it.
  const SettingMap map = parseSettings(text);
  std::vector<Replacement> replacements;
  // The probes start from the settings without their module blobs, which
  // hold the stored file and which no rule reads.
  AppSettings base = settings;
  base.ext = json::object();
  for (const Rule& rule : rules()) {
    const auto it = map.find(QString::fromLatin1(rule.name));
    if (it == map.end()) continue;
    const QString current = rule.exporter(settings);
    if (stillMeans(rule, it->second.value, map, base, current)) continue;
    // A rule with a merge exporter also gets the file's present value, so it can work its part
    // into it; the others write their value from the settings alone.
    const QString value =
        rule.mergeExporter ? rule.mergeExporter(settings, it->second.value) : current;
    replacements.push_back(
        {it->second.valueStart, it->second.valueEnd, valueElement(it->second, value)});
  }
  // The effect settings go through their own path. A rule that replaced the same element as well
  // would make two edits of one span, and the second would cut into the first.
  if (transitions)
    if (const auto it = map.find(QStringLiteral("EffectSettings")); it != map.end())
      if (auto r = transitionReplacement(it->second, *transitions))
        replacements.push_back(std::move(*r));
  // Sorted by falling start, so each replacement leaves the offsets of those still to come intact.
  std::sort(replacements.begin(), replacements.end(),
            [](const Replacement& a, const Replacement& b) { return a.start > b.start; });
  for (const Replacement& r : replacements) text.replace(r.start, r.end - r.start, r.element);
  return text;
}

// Builds the complete text first and then hands it over in one atomic write, so an error during
// the export cannot leave a half-written file. Both ways of writing ask for owner-only access.
void exportConfig(const QString& path, const AppSettings& settings,
                  const std::vector<TransitionSlot>* transitions,
                  const std::optional<QStringList>& remoteFolders) {
  bool bom = false;
  const QString text = exportConfigText(settings, transitions, &bom);
  QByteArray bytes;
  // Goes in front as raw bytes, since the text itself was stored without its mark.
  if (bom) bytes = "\xEF\xBB\xBF";
  bytes += text.toUtf8();
  QString reason;
  // A remote caller's file is made in its folder as that folder is opened
  // and judged.
  const AtomicWriteResult written =
      remoteFolders
          ? writeRemoteFileAtomically(path, bytes, *remoteFolders, &reason, {.ownerOnly = true})
          : writeFileAtomically(path, bytes, {.ownerOnly = true}, &reason);
  if (written != AtomicWriteResult::Written) {
    qWarning("zAro settings export to %s failed: %s", qPrintable(path), qPrintable(reason));
    fail(QStringLiteral("Unable to save ") + path);
  }
}

}  // namespace brv::zaro
