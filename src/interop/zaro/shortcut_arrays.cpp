/*
 * Converts zAro's shortcut and script arrays to and from the settings' lists, and loads shortcuts
 * from files. shortcutFromNode and shortcutToNode handle a single shortcut; the code here decides
 * which elements are read, reused or dropped. Both writers first read the array back and return
 * without touching it when it already says the same. Otherwise they build a new list of children,
 * starting from copies of matching elements so that unknown children survive, and swap it in at
 * the end. importShortcuts finds the array by file extension and root element, then maps a
 * preset's inputs onto those of the current production in Store.
 */
#include "interop/zaro/shortcut_arrays.h"

#include <QFileInfo>
#include <stdexcept>

#include "app/store.h"
#include "state/defaults.h"
#include "interop/zaro/config_file.h"
#include "interop/zaro/net_text.h"

namespace brv::zaro {

void readShortcutArray(const XNode& array, std::vector<Shortcut>& out,
                       const KeyByNumber& keyByNumber, bool local) {
  for (const XNode& c : array.children) {
    if (c.name != QLatin1String("Shortcut")) continue;
    Shortcut s = shortcutFromNode(c, keyByNumber);
    s.local = local;
    out.push_back(std::move(s));
  }
}

void writeShortcutArray(XNode& array, const std::vector<Shortcut>& shortcuts,
                        const NumberByKey& numberByKey, const KeyByNumber& keyByNumber) {
  // These pointers refer into array.children, so the children must stay untouched until the new
  // list is complete; that is why fresh is built separately.
  std::vector<const XNode*> existing = array.childrenNamed(QStringLiteral("Shortcut"));
  std::vector<std::string> existingSigs;
  // The array stays as it is only when the shortcuts and their authors are
  // the same.
  std::vector<std::pair<std::string, bool>> existingAuthored;
  for (const XNode* node : existing) {
    const Shortcut read = shortcutFromNode(*node, keyByNumber);
    existingSigs.push_back(shortcutSig(read));
    existingAuthored.emplace_back(existingSigs.back(), read.origin.remote());
  }
  std::vector<std::string> wantedSigs;
  std::vector<std::pair<std::string, bool>> wantedAuthored;
  for (const Shortcut& s : shortcuts) {
    wantedSigs.push_back(shortcutSig(s));
    wantedAuthored.emplace_back(wantedSigs.back(), s.origin.remote());
  }
  // The comparison includes the order. Signatures leave out the ID, so a shortcut that differs
  // only in its ID does not cause a rewrite.
  if (existingAuthored == wantedAuthored) return;

  // An element serves at most one shortcut, so two identical shortcuts take two elements and not
  // the same one twice.
  std::vector<bool> used(existing.size(), false);
  std::vector<XNode> fresh;
  for (std::size_t i = 0; i < shortcuts.size(); ++i) {
    const Shortcut& s = shortcuts[i];
    std::optional<std::size_t> partner;
    // The ID is tried first, so an edited shortcut keeps its element although its signature has
    // changed.
    for (std::size_t j = 0; j < existing.size() && !partner; ++j)
      if (!used[j] && !s.id.empty() &&
          existing[j]->childText(QStringLiteral("ID")) == QString::fromStdString(s.id))
        partner = j;
    // An element stored without an ID gets a random one when read, so the ID search cannot find
    // it; its signature still can.
    for (std::size_t j = 0; j < existing.size() && !partner; ++j)
      if (!used[j] && existingSigs[j] == wantedSigs[i]) partner = j;
    XNode node = defaultShortcutNode(QStringLiteral("Shortcut"));
    if (partner) {
      // Copying the element keeps children that shortcutToNode does not write, such as
      // ReplayChannel or JSIndex.
      node = *existing[*partner];
      used[*partner] = true;
    }
    shortcutToNode(node, s, numberByKey);
    fresh.push_back(std::move(node));
  }
  for (std::size_t j = 0; j < existing.size(); ++j)
    if (!used[j] && toBool(existing[j]->childText(QStringLiteral("Disabled")), false))
      fresh.push_back(*existing[j]);
  array.children = std::move(fresh);
  array.selfClosing = array.children.empty();
}

namespace {

// The order of the names decides, not the order of the children: with Name and Title both present,
// Name is returned even if Title stands first.
const XNode* firstOf(const XNode& node, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (const XNode* c = node.child(QString::fromLatin1(n))) return c;
  return nullptr;
}

QString scriptName(const XNode& node) {
  if (const XNode* c = firstOf(node, {"Name", "Title"})) return c->text;
  return {};
}

}  // namespace

// Takes every child whatever its element name, and gives each script a new ID at every read.
// Scripts can therefore be matched only by name and code, as writeScriptArray does.
void readScriptArray(const XNode& array, std::vector<Script>& out, bool local) {
  for (const XNode& c : array.children) {
    Script script;
    script.id = uid();
    script.local = local;
    script.name = scriptName(c).toStdString();
    if (const XNode* code = firstOf(c, {"Text", "Code", "Script", "Source"}))
      script.code = code->text.toStdString();
    out.push_back(std::move(script));
  }
}

void writeScriptArray(XNode& array, const std::vector<Script>& scripts) {
  std::vector<Script> present;
  readScriptArray(array, present, false);
  // Equal sizes are checked first because the loop uses one index for both lists.
  if (present.size() == scripts.size()) {
    bool same = true;
    for (std::size_t i = 0; i < scripts.size() && same; ++i)
      same = present[i].name == scripts[i].name && present[i].code == scripts[i].code;
    if (same) return;
  }
  std::vector<XNode> fresh;
  for (const Script& script : scripts) {
    const QString name = QString::fromStdString(script.name);
    XNode node;
    node.name = QStringLiteral("Script");
    bool copied = false;
    // The first element with the same name is the template. Scripts that share a name each copy
    // that same element, then receive their own code below.
    for (const XNode& c : array.children)
      if (scriptName(c) == name) {
        node = c;
        copied = true;
        break;
      }
    // A new or childless element gets Name and Text here, so that the steps below find them in
    // this order.
    if (!copied || node.children.empty()) {
      node.setChildText(QStringLiteral("Name"), QString());
      node.setChildText(QStringLiteral("Text"), QString());
    }
    node.setChildText(
        node.child(QStringLiteral("Name")) ? QStringLiteral("Name") : QStringLiteral("Title"),
        name);
    // Must search in the same order as readScriptArray. If an element had both Text and Code and
    // the new code went into Code, the next read would still return the old Text.
    QString codeChild = QStringLiteral("Text");
    for (const char* n : {"Text", "Code", "Script", "Source"})
      if (node.child(QString::fromLatin1(n))) {
        codeChild = QString::fromLatin1(n);
        break;
      }
    node.setChildText(codeChild, QString::fromStdString(script.code));
    fresh.push_back(std::move(node));
  }
  array.children = std::move(fresh);
  array.selfClosing = array.children.empty();
}

namespace {

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

}  // namespace

std::vector<Shortcut> importShortcuts(const QString& path, QString* title,
                                      const std::optional<QStringList>& remoteFolders) {
  if (path.endsWith(QLatin1String(".config"), Qt::CaseInsensitive)) {
    AppSettings scratch;
    // Removes any shortcuts that a new AppSettings starts with, so the result holds only what the
    // file brings. The import goes into scratch and leaves the live settings alone.
    scratch.shortcuts.clear();
    importConfig(path, scratch, nullptr, nullptr, remoteFolders);
    std::vector<Shortcut> out;
    for (const Shortcut& s : scratch.shortcuts)
      if (!s.local) out.push_back(s);
    if (title) *title = QStringLiteral("zAro Settings");
    return out;
  }
  const QString text = readConfigText(path, nullptr, remoteFolders);
  XNode root;
  QString error;
  bool truncated = false;
  if (!parseXml(text, root, &error, &truncated)) fail(QStringLiteral("Not a zAro file: ") + error);
  // A file cut short imports none of its shortcuts, not the first ones.
  if (truncated) fail(QStringLiteral("Not a zAro file: it ends before its elements are closed"));
  const QString baseName = QFileInfo(path).completeBaseName();
  const XNode* array = nullptr;
  KeyByNumber keyByNumber;
  std::map<std::string, std::string> toProduction;
  if (root.name == QLatin1String("XML")) {
    if (const XNode* holder = root.child(QStringLiteral("Shortcuts")))
      array = holder->child(QStringLiteral("ArrayOfShortcut"));
    if (title) *title = baseName;
    const auto& inputs = Store::get().production.inputs;
    int number = 0;
    for (const XNode& c : root.children) {
      if (c.name != QLatin1String("Input")) continue;
      // Only Input elements are counted, starting at 1, so other children between them do not
      // shift the numbers.
      ++number;
      const std::string key = c.attr(QStringLiteral("Key")).toStdString();
      keyByNumber[QString::number(number)] = key;
      // The target is the production's input with the same key, else the first with the same
      // title, else the number as text: a third Input that matches nothing becomes "3".
      std::string target;
      for (const InputState& in : inputs)
        if (in.key == key) target = in.key;
      if (target.empty())
        for (const InputState& in : inputs)
          if (in.title == c.attr(QStringLiteral("Title")).toStdString()) {
            target = in.key;
            break;
          }
      if (target.empty()) target = std::to_string(number);
      toProduction[key] = target;
    }
  } else if (root.name == QLatin1String("ShortcutsTemplate")) {
    // In a template the Shortcuts element is itself the array; in a preset it only holds one.
    array = root.child(QStringLiteral("Shortcuts"));
    if (title) {
      const XNode* name = root.child(QStringLiteral("Name"));
      *title = name ? name->text : baseName;
    }
  } else if (root.name == QLatin1String("ArrayOfShortcut")) {
    array = &root;
    if (title) *title = baseName;
  }
  if (!array) fail(QStringLiteral("No zAro shortcuts found in this file"));

  std::vector<Shortcut> out;
  for (const XNode& c : array->children) {
    if (c.name != QLatin1String("Shortcut")) continue;
    Shortcut s = shortcutFromNode(c, keyByNumber);
    // New IDs keep a file that is imported twice from yielding two shortcuts with the same ID.
    s.id = uid();
    // Only a preset fills this map. In the other formats a key found in the file is kept as it is.
    if (const auto it = toProduction.find(s.input); it != toProduction.end()) {
      s.input = it->second;
    } else if (s.input.empty()) {
      const XNode* input = c.child(QStringLiteral("Input"));
      const QString number = input ? input->childText(QStringLiteral("Number")) : QString();
      if (!number.isEmpty() && number != QLatin1String("0") &&
          !number.startsWith(QLatin1Char('-'))) {
        s.input = number.toStdString();
        // A shortcut assigned to a number keeps that number. Any other is tied to the key of the
        // input the number resolves to now, or keeps the number if there is none.
        if (!s.assignToInputNumber)
          if (const InputState* found = std::as_const(Store::get()).resolve(s.input))
            s.input = found->key;
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace brv::zaro
