/*
 * Edits a title by running callbacks on its live state inside a store update, and turns field
 * records into the values and texts the editor shows. Edits go by input key and field name, not by
 * pointer, since the state is looked up again when the update runs. Font values make a round trip:
 * they are read with template defaults filled in and written back as overrides on the field.
 */
#include "titles/editor/title_edit_ops.h"

#include <cmath>

#include "app/store.h"
#include "titles/title_state_ops.h"
#include "titles/title_text.h"

namespace brv::titleedit {

void updGt(const std::string& key, const std::function<void(TitleState&, InputState&)>& fn,
           bool markUnsaved) {
  Store::get().updateInput(
      key,
      [&](InputState& input) {
        // An input without a title state is left untouched, so callbacks can rely on the
        // reference.
        if (input.gt) fn(*input.gt, input);
      },
      markUnsaved);
}

// Stops at the first match, whereas commitDraft writes to every field that has the name.
void updField(const std::string& key, const std::string& name,
              const std::function<void(TitleField&)>& fn) {
  updGt(key, [&](TitleState& gt, InputState&) {
    for (TitleField& field : gt.fields)
      if (field.name == name) {
        fn(field);
        return;
      }
  });
}

void commitDraft(const std::string& key, const std::map<std::string, std::string>& draft) {
  // An empty draft returns before the store is touched, so it doesn't mark the production unsaved.
  if (draft.empty()) return;
  updGt(key, [&](TitleState& gt, InputState&) {
    for (TitleField& field : gt.fields)
      if (auto it = draft.find(field.name); it != draft.end()) {
        field.value = it->second;
        field.origin = CallOrigin::Local;  // the operator's text
      }
  });
}

// Each property is taken from the field's own override first, then from the template's defaults,
// then from a fixed value.
FontValue fontValueFor(const std::string& templateId, const TitleField& field) {
  TitleTextDefaults defaults;
  // Weight 700 holds only for a field the template has no record of; a found record replaces the
  // whole set, its weight included.
  defaults.weight = 700;
  const auto all = titleFieldDefaults(templateId);
  if (auto it = all.find(field.name); it != all.end()) defaults = it->second;
  FontValue v;
  v.family = field.font ? QString::fromStdString(*field.font)
             : !defaults.font.empty() ? QString::fromStdString(defaults.font)
                                      : QString("Segoe UI");
  v.weight = field.fontWeight ? QString::fromStdString(*field.fontWeight)
                              : QString::number(defaults.weight);
  v.style = field.fontStyle ? QString::fromStdString(*field.fontStyle)
            : defaults.italic ? QString("Italic")
                              : QString("Normal");
  v.underline = field.underline.value_or(false);
  v.strikethrough = field.strikethrough.value_or(false);
  v.size = field.fontSize.value_or(defaults.size);
  v.lineSpacing = field.lineSpacing.value_or(1.0);
  return v;
}

void writeFontValue(TitleField& field, const FontValue& value) {
  field.font = value.family.toStdString();
  field.fontWeight = value.weight.toStdString();
  field.fontStyle = value.style.toStdString();
  // Off is stored as no value rather than false; fontValueFor reads both as off.
  field.underline = value.underline ? std::optional<bool>(true) : std::nullopt;
  field.strikethrough = value.strikethrough ? std::optional<bool>(true) : std::nullopt;
  field.fontSize = value.size;
  field.lineSpacing = value.lineSpacing;
}

// A step is about 10 percent but at least 1, so small sizes still move: 48 goes up to 53 or down
// to 44, and 4 goes up to 5 because rounding 4.4 alone would leave it at 4. The clamp comes last,
// so 4 stays 4 on a step down.
double bumpedSize(double size, int step) {
  const double next = step >= 1 ? std::max(size + 1, std::round(size * 1.1))
                                : std::min(size - 1, std::round(size / 1.1));
  return std::clamp(next, 4.0, 1000.0);
}

QString fontSummary(const FontValue& value) {
  QString weight = value.weight;
  bool named = false;
  // Weights are compared as decimal text, so "700" shows as "Bold". A number outside the table,
  // such as "650", is shown as it stands.
  for (const auto& [name, number] : titleFontWeights())
    if (QString::number(number) == value.weight) {
      weight = name;
      named = true;
      break;
    }
  if (!named && value.weight == "bold") weight = "Bold";
  if (!named && value.weight == "normal") weight = "Regular";
  QString text = value.family + ", " + weight;
  if (value.style != "Normal") text += ", " + value.style;
  text += ", " + QString::number(value.size, 'g', 6);
  if (value.underline) text += ", Underline";
  if (value.strikethrough) text += ", Strikethrough";
  return text;
}

QString statusLine(const ProductionState& production, const TitleField* field, bool textKind,
                   const std::string& templateId, const QDateTime& now) {
  if (!field) return {};
  QStringList parts;
  if (textKind) parts << fontSummary(fontValueFor(templateId, *field));
  if (field->dataSource) {
    // The question mark stays when the binding's source id is no longer in the production.
    QString name = "?";
    for (const DataSource& source : production.dataSources)
      if (source.id == field->dataSource->id) name = QString::fromStdString(source.name);
    parts << QString("· Data Source: %1 ▸ %2 (Row %3)")
                 .arg(name, QString::fromStdString(field->dataSource->column),
                      QString::fromStdString(field->dataSource->row));
  }
  // Only text with a formatted placeholder gets a preview, expanded for the given time and cut to
  // 40 characters to keep the line short.
  if (field->value.find("{0:") != std::string::npos)
    parts << "· Preview: " +
                 QString::fromStdString(expandTitlePlaceholders(field->value, now)).left(40);
  return parts.join("  ");
}

// " ff8800 " becomes "#FF8800", and an empty box gives just "#".
QString normalisedColourText(const QString& typed) {
  QString text = typed.trimmed().toUpper();
  if (!text.startsWith('#')) text.prepend('#');
  return text;
}

// The table is a static, so the returned reference stays valid; fontSummary uses it to turn
// numbers back into names.
const std::vector<std::pair<QString, int>>& titleFontWeights() {
  static const std::vector<std::pair<QString, int>> table = {
      {"Thin", 100},    {"ExtraLight", 200}, {"Light", 300},     {"Book", 330},
      {"SemiLight", 350}, {"Regular", 400},  {"Medium", 500},    {"DemiBold", 600},
      {"Bold", 700},    {"ExtraBold", 800},  {"Black", 900},     {"ExtraBlack", 950}};
  return table;
}

const QStringList& titleFontStyles() {
  static const QStringList styles = {"Normal", "Oblique", "Italic"};
  return styles;
}

const std::vector<int>& titleFontSizes() {
  static const std::vector<int> sizes = {8,  9,  10, 11, 12, 14, 16, 18, 20,  22,
                                         24, 26, 28, 36, 48, 72, 84, 96, 108, 144};
  return sizes;
}

// Pairs of label and field text. Each text starts with "{0:", the mark statusLine looks for before
// it adds a preview.
const std::vector<std::pair<std::string, std::string>>& extraClockFormats() {
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"Time of day 24 hour without seconds", "{0:HH:mm}"},
      {"Time of day 12 hour without seconds", "{0:hh:mm tt}"},
      {"Time with milliseconds", "{0:HH:mm:ss.fff}"},
      {"Day of week", "{0:dddd}"},
      {"Short day of week", "{0:ddd}"},
      {"Long date", "{0:dddd, d MMMM yyyy}"},
      {"Day and month", "{0:d MMMM}"},
      {"Month and year", "{0:MMMM yyyy}"},
      {"ISO date", "{0:yyyy-MM-dd}"},
      {"Year", "{0:yyyy}"},
      {"Date and time 12 hour", "{0:MM/dd/yy h:mm tt}"}};
  return table;
}

const QStringList& countdownFormats() {
  static const QStringList formats = {"HH:mm:ss", "mm:ss", "ss", "HH", "mm"};
  return formats;
}

const QStringList& atZeroChoices() {
  static const QStringList choices = {"Stop at Zero", "Blink", "Count Negative",
                                      "Count Negative + Blink"};
  return choices;
}

QString hmsText(double ms) { return QString::fromStdString(formatCountdown(ms, "HH:mm:ss")); }

}  // namespace brv::titleedit
