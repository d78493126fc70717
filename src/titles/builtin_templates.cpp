/*
 * Assembles the fixed list of built-in templates, pairing default fields with a painter from the
 * factories. builtins() appends through addTemplate in list order, and small helpers cover
 * families that differ only in theme, layout, effect or colour. Painters find their texts by field
 * name, so a name given to textField has to match the one the painter asks for. Some ids are built
 * from slug or a loop index, which ties them to a name or a position.
 */
#include "titles/builtin_templates.h"

#include <cctype>

#include "titles/builtin_painters.h"

namespace brv::titles {
namespace {

using List = std::vector<TplPtr>;

TitleField textField(const std::string& name, const std::string& value) {
  TitleField field;
  field.name = name;
  field.type = "Text";
  field.value = value;
  field.visible = true;
  return field;
}

// Returns a reference so that the caller can set further members, such as ticker or stinger. It
// stays valid while the list grows, because the list holds shared pointers and the Tpl itself does
// not move. Ids are not checked for duplicates.
Tpl& addTemplate(List& list, const std::string& id, const std::string& name, const std::string& category,
                 std::vector<TitleField> fields, Painter paint) {
  auto tpl = std::make_shared<Tpl>();
  tpl->id = id;
  tpl->name = name;
  tpl->category = category;
  tpl->fields = std::move(fields);
  tpl->paint = std::move(paint);
  list.push_back(tpl);
  return *tpl;
}

// The two field names appear both as fields of the template and as the keys its painter reads, and
// have to stay equal.
void addLowerThird(List& list, const std::string& id, const std::string& name, const std::string& theme,
                   Lt style) {
  addTemplate(list, id, name, "GT Title",
              {textField("Headline.Text", "HEADLINE"), textField("Description.Text", "DESCRIPTION")},
              lowerThird(theme, style, "Headline.Text", "Description.Text"));
}

// The id follows from the name, so renaming a template changes its id: "Text Top Left Glow" gives
// text-text-top-left-glow.
void addTextTemplate(List& list, const std::string& name, HA ha, bool middle, const std::string& effect) {
  addTemplate(list, "text-" + slug(name), name, "GT Text", {textField("Message.Text", "Message")},
              textTpl(ha, middle, effect));
}

// Only the style "right" has a layout of its own in timerTpl; "centre" and "middle" draw the same
// large centred text.
void addTimerTemplate(List& list, const std::string& name, const std::string& colour,
                      const std::string& style) {
  addTemplate(list, "timer-" + slug(name), name, "GT Timer", {textField("Time.Text", "{0:hh:mm:ss tt}")},
              timerTpl(colour, style));
}

}  // namespace

// The flag is set once a "-" is written and cleared by the next kept character, so "Timer The
// Middle-B" gives timer-the-middle-b. Runs at either end are not trimmed, so a name ending in an
// apostrophe ends in "-", and an empty name stays empty.
std::string slug(const std::string& name) {
  std::string out;
  bool separator = false;
  for (const char ch : name) {
    // std::isalnum and std::tolower need a value in the unsigned char range; passing a negative
    // char, as UTF-8 bytes can be, is undefined behaviour.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '_') {
      out += static_cast<char>(std::tolower(c));
      separator = false;
    } else {
      if (!separator) out += '-';
      separator = true;
    }
  }
  return out;
}

