/*
 * Shows and changes two params of a Custom input: "assign", the source of each port, and "ports",
 * the ports the operator added. syncPorts first compares the ports and their choices with the
 * model kept in PortState and rebuilds the rows only on a difference, then selects the stored
 * source in each list. The handlers do not touch the grid themselves: they read the params afresh
 * and write them through patch, and a syncPorts call after that brings the rows up to date.
 */
#include "sources/custom/ui/port_editor.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>

#include "sources/custom/control_model.h"
#include "ui/kit/modal.h"
#include "ui/kit/stored_choice.h"

namespace brv::custom {

namespace {

using nlohmann::json;

// A missing "assign", or one that is not an object, counts as no assignments, so callers can index
// and search the result freely.
json assignOf(const json& params) {
  const auto it = params.find("assign");
  return it != params.end() && it->is_object() ? *it : json::object();
}

// The kind is part of the key, for example "video:main" and "audio:main", so a picture and a sound
// port may share a name.
std::string portKey(const PortDef& port) { return port.kind + ":" + port.name; }

// The whole object is read, changed in one entry and written back, which keeps the assignments of
// the other ports.
void assignPort(const std::string& key, const std::string& port, const std::string& source) {
  json assign = assignOf(paramsOf(key));
  assign[port] = source;
  patch(key, json{{"assign", assign}}, true);
}

void removePort(const std::string& key, const PortDef& port) {
  const json params = paramsOf(key);
  json kept = json::array();
  const auto list = params.find("ports");
  if (list != params.end() && list->is_array())
    for (const json& e : *list) {
      // Elements that are not objects are kept as they are.
      if (e.is_object()) {
        const auto name = e.find("name");
        const auto kind = e.find("kind");
        const std::string n = name != e.end() && name->is_string() ? name->get<std::string>() : "";
        // An element without a kind counts as a picture port, so it can be matched and removed
        // like one stored with "video".
        const std::string k =
            kind != e.end() && kind->is_string() ? kind->get<std::string>() : "video";
        // Name and kind must both match; a sound port of the same name stays.
        if (n == port.name && k == port.kind) continue;
      }
      kept.push_back(e);
    }
  patch(key, json{{"ports", kept}}, true);
}

QString rowLabel(const PortDef& port) {
  QString text = QString::fromUtf8(port.kind == "audio" ? "🔊" : "🎬") + QStringLiteral("  ") +
                 QString::fromStdString(port.label);
  // The script reads the port by its name, so the name is added in brackets when the label
  // differs: label "Camera", name "cam" gives "Camera (cam)".
  if (port.label != port.name)
    text += QStringLiteral(" (") + QString::fromStdString(port.name) + ')';
  return text;
}

void clearGrid(QGridLayout* grid) {
  // takeAt hands over the layout item but not its widget, so both need deleting. Index 0 is right
  // each time because the remaining items move up.
  while (QLayoutItem* item = grid->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Out of the container at once, so that a search by name finds only
      // the new rows; deleted on the next turn of the event loop.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
}

}  // namespace

void syncPorts(PortState& state) {
  const std::vector<PortDef> ports = portsOf(state.key);
  const json assign = assignOf(paramsOf(state.key));
  json model = json::array();
  for (const PortDef& port : ports) {
    json choices = json::array();
    for (const auto& [label, id] : sourceChoices(state.key, port.kind))
      choices.push_back({label, id});
    // The model holds what the rows are built from. The assignments are left out, so choosing
    // another source does not rebuild the grid.
    model.push_back({port.name, port.kind, port.label, port.declared, choices});
  }
  // The stored model starts as null and `model` is an array, so the first call builds the grid
  // even when there are no ports, and the note below gets shown.
  if (model != *state.model) {
    *state.model = model;
    clearGrid(state.grid);
    if (ports.empty()) {
      auto* none = new QLabel(QStringLiteral(
          "The script declares no inputs (brv.video_in / brv.audio_in). Add your own below; the "
          "script reads them as f.video[\"name\"] / f.audio[\"name\"]."));
      none->setWordWrap(true);
      state.grid->addWidget(none, 0, 0, 1, 4);
    }
    int row = 0;
    for (const PortDef& port : ports) {
      state.grid->addWidget(new QLabel(rowLabel(port)), row, 0);
      auto* list = new QComboBox;
      // The second step below finds each list by this name, so both places must build it the same
      // way.
      list->setObjectName(QStringLiteral("port:") + QString::fromStdString(portKey(port)));
      list->setMinimumWidth(280);
      for (const auto& [label, id] : sourceChoices(state.key, port.kind))
        list->addItem(QString::fromStdString(label), QString::fromStdString(id));
      // The handlers run long after this call, so they get copies rather than references to
      // `state` or the loop's `port`.
      const std::string key = state.key, pkey = portKey(port);
      // activated is emitted when the operator picks an entry, not when code changes the
      // selection, so showing a stored value is not taken for a new choice.
      QObject::connect(list, &QComboBox::activated, state.context, [key, pkey, list] {
        assignPort(key, pkey, list->currentData().toString().toStdString());
      });
      state.grid->addWidget(list, row, 1);
      if (port.declared) {
        state.grid->addWidget(new QLabel(QStringLiteral("declared by the script")), row, 2);
      } else {
        auto* remove = new QPushButton(QStringLiteral("Remove"));
        QObject::connect(remove, &QPushButton::clicked, state.context,
                         [key, port] { removePort(key, port); });
        state.grid->addWidget(remove, row, 2);
      }
      ++row;
    }
    // Column 3 takes the spare width, which keeps the label, list and button columns together on
    // the left.
    state.grid->setColumnStretch(3, 1);
  }
  for (const PortDef& port : ports) {
    const std::string pkey = portKey(port);
    auto* list = state.container->findChild<QComboBox*>(QStringLiteral("port:") +
                                                        QString::fromStdString(pkey));
    // Changing the selection under an open pop-up would disturb the operator's choice; a later
    // call catches up.
    if (!list || (list->view() && list->view()->isVisible())) continue;
    const auto it = assign.find(pkey);
    const QString wanted = it != assign.end() && it->is_string()
                               ? QString::fromStdString(it->get<std::string>())
                               : QString();
    // A stored source the list does not know is added and shown; an
    // input's ("in:" or "ch:" and its key) as an input no input has.
    QString shown;
    // Both prefixes are three characters long, so mid(3) leaves the key: "in:abc" shows as "abc"
    // and the suffix.
    if (wanted.startsWith(QLatin1String("in:")) || wanted.startsWith(QLatin1String("ch:")))
      shown = wanted.mid(3) + noSuchInputSuffix();
    // Keeps the list's signals quiet until the end of this round of the loop, while the stored
    // value is being selected.
    const QSignalBlocker block(list);
    selectStoredValue(list, wanted, shown);
  }
}

void addPort(const std::string& key, QWidget* parent, const std::string& kind) {
  const bool sound = kind == "audio";
  QInputDialog dialog(parent);
  dialog.setWindowTitle(sound ? QStringLiteral("Add Sound Input")
                              : QStringLiteral("Add Picture Input"));
  dialog.setLabelText(QStringLiteral("Name (the script reads it by this name):"));
  dialog.setTextValue(sound ? QStringLiteral("sound") : QStringLiteral("picture"));
  if (runModal(dialog) != QDialog::Accepted) return;
  const QString name = dialog.textValue().trimmed();
  if (name.isEmpty()) return;
  const json params = paramsOf(key);
  const auto it = params.find("ports");
  // The new port is appended to the stored ones; a "ports" value that is not an array is replaced
  // by a new list.
  json list = it != params.end() && it->is_array() ? *it : json::array();
  list.push_back({{"name", name.toStdString()}, {"kind", kind}});
  patch(key, json{{"ports", list}}, true);
}

}  // namespace brv::custom
