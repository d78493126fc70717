/*
 * Holds the built-in production templates and turns one into inputs. QuickSetup finds a template
 * by the start of its name and passes it to buildTemplate. That first settles one input key per
 * role, then builds the multi-box compositions from those keys, then adds the graphics, and
 * finally previews the first role. Roles are referred to by index throughout, so the order of a
 * template's roles is part of its meaning.
 */
#include "workspace/templates/production_templates.h"

#include <QString>

#include "app/registries/gallery_catalog.h"
#include "engine/engine.h"
#include "state/api_error.h"
#include "state/input_state.h"
#include "workspace/layouts/layout_catalog.h"
#include "workspace/layouts/morph.h"
#include "workspace/templates/placeholder.h"

namespace brv::workspace {
namespace {

// Goes through QString so that letters outside ASCII are lowered too and UTF-8 text stays whole.
std::string lower(const std::string& text) {
  return QString::fromStdString(text).toLower().toStdString();
}

// The lower third's title template: the first whose name or category speaks
// of a lower third or a name, else the first with an identifier.
std::string lowerThirdTemplate() {
  // The provider is a callable that may be unset; the empty result then makes buildTemplate leave
  // out the lower third.
  const auto& titles = GalleryCatalog::titles();
  if (!titles) return {};
  std::string fallback;
  for (const GalleryCatalog::TitleInfo& info : titles()) {
    // Only the first identifier is kept as the fallback; the search goes on for a better match.
    if (fallback.empty() && !info.id.empty()) fallback = info.id;
    const std::string text = lower(info.name + " " + info.category);
    if (text.find("lower") != std::string::npos || text.find("name") != std::string::npos)
      return info.id;
  }
  return fallback;
}

}  // namespace

// Built once on first use and never changed, so the pointers findTemplate returns stay valid. In
// each layout entry the numbers are indexes into the roles listed just above, in box order. The
// closing flags ask for a lower third, a countdown and a scoreboard, in that order.
const std::vector<ProductionTemplate>& productionTemplates() {
  static const std::vector<ProductionTemplate> list = [] {
    std::vector<ProductionTemplate> t;
    t.push_back(
        {"Podcast \xE2\x80\x94 2 Hosts",
         "Two host cameras and a wide shot, a two-shot split screen and a lower third. Pair it "
         "with Auto Director for hands-free switching.",
         {"Host 1", "Host 2", "Wide"},
         {{"Two Shot", "Side by Side", {0, 1}}, {"Two Shot Split", "Split 2", {0, 1}}},
         true});
    t.push_back({"Podcast \xE2\x80\x94 Host + 2 Guests",
                 "Host, two guests and a wide shot with a three-way split and a feature layout.",
                 {"Host", "Guest 1", "Guest 2", "Wide"},
                 {{"Three Way", "Split 3", {0, 1, 2}}, {"Host + Guests", "1 + 2", {0, 1, 2}}},
                 true});
    // {1, 0} puts the Guest in the first box and the Interviewer in the second, the reverse of the
    // role order.
    t.push_back(
        {"Interview",
         "Interviewer and guest (local or remote), a wide shot and the classic offset two-shot.",
         {"Interviewer", "Guest", "Wide"},
         {{"Interview Two Shot", "Interview", {0, 1}},
          {"Guest + Interviewer PiP", "PiP Bottom Right", {1, 0}}},
         true});
    t.push_back(
        {"Webinar / Presentation",
         "Slides or screen share with the presenter camera beside it or as picture-in-picture.",
         {"Slides", "Presenter"},
         {{"Presentation", "Presentation", {0, 1}}, {"Slides + PiP", "PiP Bottom Right", {0, 1}}},
         true});
    t.push_back(
        {"Gaming Stream",
         "Game capture with the webcam as picture-in-picture, a split for reactions and a "
         "countdown for the starting screen.",
         {"Game", "Webcam"},
         {{"Game + Cam", "PiP Bottom Right", {0, 1}}, {"Game + Cam Split", "1 + 2", {0, 1}}},
         false,
         true});
    t.push_back(
        {"Panel Discussion",
         "Moderator, three panellists and a wide shot with a 2x2 grid and a feature layout.",
         {"Moderator", "Panellist 1", "Panellist 2", "Panellist 3", "Wide"},
         {{"Panel Grid", "Grid 2x2", {0, 1, 2, 3}},
          {"Moderator + Panel", "1 + 3 Bottom", {0, 1, 2, 3}}},
         true});
    t.push_back({"Sports",
                 "Three cameras with a picture-in-picture for a close-up and a scoreboard when the "
                 "Scoreboard input type is available.",
                 {"Main Camera", "Close-up", "Reverse"},
                 {{"Main + Close-up", "PiP Top Right", {0, 1}}},
                 false,
                 false,
                 true});
    // {1, 0, 2} gives the first box to Pulpit, then Wide, then Stage. Reordering the roles would
    // silently change this picture.
    t.push_back(
        {"Worship",
         "Wide, pulpit and stage cameras with a lyrics / scripture title and a feature layout.",
         {"Wide", "Pulpit", "Stage"},
         {{"Pulpit + Stage", "1 + 2", {1, 0, 2}}},
         true});
    t.push_back(
        {"News",
         "Anchor desk, field reporter and wide shot with the two-box live hit.",
         {"Anchor", "Field Reporter", "Wide"},
         {{"Live Hit", "Side by Side", {0, 1}}, {"Field + Anchor PiP", "PiP Bottom Left", {1, 0}}},
         true});
    return t;
  }();
  return list;
}

// Matches without regard to case, and only at the start of a name. "podcast" gives the two-host
// template because it comes first in the list; "panel" gives Panel Discussion. Empty text is
// refused, since it would be a prefix of every name.
const ProductionTemplate* findTemplate(const std::string& text) {
  const std::string wanted = lower(text);
  if (wanted.empty()) return nullptr;
  for (const ProductionTemplate& t : productionTemplates())
    if (lower(t.name).rfind(wanted, 0) == 0) return &t;
  return nullptr;
}

// Entry i of `sources` names an existing input for role i; an empty or absent entry gets a
// placeholder. With sources {"", "k2"} and three roles, roles 0 and 2 become placeholders. A role
// or composition input that cannot be added ends the build with an ApiError, and inputs added
// before it stay.
void buildTemplate(Engine& engine, const ProductionTemplate& production,
                   const std::vector<std::string>& sources, bool createLayouts, bool addGraphics) {
  // Each role adds exactly one key, so keys[i] is the input of role i; the box indexes below
  // depend on it.
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < production.roles.size(); ++i) {
    if (i < sources.size() && !sources[i].empty()) {
      keys.push_back(sources[i]);
      continue;
    }
    InputSource source;
    // The modulo keeps the index inside the eight colours: a ninth role would take the first one
    // again.
    source.params =
        nlohmann::json{{"role", production.roles[i]}, {"colour", PLACEHOLDER_COLOURS[i % 8]}};
    InputState* added = engine.inputList().add("Placeholder", source, production.roles[i]);
    if (!added) throw ApiError("Unable to add the input " + production.roles[i]);
    keys.push_back(added->key);
  }
  if (createLayouts) {
    const LayoutOptions options = savedOptions();
    // The catalogue must live through the loop, because findLayout returns a pointer into it.
    const std::vector<LayoutDef> catalogue = layoutCatalog(options);
    for (const TemplateLayout& composition : production.layouts) {
      const LayoutDef* layout = findLayout(catalogue, composition.layout);
      // A layout name the catalogue lacks skips just this composition, before any input is added
      // for it.
      if (!layout) continue;
      std::vector<std::string> boxInputs;
      // An index outside the roles is dropped and the following inputs move up a box: {0, 9, 1}
      // with two roles gives the inputs of roles 0 and 1.
      for (const int role : composition.boxes)
        if (role >= 0 && role < static_cast<int>(keys.size())) boxInputs.push_back(keys[role]);
      InputSource source;
      source.colour = "#14191E";
      source.colourMode = "Colour";
      InputState* added = engine.inputList().add("Colour", source, composition.name);
      if (!added) throw ApiError("Unable to add the input " + composition.name);
      // Placed with duration 0, as the composition has just been created and has nothing to morph
      // from.
      applyLayout(engine, added->key, *layout, boxInputs, options, 0);
    }
  }
  if (addGraphics) {
    if (production.lowerThird) {
      if (const std::string id = lowerThirdTemplate(); !id.empty()) {
        InputSource source;
        source.path = id;
        // Graphics are extras: unlike the inputs above, a result of null is not treated as an
        // error.
        engine.inputList().add("Title", source, "Lower Third");
      }
    }
    // Clock and Scoreboard are added only when the engine has such a source type, so a template
    // also works without them.
    if (production.countdown && engine.sourceTypes().find("Clock"))
      engine.inputList().add("Clock", InputSource(), "Starting Soon");
    if (production.scoreboard && engine.sourceTypes().find("Scoreboard"))
      engine.inputList().add("Scoreboard", InputSource(), "Scoreboard");
  }
  // The first role's input goes to the main mix's preview, not to its output; a template without
  // roles leaves the preview alone.
  if (!keys.empty()) engine.switcher().previewInput(keys.front(), kMainMix);
}

FunctionDef quickSetupFunction() {
  FunctionDef d;
  d.name = "QuickSetup";
  d.help =
      "Build a production template. Value = template name (e.g. \"Podcast \xE2\x80\x94 2 Hosts\", "
      "Interview, Webinar / Presentation, Gaming Stream, Panel Discussion, Sports, Worship, News).";
  d.parameters = {"Value"};
  d.owner = "workspace_templates";
  // No sources are passed, so each role becomes a placeholder, and layouts and graphics are both
  // built. An empty value finds no template and gives the same error as an unknown name.
  d.handler = [](Engine& engine, const CallArgs& args) {
    const ProductionTemplate* found = findTemplate(args.value);
    if (!found) throw ApiError("Unknown template: " + args.value);
    buildTemplate(engine, *found, {}, true, true);
  };
  return d;
}

}  // namespace brv::workspace
