// The Title Editor's edits of a title input's state, apart from any widget:
// the one store update per edit, the style a text field shows, size steps,
// the draft commit, the status line and the fixed tables of the editor.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "state/input_records.h"
#include "state/input_state.h"
#include "state/production_state.h"

namespace brv::titleedit {

// One store update (marking the production unsaved) that runs `fn` on the
// live title state of the input, found again inside the update; nothing
// when the input is gone or no title.
void updGt(const std::string& key, const std::function<void(TitleState&, InputState&)>& fn,
           bool markUnsaved = true);
// updGt running `fn` on the first field named `name`.
void updField(const std::string& key, const std::string& name,
              const std::function<void(TitleField&)>& fn);
// Gives every field with an entry in the draft its value (one update when
// the draft is not empty); entries naming no field are dropped.
void commitDraft(const std::string& key, const std::map<std::string, std::string>& draft);

// The style a text field shows, template defaults filled in.
struct FontValue {
  QString family;
  QString weight;  // a decimal weight or a weight name
  QString style;   // "Normal", "Oblique", "Italic" or other text
  bool underline = false;
  bool strikethrough = false;
  double size = 48;
  double lineSpacing = 1.0;
};
FontValue fontValueFor(const std::string& templateId, const TitleField& field);
// Writes every style key of the value into the field.
void writeFontValue(TitleField& field, const FontValue& value);
// The size after one step (step >= 1 bigger, else smaller), within 4..1000.
double bumpedSize(double size, int step);
// "Family, Bold, 48" and so on: the font part of the status line.
QString fontSummary(const FontValue& value);
// The status line of a selected field (empty without one).
QString statusLine(const ProductionState& production, const TitleField* field, bool textKind,
                   const std::string& templateId, const QDateTime& now);
// The colour text the colour box stores: trimmed, upper case, "#" in front.
QString normalisedColourText(const QString& typed);

// The editor's fixed tables.
const std::vector<std::pair<QString, int>>& titleFontWeights();
const QStringList& titleFontStyles();
const std::vector<int>& titleFontSizes();
const std::vector<std::pair<std::string, std::string>>& extraClockFormats();
const QStringList& countdownFormats();
const QStringList& atZeroChoices();

// A countdown time as "HH:mm:ss" (hours not wrapped, negatives as zero).
QString hmsText(double ms);

}  // namespace brv::titleedit
