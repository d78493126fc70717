/*
 * Builds the ducking window: a list of rules with live meters on the left and an editor for the
 * selected rule on the right. The window keeps no copy of the rules; edits go through
 * modifySelected() straight into the Ducker, which saves them. The selection is held as a rule id,
 * because rows and pointers go stale when the list changes. rebuild() remakes the rows after a
 * structural change, loadEditor() fills the editor under the loading flag, and refreshLive() polls
 * the states to update the meters and texts.
 */
#include "control/automation/ducking/ui/duck_window.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/store.h"
#include "control/automation/automation_common.h"
#include "control/automation/ui/automation_widgets.h"
#include "control/automation/ducking/ducker.h"
#include "state/defaults.h"
#include "ui/kit/button.h"
#include "ui/kit/window.h"

namespace brv::automation {

namespace {

Ducker& duck() { return Ducker::instance(); }

// refreshLive() runs 20 times a second, so labels are touched only when their text differs.
void setTextIfChanged(QLabel* label, const QString& text) {
  if (label->text() != text) label->setText(text);
}

// Digits of equal width keep the changing readings from jittering. The style hint covers systems
// that have none of the named families.
QFont monoFont() {
  QFont font(QStringList{QStringLiteral("Menlo"), QStringLiteral("Consolas"), QStringLiteral("monospace")});
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(10);
  return font;
}

// The pointer leads into the rules vector, so it must not be used after a rule was added or
// removed or the rules were reloaded. Null means that no rule has this id, as when nothing is
// selected.
DuckRule* findRule(const std::string& id) {
  for (DuckRule& r : duck().rules)
    if (r.id == id) return &r;
  return nullptr;
}

// Returns a copy, or the resting values (-120 dB, no reduction) for a rule that no tick has run
// yet. Looking it up with find() keeps the window from adding states of its own.
DuckState stateOf(const std::string& id) {
  const auto it = duck().states.find(id);
  return it == duck().states.end() ? DuckState{} : it->second;
}

// Values that would round to zero are caught first, so -0.04 reads "0.0 dB" and not "-0.0 dB";
// -7.26 reads "-7.3 dB".
QString reductionValue(double gr) {
  return gr >= -0.05 ? QStringLiteral("0.0 dB") : QStringLiteral("%1 dB").arg(gr, 0, 'f', 1);
}

}  // namespace

RuleStrip::RuleStrip(QWidget* parent) : QWidget(parent) {
  // The strip lies on top of its list item, so it stays see-through to let the item's selection
  // colour show.
  setAttribute(Qt::WA_TranslucentBackground);
  setStyleSheet(QStringLiteral("background:transparent;"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 5, 8, 5);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(2);
  grid->setColumnStretch(2, 1);
  led = new Led;
  nameLabel = new QLabel;
  nameLabel->setStyleSheet(QStringLiteral("font-weight:600;color:white;"));
  summaryLabel = new QLabel;
  summaryLabel->setStyleSheet(QStringLiteral("font-size:10px;color:#AEB4BA;"));
  auto caption = [](const QString& text) {
    auto* label = new QLabel(text);
    label->setFixedWidth(52);
    label->setStyleSheet(QStringLiteral("font-size:10px;color:#8A949E;"));
    return label;
  };
  triggerBar = new LevelBar;
  reductionBar = new LevelBar;
  reductionBar->setReduction(-30);
  reductionText = new QLabel(QStringLiteral("0.0 dB"));
  reductionText->setFixedWidth(64);
  reductionText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  reductionText->setFont(monoFont());
  reductionText->setStyleSheet(QStringLiteral("color:#F0A050;"));
  grid->addWidget(led, 0, 0);
  grid->addWidget(nameLabel, 0, 1, 1, 2);
  grid->addWidget(summaryLabel, 1, 1, 1, 3);
  grid->addWidget(caption(QStringLiteral("Trigger")), 2, 1);
  grid->addWidget(triggerBar, 2, 2, 1, 2);
  grid->addWidget(caption(QStringLiteral("Reduction")), 3, 1);
  grid->addWidget(reductionBar, 3, 2);
  grid->addWidget(reductionText, 3, 3);
}

// Rebuilds the list from the production's inputs and ticks those in keys. Creating and checking
// items can emit itemChanged, so a caller whose list is connected must hold the loading flag
// meanwhile.
void fillInputChecklist(QListWidget* list, const std::vector<std::string>& keys) {
  list->clear();
  const auto checked = [&](const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  };
  const auto add = [list](const QString& text, const std::string& key, bool on) {
    auto* item = new QListWidgetItem(text, list);
    item->setData(Qt::UserRole, QString::fromStdString(key));
    // The rows can be ticked but not selected, as only the check state matters here.
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  };
  for (const InputState& input : std::as_const(Store::get().production.inputs))
    add(QStringLiteral("%1 %2%3")
            .arg(input.number)
            .arg(QString::fromStdString(input.title),
                 input.hasAudio ? QString() : QStringLiteral("  (no audio)")),
        input.key, checked(input.key));
  // Keys without an input stay as ticked rows. The editor saves the ticked rows, so leaving these
  // out would drop them from the rule at the next unrelated tick; this way they stay until the
  // user unticks them.
  for (const std::string& key : keys)
    if (!std::as_const(Store::get()).input(key)) add(QStringLiteral("(missing input)"), key, true);
}

DuckWindow::DuckWindow(Window* host) : QObject(host) {
  Ducker& engine = duck();
  // Counting as a viewer keeps the ticks going while ducking is off, so the trigger meters move
  // and a threshold can be set beforehand. The count is taken back when the host is destroyed.
  ++engine.viewers;
  engine.updateTimer();
  host->setSizeGripEnabled(true);
  QVBoxLayout* body = host->bodyLayout;

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(bigToggle(
      QStringLiteral("Ducking"), [] { return duck().active; },
      [] { duck().setActive(!duck().active); }, host, QStringLiteral("duck.toggle")));
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  status = new QLabel;
  status->setStyleSheet(QStringLiteral("font-size:13px;font-weight:600;color:white;"));
  auto* explain = new QLabel(QStringLiteral(
      "While a trigger input (e.g. a microphone) is above the threshold, the target inputs (e.g. "
      "music) are lowered. Faders do not move."));
  explain->setWordWrap(true);
  explain->setStyleSheet(QStringLiteral("color:#AEB4BA;"));
  lines->addWidget(status);
  lines->addWidget(explain);
  header->addLayout(lines, 1);
  body->addLayout(header);

  auto* main = new QHBoxLayout;
  main->setSpacing(10);
  auto* left = new QVBoxLayout;
  left->setSpacing(6);
  auto* rulesCaption = new QLabel(QStringLiteral("Rules"));
  rulesCaption->setStyleSheet(QStringLiteral("font-weight:600;"));
  left->addWidget(rulesCaption);
  ruleList = new QListWidget;
  ruleList->setObjectName(QStringLiteral("duck.rules"));
  ruleList->setMinimumWidth(360);
  ruleList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  ruleList->setStyleSheet(QStringLiteral(
      "QListWidget{background:#14181C;border:1px solid #3E4854;color:#D8DADD;}"
      "QListWidget::item{border-bottom:1px solid #262D35;}"
      "QListWidget::item:selected{background:#1A3C75;}"));
  left->addWidget(ruleList, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  auto* add = new Btn(QStringLiteral("Add Rule"));
  add->setObjectName(QStringLiteral("duck.add"));
  auto* duplicate = new Btn(QStringLiteral("Duplicate"));
  duplicate->setObjectName(QStringLiteral("duck.duplicate"));
  auto* remove = new Btn(QStringLiteral("Remove"));
  remove->setObjectName(QStringLiteral("duck.remove"));
  buttons->addWidget(add);
  buttons->addWidget(duplicate);
  buttons->addWidget(remove);
  buttons->addStretch(1);
  left->addLayout(buttons);
  main->addLayout(left, 5);
  main->addWidget(buildEditor(), 6);
  body->addLayout(main, 1);

  Btn* close = host->addFooterButton(QStringLiteral("Close"), true);
  connect(close, &QPushButton::clicked, host, &QDialog::close);
  connect(add, &QPushButton::clicked, this, [this] { addRule(); });
  connect(duplicate, &QPushButton::clicked, this, [this] { duplicateRule(); });
  connect(remove, &QPushButton::clicked, this, [this] { removeRule(); });
  // Handles selection by the user; rebuild() blocks this signal and sets selectedId itself. Row
  // -1, sent when nothing is current, gives an empty id and so a disabled editor.
  connect(ruleList, &QListWidget::currentRowChanged, this, [this](int row) {
    const auto& rules = duck().rules;
    selectedId = row >= 0 && row < static_cast<int>(rules.size()) ? rules[row].id : std::string();
    loadEditor();
  });

  connect(&Store::get(), &Store::changed, this, [this](const StoreChange& change) {
    if (change.runTimeOnly()) return;
    // Synced here as well, so the result does not depend on whether the module's own handler for
    // this signal has already run. If either call reloaded the rules, the generation differs from
    // the one last seen.
    duck().sync();
    if (duck().generation != generationSeen) {
      // The rules were replaced, so all rows are remade; the selection survives if its id is still
      // there. rebuild() also refills the editor, hence the return.
      rebuild(selectedId);
      return;
    }
    // The rules are the same, but the checklists show the inputs and have to follow when those
    // change.
    const std::string signature = inputsSignature();
    if (signature != inputsSeen) {
      inputsSeen = signature;
      loadEditor();
    }
  });
  // The handler captures nothing and touches only the Ducker, since it runs while the host is
  // being torn down. Without the update the timer would go on ticking with ducking off and no
  // window open.
  connect(host, &QObject::destroyed, [] {
    --duck().viewers;
    duck().updateTimer();
  });
  auto* poll = new QTimer(this);
  connect(poll, &QTimer::timeout, this, [this] { refreshLive(); });
  poll->start(50);
  rebuild(engine.rules.empty() ? std::string() : engine.rules.front().id);
}

QWidget* DuckWindow::buildEditor() {
  editorBox = new QGroupBox(QStringLiteral("Selected Rule"));
  auto* column = new QVBoxLayout(editorBox);
  column->setContentsMargins(10, 14, 10, 10);
  column->setSpacing(8);

  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(6);
  nameEdit = new QLineEdit;
  nameEdit->setObjectName(QStringLiteral("duck.name"));
  enabledBox = new QCheckBox(QStringLiteral("Enabled"));
  nameRow->addWidget(new QLabel(QStringLiteral("Name")));
  nameRow->addWidget(nameEdit, 1);
  nameRow->addWidget(enabledBox);
  column->addLayout(nameRow);

  auto* lists = new QHBoxLayout;
  lists->setSpacing(8);
  const auto listColumn = [lists](const QString& title, const QString& name) {
    auto* c = new QVBoxLayout;
    c->setSpacing(3);
    auto* label = new QLabel(title);
    label->setStyleSheet(QStringLiteral("font-weight:600;"));
    auto* list = new QListWidget;
    list->setObjectName(name);
    list->setMinimumHeight(140);
    c->addWidget(label);
    c->addWidget(list, 1);
    lists->addLayout(c, 1);
    return list;
  };
  triggerList = listColumn(QStringLiteral("Trigger inputs (sidechain)"), QStringLiteral("duck.triggers"));
  targetList = listColumn(QStringLiteral("Target inputs (ducked)"), QStringLiteral("duck.targets"));
  column->addLayout(lists, 1);

  // One row describes one number: box tells which member receives the new spin box, field which
  // part of the rule it edits. A further number also needs its place in DuckRule, in both JSON
  // functions, in the grid below and in loadEditor().
  struct SpinDef {
    QDoubleSpinBox** box;
    const char* name;
    double lo, hi, step;
    int decimals;
    const char* suffix;
    const char* tip;
    double DuckRule::*field;
  };
  const SpinDef defs[] = {
      {&thresholdSpin, "duck.threshold", -90, 0, 1, 1, " dBFS",
       "Trigger level (pre-fader peak) that starts ducking", &DuckRule::threshold},
      {&depthSpin, "duck.depth", -60, 0, 1, 1, " dB", "How much the targets are lowered while ducking",
       &DuckRule::depth},
      {&attackSpin, "duck.attack", 1, 5000, 10, 0, " ms", "Time to reach the full depth", &DuckRule::attack},
      {&holdSpin, "duck.hold", 0, 10000, 50, 0, " ms",
       "Ducking continues this long after the trigger fell below the threshold", &DuckRule::hold},
      {&releaseSpin, "duck.release", 1, 10000, 50, 0, " ms", "Time to return to the normal level",
       &DuckRule::release}};
  for (const SpinDef& d : defs) {
    auto* box = new QDoubleSpinBox;
    box->setObjectName(QString::fromLatin1(d.name));
    box->setRange(d.lo, d.hi);
    box->setSingleStep(d.step);
    box->setDecimals(d.decimals);
    box->setSuffix(QString::fromLatin1(d.suffix));
    box->setToolTip(QString::fromLatin1(d.tip));
    box->setFixedWidth(90);
    *d.box = box;
    // Copied out of the table because the table is gone once this function returns, while the
    // handler lives on with the spin box.
    const auto field = d.field;
    // This signal also fires when loadEditor() sets a value; modifySelected() ignores it then
    // because of the loading flag.
    connect(box, &QDoubleSpinBox::valueChanged, this,
            [this, field](double v) { modifySelected([field, v](DuckRule& r) { r.*field = v; }); });
  }
  auto* numbers = new QGridLayout;
  numbers->setHorizontalSpacing(8);
  numbers->setVerticalSpacing(5);
  numbers->setColumnStretch(4, 1);
  numbers->addWidget(new QLabel(QStringLiteral("Threshold")), 0, 0);
  numbers->addWidget(thresholdSpin, 0, 1);
  numbers->addWidget(new QLabel(QStringLiteral("Depth")), 0, 2);
  numbers->addWidget(depthSpin, 0, 3);
  numbers->addWidget(new QLabel(QStringLiteral("Attack")), 1, 0);
  numbers->addWidget(attackSpin, 1, 1);
  numbers->addWidget(new QLabel(QStringLiteral("Hold")), 1, 2);
  numbers->addWidget(holdSpin, 1, 3);
  numbers->addWidget(new QLabel(QStringLiteral("Release")), 2, 0);
  numbers->addWidget(releaseSpin, 2, 1);
  column->addLayout(numbers);

  auto* meters = new QGridLayout;
  meters->setHorizontalSpacing(8);
  meters->setVerticalSpacing(4);
  meters->setColumnStretch(1, 1);
  triggerBar = new LevelBar;
  triggerBar->setFixedHeight(16);
  reductionBar = new LevelBar;
  reductionBar->setFixedHeight(16);
  reductionBar->setReduction(-30);
  triggerText = new QLabel;
  reductionText = new QLabel;
  for (QLabel* text : {triggerText, reductionText}) {
    text->setFixedWidth(150);
    text->setFont(monoFont());
  }
  meters->addWidget(new QLabel(QStringLiteral("Trigger level")), 0, 0);
  meters->addWidget(triggerBar, 0, 1);
  meters->addWidget(triggerText, 0, 2);
  meters->addWidget(new QLabel(QStringLiteral("Gain reduction")), 1, 0);
  meters->addWidget(reductionBar, 1, 1);
  meters->addWidget(reductionText, 1, 2);
  column->addLayout(meters);

  // textEdited reports only the user's typing, not setText(), so filling the editor does not come
  // back as an edit.
  connect(nameEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
    modifySelected([text](DuckRule& r) { r.name = text.toStdString(); });
  });
  connect(enabledBox, &QCheckBox::toggled, this, [this](bool on) {
    modifySelected([on](DuckRule& r) { r.enabled = on; });
    // Applies the switch at once: disabling a rule gives its targets back now and not at the next
    // timer step.
    duck().tick();
  });
  const auto checks = [this](QListWidget* list, std::vector<std::string> DuckRule::*field) {
    connect(list, &QListWidget::itemChanged, this, [this, list, field] {
      // While a list is being filled it holds only some of its rows, and collecting them would
      // overwrite the rule with a partial selection.
      if (loading) return;
      std::vector<std::string> keys;
      for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
          keys.push_back(list->item(i)->data(Qt::UserRole).toString().toStdString());
      // The whole selection is written anew in row order. Taking keys by reference is fine because
      // the change runs before modifySelected() returns.
      modifySelected([field, &keys](DuckRule& r) { r.*field = keys; });
    });
  };
  checks(triggerList, &DuckRule::triggers);
  checks(targetList, &DuckRule::targets);
  return editorBox;
}

// The common path for edits made in the editor. The rule is looked up by id each time, since the
// vector may have been reallocated or reloaded since the last edit. An edit that leaves the
// document equal to the saved one writes nothing, as save() compares them first.
void DuckWindow::modifySelected(const std::function<void(DuckRule&)>& change) {
  if (loading) return;
  DuckRule* rule = findRule(selectedId);
  if (!rule) return;
  change(*rule);
  duck().save();
}

void DuckWindow::addRule() {
  Ducker& engine = duck();
  DuckRule rule;
  rule.id = uid();
  // With two rules present the new one is called "Rule 3". Names may repeat after removals, which
  // does no harm because rules are told apart by id. The new rule has no triggers or targets yet,
  // so it lowers nothing.
  rule.name = "Rule " + std::to_string(engine.rules.size() + 1);
  engine.rules.push_back(rule);
  engine.save();
  rebuild(rule.id);
}

void DuckWindow::duplicateRule() {
  Ducker& engine = duck();
  const DuckRule* rule = findRule(selectedId);
  if (!rule) return;
  // Copied before push_back(), which may move the vector's storage and leave the pointer dangling.
  // The copy needs an id of its own, or both rules would share one live state.
  DuckRule copy = *rule;
  copy.id = uid();
  copy.name += " (copy)";
  engine.rules.push_back(copy);
  engine.save();
  rebuild(copy.id);
}

void DuckWindow::removeRule() {
  Ducker& engine = duck();
  auto& rules = engine.rules;
  const auto it = std::find_if(rules.begin(), rules.end(),
                               [this](const DuckRule& r) { return r.id == selectedId; });
  if (it == rules.end()) return;
  const std::size_t index = static_cast<std::size_t>(it - rules.begin());
  rules.erase(it);
  engine.save();
  // Stepping at once drops the removed rule's state and returns the targets that no other rule
  // lowers.
  engine.tick();
  std::string next;
  // The rule that moved up into the gap is selected next: removing the second of three selects the
  // former third. Removing the last row selects the new last one, and removing the only rule
  // selects nothing.
  if (index < rules.size()) next = rules[index].id;
  else if (!rules.empty()) next = rules.back().id;
  rebuild(next);
}

// Remakes all rows and selects the rule with the given id. The generation and the input signature
// are noted first, so the next store change does not repeat this work without need.
void DuckWindow::rebuild(const std::string& id) {
  Ducker& engine = duck();
  generationSeen = engine.generation;
  inputsSeen = inputsSignature();
  {
    // Clearing and refilling the list changes its current row, which would otherwise overwrite
    // selectedId and load the editor for rows in passing.
    const QSignalBlocker block(ruleList);
    ruleList->clear();
    // The list owns the strips as item widgets and deletes them with its items, so these pointers
    // have to go at the same time.
    strips.clear();
    int noted = -1;
    for (std::size_t i = 0; i < engine.rules.size(); ++i) {
      auto* item = new QListWidgetItem(ruleList);
      item->setSizeHint(QSize(0, 78));
      auto* strip = new RuleStrip;
      // Rules beyond the ones the engine runs are kept but shown as not run.
      if (static_cast<int>(i) >= kMaxDuckRules) strip->setEnabled(false);
      ruleList->setItemWidget(item, strip);
      // Strips are kept in rule order, because refreshLive() pairs them with the rules by index.
      strips.push_back(strip);
      if (engine.rules[i].id == id) noted = static_cast<int>(i);
    }
    // An unknown id falls back to the first rule; with no rules the row stays -1.
    if (noted < 0 && !engine.rules.empty()) noted = 0;
    ruleList->setCurrentRow(noted);
  }
  const int row = ruleList->currentRow();
  selectedId = row >= 0 && row < static_cast<int>(engine.rules.size()) ? engine.rules[row].id
                                                                        : std::string();
  loadEditor();
  refreshLive();
}

// Shows the selected rule, or the defaults in a disabled editor when there is none. Everything
// between the two settings of loading is meant as display only and must not be saved as an edit.
void DuckWindow::loadEditor() {
  const DuckRule* found = findRule(selectedId);
  editorBox->setEnabled(found != nullptr);
  editorBox->setTitle(found ? QStringLiteral("Selected Rule")
                            : QStringLiteral("Selected Rule (add a rule to start)"));
  loading = true;
  // Works on a copy, so nothing below depends on the pointer into the rules vector.
  const DuckRule rule = found ? *found : DuckRule{};
  // A field with the focus is left alone, so a store change arriving while the user types does not
  // replace the text or move the cursor. The spin boxes below follow the same rule.
  if (!nameEdit->hasFocus()) nameEdit->setText(found ? QString::fromStdString(rule.name) : QString());
  enabledBox->setChecked(rule.enabled);
  const std::pair<QDoubleSpinBox*, double> values[] = {{thresholdSpin, rule.threshold},
                                                       {depthSpin, rule.depth},
                                                       {attackSpin, rule.attack},
                                                       {holdSpin, rule.hold},
                                                       {releaseSpin, rule.release}};
  for (const auto& [box, value] : values)
    if (!box->hasFocus()) box->setValue(value);
  fillInputChecklist(triggerList, rule.triggers);
  fillInputChecklist(targetList, rule.targets);
  triggerBar->setMarker(rule.threshold);
  loading = false;
}

void DuckWindow::refreshLive() {
  Ducker& engine = duck();
  int duckingNow = 0;
  for (std::size_t i = 0; i < engine.rules.size(); ++i) {
    const DuckState s = stateOf(engine.rules[i].id);
    // Counted over all rules by the same -0.5 dB limit that turns a strip's lamp orange, so the
    // status line and the lamps agree.
    if (s.gainReduction < -0.5) ++duckingNow;
  }
  // Both sizes are checked because the rules may have been reloaded since the strips were built,
  // leaving the two lists of different length until the next rebuild().
  for (std::size_t i = 0; i < strips.size() && i < engine.rules.size(); ++i) {
    const DuckRule& rule = engine.rules[i];
    const DuckState s = stateOf(rule.id);
    RuleStrip* strip = strips[i];
    setTextIfChanged(strip->nameLabel, QString::fromStdString(rule.name) +
                                           (rule.enabled ? QString() : QStringLiteral("  (disabled)")));
    setTextIfChanged(strip->summaryLabel, ruleSummary(rule));
    strip->triggerBar->setMarker(rule.threshold);
    strip->triggerBar->setValue(s.triggerLevel);
    strip->triggerBar->setHighlight(rule.threshold <= s.triggerLevel);
    strip->reductionBar->setValue(s.gainReduction);
    strip->reductionBar->setHighlight(s.ducking);
    setTextIfChanged(strip->reductionText, reductionValue(s.gainReduction));
    QColor led("#3A424C");
    // Grey means that the rule is not in use, orange that it lowers its targets noticeably, green
    // that it is ready. At -0.4 dB near the end of a release the lamp is already green.
    if (engine.active && rule.enabled) led = s.gainReduction < -0.5 ? QColor("#F07818") : QColor("#1DB51D");
    strip->led->setColor(led);
    // The strip of every rule is updated above, but the large meters in the editor belong to the
    // selected rule alone.
    if (rule.id != selectedId) continue;
    triggerBar->setMarker(rule.threshold);
    triggerBar->setValue(s.triggerLevel);
    triggerBar->setHighlight(rule.threshold <= s.triggerLevel);
    reductionBar->setValue(s.gainReduction);
    reductionBar->setHighlight(s.ducking);
    setTextIfChanged(triggerText,
                     QStringLiteral("%1 %2").arg(fmtDb(s.triggerLevel, 1),
                                                 s.triggerLevel >= rule.threshold
                                                     ? QStringLiteral("\u25B2 above")
                                                     : QString()));
    // The order of the tests matters: off hides disabled, and disabled hides idle. Past those,
    // -7.5 reads "-7.5 dB ducking" while the trigger or its hold lasts and "-7.5 dB releasing"
    // afterwards.
    QString text;
    if (!engine.active) text = QStringLiteral("Ducking is off");
    else if (!rule.enabled) text = QStringLiteral("Rule disabled");
    else if (s.gainReduction >= -0.05) text = QStringLiteral("0.0 dB idle");
    else
      text = QStringLiteral("%1 dB %2").arg(s.gainReduction, 0, 'f', 1).arg(
          s.ducking ? QStringLiteral("ducking") : QStringLiteral("releasing"));
    setTextIfChanged(reductionText, text);
  }
  const int count = static_cast<int>(engine.rules.size());
  QString line = QStringLiteral("Off");
  if (engine.active)
    line = QStringLiteral("%1 rule%2  \u00B7  %3")
               .arg(count)
               .arg(count == 1 ? QString() : QStringLiteral("s"))
               .arg(duckingNow ? QStringLiteral("%1 ducking now").arg(duckingNow) : QStringLiteral("idle"));
  // Shown even when ducking is off: 66 rules give "2 rules beyond 64 not run".
  if (count > kMaxDuckRules)
    line += QStringLiteral("  \u00B7  %1 rules beyond %2 not run").arg(count - kMaxDuckRules).arg(kMaxDuckRules);
  setTextIfChanged(status, line);
}

}  // namespace brv::automation
