// The replay panel's menus: the Play options menu, the event table's
// context menu with the event clipboard, the tag menu, and the Play Events
// toggle.
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>

#include "show/replay/replay_engine.h"
#include "show/replay/ui/replay_panel.h"
#include "show/replay/ui/replay_ui_kit.h"
#include "ui/kit/modal.h"

namespace brv {

using namespace replayui;

namespace {

// A text prompt through the modal runner; false when cancelled.
bool askText(QWidget* parent, const QString& title, const QString& label, const QString& initial,
             QString* out) {
  QInputDialog dialog(parent);
  dialog.setWindowTitle(title);
  dialog.setLabelText(label);
  dialog.setTextValue(initial);
  // On cancel `out` is left untouched, so a caller may read it only after a true result.
  if (runModal(dialog) != QDialog::Accepted) return false;
  *out = dialog.textValue();
  return true;
}

// Labels the list with zero-based index `i` by its own name. A list past the end of eventNames, or
// one with an empty name, gets its one-based number instead: index 2 without a name shows "3".
QString listLabel(const ReplaySource& c, int i) {
  return i < static_cast<int>(c.eventNames.size()) && !c.eventNames[static_cast<std::size_t>(i)].empty()
             ? QString::fromStdString(c.eventNames[static_cast<std::size_t>(i)])
             : QString::number(i + 1);
}

}  // namespace

// The static local is built on first use and shared, so events copied in the docked panel can be
// pasted from the undocked one.
std::vector<ReplayEvent>& ReplayPanel::eventClipboard() {
  static std::vector<ReplayEvent> clipboard;
  return clipboard;
}

// Works on the whole event vector inside one configuration edit, so new ids and positions are
// computed from the same state they are written to. Nothing happens without an engine or a
// configuration, or with an empty clipboard.
void ReplayPanel::pasteEvents(int id, bool before) {
  ReplayEngine* replay = engine();
  if (!replay || !replay->cfg() || eventClipboard().empty()) return;
  replay->editCfg(
      [&](ReplaySource& c) {
        // The highest id is searched over the events of every list, since ids identify events
        // across lists. With a highest id of 12, three pasted events become 13, 14 and 15; with no
        // events at all, numbering starts at 1.
        int top = 0;
        for (const ReplayEvent& e : c.events) top = std::max(top, e.id);
        // Ids and list are rewritten on copies, so the clipboard itself is unchanged and can be
        // pasted again, each time with new ids.
        std::vector<ReplayEvent> copies = eventClipboard();
        for (std::size_t k = 0; k < copies.size(); ++k) {
          copies[k].id = top + static_cast<int>(k) + 1;
          copies[k].list = c.selectedList;
        }
        auto at = std::find_if(c.events.begin(), c.events.end(),
                               [&](const ReplayEvent& e) { return e.id == id; });
        // An unknown id, such as the -1 of a click below the last row, appends. This case must be
        // split off, because stepping one past end() for "after" would be invalid.
        if (at == c.events.end())
          c.events.insert(c.events.end(), copies.begin(), copies.end());
        else
          c.events.insert(before ? at : at + 1, copies.begin(), copies.end());
      },
      true);
}

// The first default target channel decides for the whole toggle: if its events are running they
// are stopped, otherwise the selection is played with each angle.
void ReplayPanel::togglePlayEvents() {
  ReplayEngine* replay = engine();
  if (!replay) return;
  const std::vector<int> targets = replay->targets("");
  if (!targets.empty() && replay->channels[targets.front()].eventsActive) {
    replay->stopEvents(true);
    return;
  }
  playSelection(true);
}

// Collects the ids by walking the current list, so events play in list order and not in the
// numeric order of the selectedIds set. The walk ignores the search box, so a selected event that
// the filter hides is still played.
void ReplayPanel::playSelection(bool eachAngle) {
  ReplayEngine* replay = engine();
  if (!replay) return;
  std::vector<int> ids;
  for (const ReplayEvent* e : replay->listEvents(-1))
    if (replay->selectedIds.count(e->id)) ids.push_back(e->id);
  // With nothing selected in the current list, the last row of the table is played, which does
  // respect the search filter. An empty table plays nothing.
  if (ids.empty() && !rowIds.empty()) ids.push_back(rowIds.back());
  if (ids.empty()) return;
  const ReplaySource* c = replay->cfg();
  replay->playEvents(ids, c ? c->autoTransition : false, eachAngle);
}

void ReplayPanel::playOptionsMenu() {
  QMenu menu(this);
  QAction* all = menu.addAction("Play All");
  QAction* selected = menu.addAction("Play Selected");
  QAction* each = menu.addAction("Play Each Angle of Selected");
  QAction* byId = menu.addAction("Play by ID");
  QAction* chosen = runMenu(menu, optionsButton->mapToGlobal(QPoint(0, optionsButton->height())));
  // A dismissed menu returns null, which equals none of the actions, so no separate check is
  // needed here.
  if (chosen == all) {
    runReplayFunction("ReplayPlayAllEvents");
  } else if (chosen == selected) {
    playSelection(false);
  } else if (chosen == each) {
    playSelection(true);
  } else if (chosen == byId) {
    QString text;
    // A cancelled prompt and an empty entry both end without calling the function.
    if (askText(this, "Play by ID", "Event IDs (comma separated):", {}, &text) && !text.isEmpty())
      runReplayFunction("ReplayPlayEventsByID", text);
  }
}

// Builds the whole menu from the state at the click, runs it, then compares the returned action
// with each stored pointer. Most entries go through replay functions; Copy and the two Paste
// entries work on the clipboard directly.
void ReplayPanel::contextMenu(const QPoint& pos) {
  ReplayEngine* replay = engine();
  if (!replay || !replay->cfg()) return;
  const ReplaySource& c = *replay->cfg();
  // Ids are kept instead of event pointers because the menu runs its own event loop, during which
  // the events or the selection can change. They are in list order, which becomes the clipboard's
  // order.
  std::vector<int> snapshot;
  for (const ReplayEvent* e : replay->listEvents(-1))
    if (replay->selectedIds.count(e->id)) snapshot.push_back(e->id);
  const int row = table->rowAt(pos.y());
  // A click below the last row gives -1, which matches no event and makes Paste append.
  const int clickedId =
      row >= 0 && row < static_cast<int>(rowIds.size()) ? rowIds[static_cast<std::size_t>(row)] : -1;
  const bool sel = !snapshot.empty();
  const bool clip = !eventClipboard().empty();

  QMenu menu(this);
  QAction* cut = menu.addAction("Cut");
  QAction* copy = menu.addAction("Copy");
  QAction* pasteBefore = menu.addAction("Paste Before");
  QAction* paste = menu.addAction("Paste");
  QAction* duplicate = menu.addAction("Duplicate");
  menu.addSeparator();
  QMenu* moveTo = menu.addMenu("Move To...");
  QMenu* copyTo = menu.addMenu("Copy To...");
  std::vector<QAction*> moves;
  std::vector<QAction*> copies;
  // Twenty lists are offered. The position in `moves` and `copies` is the zero-based list index
  // later passed to the function, so the unnamed list shown as "1" is sent as "0".
  for (int i = 0; i < 20; ++i) {
    moves.push_back(moveTo->addAction(listLabel(c, i)));
    copies.push_back(copyTo->addAction(listLabel(c, i)));
  }
  menu.addSeparator();
  QMenu* fly = menu.addMenu("Fly-through");
  std::vector<std::pair<QAction*, std::string>> presets;
  for (const FlyPreset& p : c.fly.presets) {
    QStringList cams;
    for (int n : p.cameras) cams << QString::number(n);
    // The action is stored with its preset name because the visible label also carries the
    // cameras, for example "Sweep  (1-3-5)", and cannot be passed on as a name.
    presets.push_back({fly->addAction(QString("%1  (%2)").arg(QString::fromStdString(p.name),
                                                              cams.join("-"))),
                       p.name});
  }
  // A disabled line stands in for the missing presets; being disabled, it can never be the chosen
  // action.
  if (presets.empty())
    fly->addAction(QString::fromUtf8("No fly-throughs yet (Configure Instant Replay ▸ Fly-throughs)"))
        ->setEnabled(false);
  QAction* none = fly->addAction("None");
  fly->addSeparator();
  QAction* freeze = fly->addAction("Freeze Here (current replay position)");
  QAction* length = fly->addAction("Flight Length...");
  QAction* render = fly->addAction("Render Again");
  menu.addSeparator();
  QAction* remove = menu.addAction("Remove");
  // These entries need a selection. Disabling the fly menu as well guarantees that `snapshot` is
  // not empty when Flight Length reads its front element.
  for (QAction* a : {cut, copy, duplicate, remove}) a->setEnabled(sel);
  for (QMenu* m : {moveTo, copyTo, fly}) m->setEnabled(sel);
  pasteBefore->setEnabled(clip);
  paste->setEnabled(clip);

  // Replaces the clipboard with the events of the snapshot, looked up afresh by id. An event
  // deleted while the menu was open is left out.
  const auto fill = [&] {
    eventClipboard().clear();
    for (int id : snapshot)
      if (const ReplayEvent* e = replay->eventById(id)) eventClipboard().push_back(*e);
  };
  QAction* chosen = runMenu(menu, table->viewport()->mapToGlobal(pos));
  if (!chosen) return;
  if (chosen == cut) {
    // The clipboard must be filled before the delete, since the events can no longer be looked up
    // by id afterwards.
    fill();
    runReplayFunction("ReplayDeleteSelectedEvent");
  } else if (chosen == copy) {
    fill();
  } else if (chosen == pasteBefore || chosen == paste) {
    pasteEvents(clickedId, chosen == pasteBefore);
  } else if (chosen == duplicate) {
    runReplayFunction("ReplayDuplicateSelectedEvent");
  } else if (chosen == remove) {
    runReplayFunction("ReplayDeleteSelectedEvent");
  } else if (chosen == none) {
    runReplayFunction("ReplaySetSelectedEventFly", "None");
  } else if (chosen == freeze) {
    runReplayFunction("ReplaySetSelectedEventFlyPoint");
  } else if (chosen == render) {
    runReplayFunction("ReplayRenderSelectedEventFly");
  } else if (chosen == length) {
    // The dialog starts at the first selected event's own flight length, or at 3 when that event
    // has none. The value entered is then sent for the whole selection.
    double initial = 3;
    if (const ReplayEvent* e = replay->eventById(snapshot.front()); e && e->flySeconds > 0)
      initial = e->flySeconds;
    QInputDialog dialog(this);
    dialog.setInputMode(QInputDialog::DoubleInput);
    dialog.setWindowTitle("Flight Length");
    dialog.setLabelText("Seconds (0 = the preset's):");
    dialog.setDoubleRange(0, 20);
    dialog.setDoubleDecimals(1);
    dialog.setDoubleStep(1);
    dialog.setDoubleValue(initial);
    if (runModal(dialog) == QDialog::Accepted)
      runReplayFunction("ReplaySetSelectedEventFlySeconds",
                        QString::number(dialog.doubleValue(), 'g', 6));
  } else {
    // Reached by list and preset entries alike. Each action pointer is unique, so at most one
    // comparison in the two loops succeeds.
    for (int i = 0; i < 20; ++i) {
      if (chosen == moves[static_cast<std::size_t>(i)])
        runReplayFunction("ReplayMoveSelectedEvent", QString::number(i));
      if (chosen == copies[static_cast<std::size_t>(i)])
        runReplayFunction("ReplayCopySelectedEvent", QString::number(i));
    }
    for (const auto& [action, name] : presets)
      if (chosen == action) runReplayFunction("ReplaySetSelectedEventFly", QString::fromStdString(name));
  }
}

// The angle is not used: tags and text belong to the event as a whole, whichever camera cell was
// clicked. Edits find the event by id again, because it may have moved or gone while the menu or a
// prompt was open.
void ReplayPanel::tagMenu(int id, int, const QPoint& globalPos) {
  ReplayEngine* replay = engine();
  if (!replay || !replay->cfg()) return;
  QMenu menu(this);
  std::vector<std::pair<QAction*, std::string>> tags;
  for (const std::string& t : replay->cfg()->tags)
    tags.push_back({menu.addAction(QString::fromStdString(t)), t});
  menu.addSeparator();
  QAction* add = menu.addAction("Add Tag...");
  QAction* edit = menu.addAction("Edit Text...");
  QAction* chosen = runMenu(menu, globalPos);
  if (!chosen) return;
  if (chosen == add) {
    QString text;
    if (!askText(this, "Tag", "Tag:", {}, &text)) return;
    // Surrounding blanks are dropped, and an entry of blanks alone adds nothing.
    const std::string tag = text.trimmed().toStdString();
    if (tag.empty()) return;
    replay->editCfg(
        [&](ReplaySource& c) {
          // The tag joins both the shared tag list and the event's own tags, each time only if not
          // yet there. The comparison is case sensitive, so "Goal" and "goal" are two tags.
          if (std::find(c.tags.begin(), c.tags.end(), tag) == c.tags.end()) c.tags.push_back(tag);
          for (ReplayEvent& e : c.events)
            if (e.id == id && std::find(e.tags.begin(), e.tags.end(), tag) == e.tags.end())
              e.tags.push_back(tag);
        },
        true);
    return;
  }
  if (chosen == edit) {
    const ReplayEvent* e = replay->eventById(id);
    if (!e) return;
    QString text;
    if (!askText(this, "Event Text", "Text:", QString::fromStdString(e->text), &text)) return;
    // Unlike a tag, the text is stored untrimmed, and an empty entry is accepted and clears it.
    const std::string value = text.toStdString();
    replay->editCfg(
        [&](ReplaySource& c) {
          for (ReplayEvent& ev : c.events)
            if (ev.id == id) ev.text = value;
        },
        true);
    return;
  }
  for (const auto& [action, tag] : tags) {
    if (chosen != action) continue;
    replay->editCfg(
        [&](ReplaySource& c) {
          // Choosing a listed tag replaces all tags of the event, whereas Add Tag appends. The
          // entry "-" clears them, so the table falls back to the event's text.
          for (ReplayEvent& e : c.events)
            if (e.id == id) e.tags = tag == "-" ? std::vector<std::string>{} : std::vector<std::string>{tag};
        },
        true);
  }
}

}  // namespace brv
