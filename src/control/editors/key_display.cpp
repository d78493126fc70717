/*
 * Turns a control name into the text an operator reads: a fixed table is asked first, then the
 * digit-row, keypad and gamepad-pad patterns in turn, and a name that fits none of them comes back
 * unchanged. The table and the patterns are built once, when first needed, and only read after
 * that.
 */
#include "control/editors/key_display.h"

#include <QRegularExpression>
#include <map>

namespace brv {

namespace {

const std::map<std::string, QString>& displayTable() {
  static const std::map<std::string, QString> table = {
      {"OemTilde", "`"},        {"OemMinus", "-"},         {"OemPlus", "="},
      {"OemOpenBrackets", "["}, {"OemCloseBrackets", "]"}, {"OemPipe", "\\"},
      {"OemSemicolon", ";"},    {"OemQuotes", "'"},        {"Oemcomma", ","},
      {"OemPeriod", "."},       {"OemQuestion", "/"},      {"OemBackslash", "\\"},
      {"Back", "Backspace"},    {"Multiply", "Num *"},     {"Add", "Num +"},
      {"Subtract", "Num -"},    {"Divide", "Num /"},       {"Decimal", "Num ."},
      {"Escape", "Esc"},        {"ControlKey", "Ctrl"},    {"ShiftKey", "Shift"},
      {"Menu", "Alt"},
  };
  return table;
}

}  // namespace

QString keyDisplayName(const std::string& name) {
  const auto& table = displayTable();
  if (const auto it = table.find(name); it != table.end()) return it->second;
  const QString text = QString::fromStdString(name);
  static const QRegularExpression digitRow("^D\\d$");
  static const QRegularExpression keypadDigit("^NumPad\\d$");
  static const QRegularExpression wordBreak("([a-z])([A-Z])");
  if (digitRow.match(text).hasMatch()) return text.mid(1);
  if (keypadDigit.match(text).hasMatch()) return "Num " + text.mid(6);
  if (text.startsWith("JoystickPad")) {
    // "JoystickPad" has 11 letters, so "JoystickPadDownLeft" leaves "DownLeft", and the blank put
    // between lower and upper case makes it "Pad Down Left".
    QString rest = text.mid(11);
    rest.replace(wordBreak, "\\1 \\2");
    return "Pad " + rest;
  }
  return text;
}

}  // namespace brv
