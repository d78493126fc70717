// Quick Setup's templates, the Placeholder input with its page, and the
// Replace Source dialog answering a colour.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "address_shelf.h"
#include "app/registries/gallery_catalog.h"
#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "state/address_secret.h"
#include "ui/kit/modal.h"
#include "ui/kit/window.h"
#include "workspace/layouts/layout_catalog.h"
#include "workspace/templates/placeholder.h"
#include "workspace/templates/production_templates.h"
#include "workspace/templates/templates_module.h"
#include "workspace/templates/ui/placeholder_page.h"
#include "workspace/templates/ui/quick_setup_window.h"
#include "workspace/templates/ui/replace_source_dialog.h"
#include "workspace/templates/ui/templates_ui_module.h"
#include "workspace_fixture.h"

using namespace brv;
using namespace brv::workspace;

namespace {

struct TemplatesTest : ::testing::Test {
  test::WorkspaceFixture f{{{"workspace_templates", &templates::init, &templates::shutdown},
                            {"workspace_templates_ui", &templates::initUi, &templates::shutdownUi}}};
  void SetUp() override {
    GalleryCatalog::titles() = [] {
      return std::vector<GalleryCatalog::TitleInfo>{{"plain.gtzip", "Plain", "Basic", nullptr},
                                             {"lt.gtzip", "Strap", "Lower Thirds", nullptr}};
    };
  }
  void TearDown() override {
    GalleryCatalog::titles() = nullptr;
    setModalAnswerer({});
  }
  std::vector<std::string> titles() {
    std::vector<std::string> t;
    for (const InputState& in : Store::get().production.inputs) t.push_back(in.title);
    return t;
  }
  const InputState& titled(const std::string& title) {
    for (const InputState& in : Store::get().production.inputs)
      if (in.title == title) return in;
    throw std::runtime_error("no input " + title);
  }
};

}  // namespace

TEST_F(TemplatesTest, EveryTemplateBuildsItsRolesCompositionsAndGraphics) {
  struct Expected {
    const char* value;
    std::vector<std::string> titles;
  };
  const std::vector<Expected> cases{
      {"podcast", {"Host 1", "Host 2", "Wide", "Two Shot", "Two Shot Split", "Lower Third"}},
      {"Podcast \xE2\x80\x94 Host",
       {"Host", "Guest 1", "Guest 2", "Wide", "Three Way", "Host + Guests", "Lower Third"}},
      {"INTERVIEW",
       {"Interviewer", "Guest", "Wide", "Interview Two Shot", "Guest + Interviewer PiP",
        "Lower Third"}},
      {"web", {"Slides", "Presenter", "Presentation", "Slides + PiP", "Lower Third"}},
      {"Gaming", {"Game", "Webcam", "Game + Cam", "Game + Cam Split"}},  // no Clock type here
      {"panel",
       {"Moderator", "Panellist 1", "Panellist 2", "Panellist 3", "Wide", "Panel Grid",
        "Moderator + Panel", "Lower Third"}},
      {"Sports", {"Main Camera", "Close-up", "Reverse", "Main + Close-up"}},
      {"worship", {"Wide", "Pulpit", "Stage", "Pulpit + Stage", "Lower Third"}},
      {"news",
       {"Anchor", "Field Reporter", "Wide", "Live Hit", "Field + Anchor PiP", "Lower Third"}},
  };
  ASSERT_EQ(productionTemplates().size(), cases.size());
  for (const Expected& c : cases) {
    Store::get().production = ProductionState();
    f.run("QuickSetup", {{"Value", c.value}});
    EXPECT_EQ(titles(), c.titles) << c.value;
    const ProductionState& p = Store::get().production;
    EXPECT_EQ(p.preview, p.inputs[0].key) << c.value;
    // Every composition shows the roles its boxes name.
    const ProductionTemplate& t = *findTemplate(c.value);
    for (const TemplateLayout& composition : t.layouts) {
      const InputState& in = titled(composition.name);
      for (std::size_t j = 0; j < composition.boxes.size(); ++j)
        EXPECT_EQ(in.layers[j].input, titled(t.roles[composition.boxes[j]]).key)
            << composition.name;
    }
  }
  EXPECT_EQ(titled("Lower Third").source.path, "lt.gtzip");
  const InputState& field = titled("Field Reporter");
  EXPECT_EQ(field.type, "Placeholder");
  EXPECT_EQ((*field.source.params)["colour"], "#7A2E2E");
  EXPECT_EQ((*field.source.params)["role"], "Field Reporter");
}

TEST_F(TemplatesTest, UnknownTemplatesAndMappedSources) {
  EXPECT_EQ(f.failure("QuickSetup", {{"Value", ""}}), "Unknown template: ");
  EXPECT_EQ(f.failure("QuickSetup", {{"Value", "Quiz"}}), "Unknown template: Quiz");
  EXPECT_EQ(f.failure("QuickSetup", {{"Value", "Sports Extra"}}), "Unknown template: Sports Extra");
  EXPECT_TRUE(Store::get().production.inputs.empty());
  test::wsInput("x", "X");
  test::wsInput("y", "Y");
  buildTemplate(*f.engine, *findTemplate("Worship"), {"x", "", "y", "ignored"}, false, false);
  EXPECT_EQ(titles(), (std::vector<std::string>{"X", "Y", "Pulpit"}));
  EXPECT_EQ(Store::get().production.preview, "x");
}