std::vector<TplPtr> builtins() {
  List list;
  struct Family {
    const char* idPrefix;
    const char* namePrefix;
    std::vector<const char*> themes;
    Lt style;
  };
  // Each theme of a family makes one template, in this order: "classic-" with "Blue" gives the id
  // classic-Blue, its case kept. A theme name that themeColours does not know would silently draw
  // in blue.
  const std::vector<Family> families = {
      {"classic-", "Title 0- The Classic ", {"Blue", "Green"}, Lt::Classic},
      {"element-", "Title 1- Element ", {"Blue", "Green", "Red"}, Lt::Element},
      {"action-", "Title 2- Action ", {"Blue", "Green", "Red"}, Lt::Action},
      {"groovy-", "Title 3- Feelin Groovy ", {"Blue", "Green", "Red"}, Lt::Groovy},
      {"horizontal-", "Title 7- Horizontal ", {"Blue", "Green", "Red"}, Lt::Horizontal},
      {"wipeout-", "Title 13- Wipe Out ", {"Blue", "Green", "Red"}, Lt::WipeOut},
      {"sliders-", "Title 51- Sliders ", {"Blue", "Green", "Grey", "Orange"}, Lt::Sliders},
      {"quack-", "Title 52- Quack ", {"Green", "Orange", "WM"}, Lt::Quack},
      {"omb-", "Title 53- OMB ", {"Blue", "Green", "Purple", "Yellow"}, Lt::Omb},
  };
  for (const Family& family : families)
    for (const char* theme : family.themes)
      addLowerThird(list, family.idPrefix + std::string(theme), family.namePrefix + std::string(theme), theme,
                    family.style);

  const std::string news = "Breaking news ticker text scrolls here \u2022 Brivane live production \u2022";
  const std::vector<std::pair<const char*, const char*>> tickers = {
      {"Blue", "Ticker 1- Basic Blue"},   {"Red", "Ticker 1- Basic Red"},   {"Blue", "Ticker 4- Pizazz Blue"},
      {"Red", "Ticker 4- Pizazz Red"},    {"Grey", "Ticker 5- Wafer Grey"},
  };
  // The id is the row's position, ticker-0 to ticker-4, so inserting or reordering rows would move
  // ids to other tickers. A row added at the end leaves them alone.
  for (std::size_t i = 0; i < tickers.size(); ++i)
    addTemplate(list, "ticker-" + std::to_string(i), tickers[i].second, "GT Ticker",
                {textField("Label.Text", "NEWS"), textField("Ticker.Text", news)},
                ticker(tickers[i].first, false))
        .ticker = true;
  const std::string scrolling = "Scrolling text ticker \u2022 add your text here \u2022";
  addTemplate(list, "ticker-scrollin", "Ticker 10- Scrollin'", "GT Ticker",
              {textField("Label.Text", "LIVE"), textField("Ticker.Text", scrolling)}, ticker("Black", false))
      .ticker = true;
  addTemplate(list, "ticker-scrollin-title", "Ticker 10- Scrollin' with Title", "GT Ticker",
              {textField("Title.Text", "HEADLINES"), textField("Label.Text", "LIVE"),
               textField("Ticker.Text", scrolling)},
              ticker("Blue", true))
      .ticker = true;

  addTemplate(list, "score-vba", "Scoreboard 1- VBA", "GT ScoreBoard",
              {textField("TeamA.Text", "HOME"), textField("ScoreA.Text", "0"), textField("TeamB.Text", "AWAY"),
               textField("ScoreB.Text", "0"), textField("Period.Text", "1ST"), textField("Clock.Text", "12:00")},
              scoreBar());
  std::vector<TitleField> players = {textField("Title.Text", "STARTING LINEUP")};
  for (int n = 1; n <= 5; ++n)
    players.push_back(textField("Player" + std::to_string(n) + ".Text", "Player " + std::to_string(n)));
  addTemplate(list, "score-lineup", "Scoreboard 2- Lineup", "GT ScoreBoard", std::move(players), lineup());

  // "none" matches no effect in textTpl and so gives plain text.
  addTextTemplate(list, "Text Middle Centre", Centre, true, "none");
  addTextTemplate(list, "Text Middle Centre Outline", Centre, true, "outline");
  addTextTemplate(list, "Text Middle Centre Shadow", Centre, true, "shadow");
  addTextTemplate(list, "Text Top Left Glow", Left, false, "glow");
  addTextTemplate(list, "Text Top Left Left Shadow", Left, false, "shadow");

  addTimerTemplate(list, "Timer Centre", "#E53935", "centre");
  addTimerTemplate(list, "Timer Right Red", "#C62828", "right");
  addTimerTemplate(list, "Timer Skewed Blue", "#1F4FA8", "right");
  addTimerTemplate(list, "Timer The Middle", "#4FC3F7", "middle");
  addTimerTemplate(list, "Timer The Middle-B", "#111111", "middle");
  addTimerTemplate(list, "Timer The Middle-R", "#E53935", "middle");

  addTemplate(list, "social-kesmo", "Social 1- Kesmo", "GT Social",
              {textField("Name.Text", "Name"), textField("Handle.Text", "@handle"),
               textField("Message.Text", "Social media message text goes here.")},
              socialCard());

  // Reuses the Classic lower third unchanged; verticalColumn only alters the width it scales by
  // and the place where it starts.
  for (const char* theme : {"Blue", "Green"})
    addTemplate(list, "vert-classic-" + std::string(theme), "Vert 0- The Classic " + std::string(theme),
                "GT Vertical",
                {textField("Headline.Text", "HEADLINE"), textField("Description.Text", "DESCRIPTION")},
                verticalColumn(lowerThird(theme, Lt::Classic, "Headline.Text", "Description.Text")));

  for (const char* theme : {"Blue", "Green", "Grey", "Purple"}) {
    Tpl& t = addTemplate(list, "stinger-liney-" + std::string(theme), "Stinger 1- Liney " + std::string(theme),
                         "GT Stingers", {textField("Logo.Text", "")}, stingerBands(theme));
    t.stinger = true;
    t.inMs = 1200;
  }

  // These field names lack the ".Text" ending used above, so the painter is given them in exactly
  // this form.
  addTemplate(list, "legacy-newshd", "NewsHD", "Legacy",
              {textField("Headline", "HEADLINE"), textField("Description", "Description")},
              lowerThird("Red", Lt::Classic, "Headline", "Description"));
  addTemplate(list, "legacy-multiview", "MultiViewHD", "MultiView",
              {textField("Title", "MultiView"), textField("Description 1", "Input 1"),
               textField("Description 2", "Input 2")},
              multiviewFrame());
  return list;
}

}  // namespace brv::titles
