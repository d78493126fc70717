// What a title input's state does with its template: a new state for a
// template, moving a state to another template, what a field shows now,
// keeping inputs in step with a changed or reloaded template, drawing a
// state (the one place a drawing context is filled for a title state),
// thumbnails, the template list and the text looks a template's painter
// asks for.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "state/input_records.h"
#include "state/json_map.h"
#include "titles/draw_ctx.h"

class QPainter;

namespace brv {

struct TitleTemplateInfo {
  std::string id;
  std::string name;
  std::string category;
  QImage thumbnail;  // null when no size was asked
  bool custom = false;
  bool ticker = false;
  bool stinger = false;
  std::string path;  // UTF-8; empty for built-ins
};

// A state for a template ("classic-Blue" when the id is empty).
TitleState titleStateForTemplate(const std::string& templateId);
// Keeps fields of the same name and type; nothing happens for an unknown id.
void switchTitleTemplate(TitleState& state, const std::string& templateId);
// What the field (an element of state.fields) shows at the title-clock time.
std::string titleFieldDisplay(const TitleState& state, const TitleField& field, double timeMs);
// Where the picture the field shows may be read from: nothing when the
// operator gave it, else the folders a remote caller's picture may lie in
// (the remote folders and the folder of the state's template). The giver is
// the source a bound field shows a cell of, else whoever set the value.
std::optional<QStringList> titlePictureFolders(const TitleState& state, const TitleField& field);
// Rebuilds the fields of every input on the template (same name kept).
void syncTitleInputsWithTemplate(const std::string& templateId);
// The fields of type `type` on which an input on the template holds a value
// of its own, other than the template's (the input's value is what it draws),
// in template order.
std::vector<std::string> fieldsKeptByInputs(const std::string& templateId, const std::string& type);
// Reads the input's document again (keeping values the operator changed),
// flushes its pictures and refreshes its data-source fields.
void reloadTitleInput(const std::string& inputKey);

// A `seconds` below 0 stands for timeMs / 1000.
void renderTitle(QPainter& painter, int width, int height, const TitleState& state, double timeMs,
                 double progress, double seconds);
QImage renderTitleImage(const TitleState& state, int width, int height, double timeMs, double progress,
                        double seconds);
// A document with its own contents, no fields (editor previews).
void renderCustomTitle(QPainter& painter, int width, int height, const json& document, double timeMs,
                       double progress, const QString& folder);

QImage titleThumbnail(const std::string& templateId, int width, int height);
// Reads the user's titles folder again; thumbnails only when both sides > 0.
std::vector<TitleTemplateInfo> titleTemplates(int width, int height);
std::map<std::string, TitleTextDefaults> titleFieldDefaults(const std::string& templateId);

}  // namespace brv