TEST_F(TemplatesTest, PlaceholderSlateFollowsRoleAndColour) {
  InputState in;
  in.key = "p";
  in.title = "Guest";
  in.type = "Placeholder";
  PlaceholderSource source(in);
  EXPECT_EQ(source.role(), "Guest");
  EXPECT_EQ(source.colour(), "#1F4E79");
  source.start();
  EXPECT_EQ(source.renders(), 1);
  source.apply(in);
  EXPECT_EQ(source.renders(), 1);  // nothing changed
  in.title = "Guest 2";
  source.apply(in);
  EXPECT_EQ(source.renders(), 2);
  in.source.params = nlohmann::json{{"role", "Host"}, {"colour", "red"}};
  source.apply(in);
  EXPECT_EQ(source.renders(), 3);
  in.title = "Renamed";
  in.source.params = nlohmann::json{{"role", 5}};
  source.apply(in);  // the wrong type keeps the slate
  EXPECT_EQ(source.role(), "Host");
  EXPECT_EQ(source.renders(), 3);
  EXPECT_THROW(PlaceholderSource bad(in), std::exception);

  const QImage red = drawPlaceholderSlate("Host", "red", 384, 216);
  const QImage fallback = drawPlaceholderSlate("Host", "no colour", 384, 216);
  EXPECT_EQ(red.size(), QSize(384, 216));
  EXPECT_GT(qRed(red.pixel(2, 2)), qBlue(red.pixel(2, 2)));
  EXPECT_GT(qBlue(fallback.pixel(2, 2)), qRed(fallback.pixel(2, 2)));
}

TEST_F(TemplatesTest, PageMakesANamedPlaceholder) {
  InputPage page = placeholderPage();
  InputPageRegistry::NewInputs collect;
  std::unique_ptr<QWidget> widget(page.build(collect));
  auto* colour = widget->findChild<QComboBox*>();
  colour->setCurrentIndex(2);
  QString error;
  std::vector<NewInput> made = collect(error);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].title, "Camera 1");
  EXPECT_EQ(*made[0].source.params, (nlohmann::json{{"colour", "#2E6B3F"}, {"role", "Camera 1"}}));
  widget->findChild<QLineEdit*>()->setText("   ");
  EXPECT_TRUE(collect(error).empty());
  EXPECT_EQ(error, "Please enter a name.");
}

TEST_F(TemplatesTest, ReplaceSourceKeepsKeyNumberAndLayers) {
  f.run("QuickSetup", {{"Value", "news"}});
  const InputState anchor = titled("Anchor");
  const auto& entries = InputMenuRegistry::list();
  const auto entry = std::find_if(entries.begin(), entries.end(), [](const InputMenuEntry& e) {
    return e.label == "Replace Source…";
  });
  ASSERT_NE(entry, entries.end());
  EXPECT_TRUE(entry->visible(anchor));
  EXPECT_FALSE(entry->visible(titled("Live Hit")));
  Window* dialog = openReplaceDialog(Engine::get().inputList(), anchor.key);
  ASSERT_NE(dialog, nullptr);
  dialog->findChildren<QComboBox*>().front()->setCurrentIndex(4);  // Colour
  setModalAnswerer([](QWidget& modal) {
    if (auto* colours = qobject_cast<QColorDialog*>(&modal)) {
      colours->setCurrentColor(QColor("#12ab34"));
      colours->accept();
    }
  });
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == "OK") b->click();
  const InputState& now = titled("Anchor");
  EXPECT_EQ(now.key, anchor.key);
  EXPECT_EQ(now.number, anchor.number);
  EXPECT_EQ(now.type, "Colour");
  EXPECT_EQ(now.source.colour, "#12AB34");
  EXPECT_FALSE(now.source.params);
  EXPECT_EQ(titled("Live Hit").layers[0].input, anchor.key);
}

// A web page given in place of a placeholder under a name of its own: a
// login in its address is shown masked in the title, and the production
// keeps the whole address nowhere but on the shelf.
TEST_F(TemplatesTest, ReplaceSourceWithAPageMasksItsLogin) {
  test::MemoryAddressShelf shelf;
  f.run("QuickSetup", {{"Value", "news"}});
  const std::string key = titled("Anchor").key;
  Window* dialog = openReplaceDialog(Engine::get().inputList(), key);
  ASSERT_NE(dialog, nullptr);
  dialog->findChildren<QComboBox*>().front()->setCurrentIndex(3);  // Web Page
  for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
    if (edit->isEnabled()) edit->setText("https://user:pw-secret@example.com/page");
  for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
    if (box->text() == "Keep the input name") box->setChecked(false);
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == "OK") b->click();
  const InputState* now = Store::get().input(key);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->type, "Browser");
  EXPECT_EQ(now->title, "https://***@example.com/page");
  EXPECT_EQ(nlohmann::json(*now).dump().find("pw-secret"), std::string::npos);
  EXPECT_EQ(connectAddress(now->source), "https://user:pw-secret@example.com/page");
}

TEST(TemplateThumbnails, BoxesTakeTheirRolesColours) {
  const QImage worship = templateThumbnail(*findTemplate("Worship"));
  const Box big = findLayout(layoutCatalog({}), "1 + 2")->boxes[0];
  EXPECT_EQ(QColor(worship.pixel(int((big.x + big.w / 2) * 160), int((big.y + big.h / 2) * 90))),
            QColor("#7A2E2E"));
}
