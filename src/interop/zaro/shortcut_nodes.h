// zAro's Shortcut and InputTrigger elements and the system's shortcut and
// input trigger records: each way, the default elements a writer starts
// from, and the signatures by which list writers recognise a record among
// the elements already in a file. Writers update an element in place and
// leave what they do not map as zAro wrote it. None throws.
#pragma once

#include <QString>
#include <map>
#include <string>
#include <vector>

#include "state/picture.h"
#include "state/settings_controls.h"
#include "interop/zaro/xml_tree.h"

namespace brv::zaro {

// zAro's key for "no input".
inline const QString kNilKey = QStringLiteral("00000000-0000-0000-0000-000000000000");

using KeyByNumber = std::map<QString, std::string>;  // zAro input number text → input key
using NumberByKey = std::map<std::string, int>;      // input key → zAro input number

XNode defaultShortcutNode(const QString& name);

Shortcut shortcutFromNode(const XNode& node, const KeyByNumber& numberToKey);
void shortcutToNode(XNode& node, const Shortcut& shortcut, const NumberByKey& keyToNumber);
InputTrigger triggerFromNode(const XNode& node);
void triggerToNode(XNode& node, const InputTrigger& trigger, const NumberByKey& keyToNumber);

std::string shortcutSig(const Shortcut& shortcut);
std::string triggerSig(const InputTrigger& trigger);

// The input an element names; `numberToKey` null reads the key alone.
std::string inputFromNode(const XNode& node, const KeyByNumber* numberToKey);
void inputToNode(XNode& node, const std::string& inputKey, const NumberByKey& keyToNumber);
// "F1, Control, Shift" or "Ctrl+Shift+F1" into a key and "Ctrl", "Shift",
// "Alt" modifiers.
void parseKeyText(const QString& text, std::string& key, std::vector<std::string>& modifiers);

}  // namespace brv::zaro
