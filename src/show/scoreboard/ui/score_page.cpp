// The scoreboard's Add Input page: a sport preset, layout, score-change
// animation, event title and the two teams, with a still preview showing a
// game in progress and the preset's rules. Everything edits a working copy
// that lives only inside the page; the builder turns it into one new input.
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <memory>

#include "show/scoreboard/score_rules.h"
#include "show/scoreboard/scoreboard_source.h"
#include "show/scoreboard/ui/score_team_editor.h"
#include "show/scoreboard/ui/score_ui.h"
#include "sources/generators/gen_params.h"
#include "sources/generators/ui/gen_pages.h"

namespace brv::scoreboard {

namespace {

// A copy with sample values, so the preview shows a game in progress.
ScoreParams withSamples(ScoreParams p) {
  // A score on either side means a real game, which is shown as it stands. Only a 0-0 record is
  // filled in; games, points and sets are not looked at here.
  if (p.home.score != 0 || p.away.score != 0) return p;
  const SportDef& def = sportDef(p.sport);
  if (def.tennis) {
    // Tennis fills games and points and leaves both scores at zero. The sample is 3-2 in games in
    // the second set.
    p.home.games = 3;
    p.home.points = 2;
    p.home.sets = 1;
    p.away.games = 2;
    p.away.points = 3;
    // The one finished set, 6-4, has to agree with the single set credited to the home side above.
    // Change the two together, or the sample shows a game that cannot exist.
    p.history = {SetResult{6, 4}};
    p.possession = "Home";
  } else if (def.volley) {
    // An 18-16 set in progress after a first set won 25-21, so the home side again has one set to
    // match the history.
    p.home.score = 18;
    p.away.score = 16;
    p.home.sets = 1;
    p.history = {SetResult{25, 21}};
    p.possession = "Home";
  } else {
    // Basketball gets 54-49, a believable total for that sport; the remaining sports share 2-1.
    const bool basketball = p.sport == "Basketball";
    p.home.score = basketball ? 54 : 2;
    p.away.score = basketball ? 49 : 1;
    if (def.fouls) {
      p.home.fouls = 3;
      p.away.fouls = 5;
    }
  }
  return p;
}

// Draws the board over a checkerboard, so the transparent parts of the layout can be told from its
// panels. The size is the fixed size of the page's preview label, so a change to either number has
// to be made in both places.
QPixmap previewPicture(const ScoreParams& p) {
  QPixmap picture(384, 216);
  QPainter painter(&picture);
  gen::paintChecker(painter, QRect(0, 0, 384, 216), 8, true);
  painter.drawImage(0, 0, renderScoreboard(withSamples(p), 384, 216));
  // Painting is ended before the return, because a pixmap must not be copied or moved while a
  // painter is active on it.
  painter.end();
  return picture;
}

// Tells a home name that came with a preset from one the operator typed. The match is exact, so
// "Home" or an empty name counts as the operator's own and the teams then survive a change of
// sport.
bool isDefaultHomeName(const std::string& name) {
  return name == "HOME" || name == "TEAM BLUE" || name == "PLAYER ONE";
}

}  // namespace

// The preset's flags choose which lines appear, while most of the figures in them come from the
// record. Each line brings its own break, so lines can be added or dropped without touching their
// neighbours.
QString scoreDescription(const ScoreParams& p) {
  const SportDef& def = sportDef(p.sport);
  QString text = "<b>" + q(def.label) + "</b><br>";
  // The preset's length decides whether this line appears; the length printed is the record's.
  if (def.clock && def.lengthMs > 0)
    text += QString("%1 \u00d7 %2, clock counts %3<br>")
                .arg(p.periods)
                .arg(fmtClock(p.lengthMs, true, false))
                .arg(p.countDown ? "down" : "up");
  // The 24 s here and the bonus at 5 below are fixed text, not values read from the record.
  if (def.shot) text += "24 s shot clock, possession arrow<br>";
  if (def.fouls) text += "Team fouls (bonus at 5)<br>";
  if (def.timeouts && p.timeouts != 0) text += QString("%1 timeouts per team<br>").arg(p.timeouts);
  if (def.penalties) text += p.sport == "Handball" ? "2-minute suspensions<br>" : "Penalties<br>";
  if (def.added) text += "Added time<br>";
  if (def.tennis)
    text += QString("Best of %1 sets, 0-15-30-40-AD, tie-break at 6-6<br>").arg(p.bestOf);
  if (def.volley)
    text += QString("Best of %1 sets to %2 (deciding set %3), serve indicator<br>")
                .arg(p.bestOf)
                .arg(p.setPoints)
                .arg(p.decidingSetPoints);
  if (p.sport == "Esports") text += QString("Best of %1 maps, round score<br>").arg(p.bestOf);
  return text;
}

QWidget* scoreboardInputPage(std::function<std::vector<NewInput>(QString&)>& build) {
  // The handlers and the build function share this record, so it lives until the last of them is
  // gone.
  auto work = std::make_shared<ScoreParams>(defaultScoreParams("Basketball"));
  // Starts out empty because the team editors need something to call before the preview's widgets
  // are hooked up. The function is put in further down.
  auto preview = std::make_shared<std::function<void()>>();

  auto* page = new QWidget;
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(gen::hintStrip(
      "Scoreboard for live sport: choose a sport preset, the teams and a layout. Scores, clock and "
      "period are driven from the Scoreboard Controller, shortcuts, the API or the /scoreboard web "
      "page."));
  auto* body = new QWidget;
  body->setProperty("light", true);
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(12);
  outer->addWidget(body, 1);

  auto* list = new QListWidget;
  list->setObjectName("sbSports");
  list->setFixedWidth(190);
  for (const SportDef& def : sports()) {
    auto* item = new QListWidgetItem(q(def.label), list);
    // The row shows the label, but the handler looks the preset up by this name.
    item->setData(Qt::UserRole, q(def.name));
  }
  row->addWidget(list);

  auto* column = new QVBoxLayout;
  column->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  auto* picture = new QLabel;
  picture->setObjectName("sbPreview");
  picture->setFixedSize(384, 216);
  picture->setStyleSheet("border:1px solid #888;");
  auto* description = new QLabel;
  description->setObjectName("sbDescription");
  description->setWordWrap(true);
  description->setTextFormat(Qt::RichText);
  description->setStyleSheet("color:#444;");
  description->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  top->addWidget(picture);
  top->addWidget(description, 1);
  column->addLayout(top);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  auto* layout = new QComboBox;
  layout->setObjectName("sbLayout");
  // Layouts show a label and carry the id as item data, while animations show the id itself. That
  // is why one handler below reads the current data and the other the text.
  for (const std::string& id : SCORE_LAYOUTS) layout->addItem(layoutLabel(id), q(id));
  auto* anim = new QComboBox;
  anim->setObjectName("sbAnim");
  for (const std::string& id : SCORE_ANIMS) anim->addItem(q(id));
  auto* title = new QLineEdit;
  title->setObjectName("sbTitle");
  title->setPlaceholderText("Event / competition name (optional)");
  grid->addWidget(new QLabel("Layout"), 0, 0);
  grid->addWidget(layout, 0, 1);
  grid->addWidget(new QLabel("Score change"), 0, 2);
  grid->addWidget(anim, 0, 3);
  grid->addWidget(new QLabel("Title"), 1, 0);
  grid->addWidget(title, 1, 1, 1, 3);
  column->addLayout(grid);

  // Copies the shared pointer, not the function, so it finds the preview assigned later. Until
  // then a call does nothing.
  const auto runPreview = [preview] {
    if (*preview) (*preview)();
  };
  auto teams = new QHBoxLayout;
  teams->setSpacing(10);
  // Shared so that the sport handler can refresh both editors after this function has returned.
  auto editors = std::make_shared<std::pair<TeamEditor, TeamEditor>>();
  editors->first = teamEditor(
      "Home", [work] { return work->home; },
      [work, runPreview](const std::function<void(Team&)>& change) {
        change(work->home);
        runPreview();
      });
  editors->second = teamEditor(
      "Away", [work] { return work->away; },
      [work, runPreview](const std::function<void(Team&)>& change) {
        change(work->away);
        runPreview();
      });
  editors->first.box->setObjectName("sbHomeTeam");
  editors->second.box->setObjectName("sbAwayTeam");
  teams->addWidget(editors->first.box);
  teams->addWidget(editors->second.box);
  column->addLayout(teams);
  column->addStretch();
  row->addLayout(column, 1);

  *preview = [work, picture, description] {
    picture->setPixmap(previewPicture(*work));
    description->setText(scoreDescription(*work));
  };

  QObject::connect(
      list, &QListWidget::currentRowChanged, page, [work, list, editors, runPreview](int r) {
        // The row is -1 when the list has no current item.
        if (r < 0) return;
        const std::string id = list->item(r)->data(Qt::UserRole).toString().toStdString();
        // Copied before the record is replaced, since the names typed so far exist nowhere else.
        // Layout, animation and title are carried over in any case.
        const Team home = work->home, away = work->away;
        ScoreParams fresh = defaultScoreParams(id);
        fresh.layout = work->layout;
        fresh.anim = work->anim;
        fresh.title = work->title;
        // The home name decides for both sides. With "LIONS" at home both teams are kept; with
        // "TEAM BLUE" both are replaced by the new preset's teams.
        if (!isDefaultHomeName(home.name)) {
          // The operator named the sides: keep them, with a fresh game.
          fresh.home = home;
          fresh.away = away;
          resetGame(fresh);
          // The new input starts at clock revision zero, whatever the reset left there.
          fresh.clockRev = 0;
        }
        *work = fresh;
        // The editors read the record through their getters, so they are refreshed only after it
        // has been replaced.
        editors->first.refresh();
        editors->second.refresh();
        runPreview();
      });
  // Connected after the items were added, so filling the box did not count as a choice.
  QObject::connect(layout, qOverload<int>(&QComboBox::currentIndexChanged), page,
                   [work, layout, runPreview](int) {
                     work->layout = layout->currentData().toString().toStdString();
                     runPreview();
                   });
  // No redraw here: the preview is a still and does not play the animation.
  QObject::connect(anim, &QComboBox::currentTextChanged, page,
                   [work](const QString& text) { work->anim = text.toStdString(); });
  QObject::connect(title, &QLineEdit::textChanged, page, [work, runPreview](const QString& text) {
    work->title = text.toStdString();
    runPreview();
  });
  // Has to come after the connections: the row change runs the sport handler, which loads the
  // third preset of the list and draws the first preview.
  list->setCurrentRow(2);

  // Captures the record and no widget, so it does not depend on the page still existing. The
  // sample scores cannot get in, because they are set on a copy made for the preview.
  build = [work](QString&) -> std::vector<NewInput> {
    NewInput input;
    input.type = "Scoreboard";
    input.source.params = json(*work);
    // The input is named after the sport; the event title stays inside the parameters.
    input.title = "Scoreboard - " + sportDef(work->sport).label;
    return {input};
  };
  return page;
}

}  // namespace brv::scoreboard
