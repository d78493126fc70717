// Title states and Title inputs with the titles module started: new inputs,
// switching, syncing and reloading templates, what fields show, the test
// functions and the pictures a remote caller may name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "app/bundle/zip_archive.h"
#include "app/host_lookup.h"
#include "app/paths.h"
#include "app/remote_address.h"
#include "app/remote_import.h"
#include "app/safe_path.h"
#include "engine/catalog_slots.h"
#include "engine/function_fixture.h"
#include "engine/module.h"
#include "path_flipper.h"
#include "picture_files.h"
#include "state/test_hooks.h"
#include "test_support.h"
#include "titles/builtin_templates.h"
#include "titles/image_cache.h"
#include "titles/title_data.h"
#include "titles/title_pictures.h"
#include "titles/title_state_ops.h"
#include "titles/title_templates.h"
#include "titles/titles_module.h"

namespace brv::titles {
namespace {

TitleField textOf(const std::string& name, const std::string& type, const std::string& value) {
  TitleField f;
  f.name = name;
  f.type = type;
  f.value = value;
  return f;
}

QByteArray png(const QColor& colour) { return test::pngBytes(colour); }

QByteArray textDocument(const std::vector<std::pair<std::string, std::string>>& layers) {
  json list = json::array();
  for (const auto& [name, text] : layers)
    list.push_back({{"type", "text"}, {"name", name}, {"text", text}, {"x", 100}, {"y", 100}, {"animation", "None"}});
  list.push_back({{"type", "rect"}, {"name", "Box"}, {"x", 760}, {"y", 340}, {"w", 400}, {"h", 400},
                  {"fill", "#FF0000"}, {"animation", "None"}});
  return QByteArray::fromStdString(
      json{{"format", "Brivane-title"}, {"width", 1920}, {"height", 1080}, {"layers", list}}.dump());
}

TEST(TitleStates, SwitchingKeepsSameNameAndTypeSyncingSameName) {
  TitleState state = titleStateForTemplate("");
  EXPECT_EQ(state.templateId, "classic-Blue");
  EXPECT_DOUBLE_EQ(state.tickerSpeed, 5);
  EXPECT_DOUBLE_EQ(state.countdown.duration, 300000);
  state.fields = {textOf("Headline.Text", "Image", "pic.png"), textOf("Description.Text", "Text", "Mine"),
                  textOf("Extra", "Text", "x")};
  TitleState synced = state;
  switchTitleTemplate(state, "element-Red");
  EXPECT_EQ(state.templateId, "element-Red");
  ASSERT_EQ(state.fields.size(), 2u);
  EXPECT_EQ(state.fields[0].value, "HEADLINE");  // another type: the template's default
  EXPECT_EQ(state.fields[1].value, "Mine");
  switchTitleTemplate(state, "no-such-template");
  EXPECT_EQ(state.templateId, "element-Red");

  test::resetProduction();
  InputState& in = test::addInput("t", "T", "Title");
  synced.templateId = "classic-Blue";
  in.gt = synced;
  syncTitleInputsWithTemplate("classic-Blue");
  const auto& fields = Store::get().input("t")->gt->fields;
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].value, "pic.png");  // syncing compares names only
  EXPECT_EQ(fields[0].type, "Image");
  EXPECT_TRUE(Store::get().production.unsaved);
}

TEST(TitleStates, WhatAFieldShows) {
  TitleState state = titleStateForTemplate("classic-Blue");
  state.fields[1].value = "Now {0:yyyy}";
  state.countdown.running = true;
  state.countdown.startedAt = 0;
  const TitleField& first = state.fields[0];
  const TitleField copy = state.fields[0];
  EXPECT_EQ(titleFieldDisplay(state, first, 60000), "04:00");  // the countdown
  EXPECT_EQ(titleFieldDisplay(state, copy, 60000), "HEADLINE");  // not the element itself
  EXPECT_EQ(titleFieldDisplay(state, state.fields[1], 0),
            "Now " + std::to_string(QDate::currentDate().year()));
  state.fields[0].visible = false;
  EXPECT_EQ(titleFieldDisplay(state, state.fields[0], 60000), "");

  // A data binding: no result keeps the value, an empty text empties it.
  state.countdown.running = false;
  state.fields[0].visible = true;
  state.fields[0].dataSource = DataSourceBinding{};
  state.fields[0].dataSource->id = "sheet";
  const TitleDataResolver saved = titleDataResolver;
  titleDataResolver = [](const DataSourceBinding&) { return std::optional<std::string>(); };
  EXPECT_EQ(titleFieldDisplay(state, state.fields[0], 0), "HEADLINE");
  titleDataResolver = [](const DataSourceBinding&) { return std::optional<std::string>(""); };
  EXPECT_EQ(titleFieldDisplay(state, state.fields[0], 0), "");
  titleDataResolver = saved;

  EXPECT_EQ(renderTitleImage(state, 0, -5, 0, 1, 0).size(), QSize(1, 1));

  // The looks a painter asks for, measured once per built-in; a field with
  // an empty default is measured too.
  const auto looks = titleFieldDefaults("classic-Blue");
  ASSERT_EQ(looks.count("Headline.Text"), 1u);
  EXPECT_DOUBLE_EQ(looks.at("Headline.Text").size, 52);
  EXPECT_EQ(looks.at("Description.Text").colour, "#1A1A1A");
  EXPECT_EQ(titleFieldDefaults("stinger-liney-Blue").count("Logo.Text"), 1u);
  EXPECT_DOUBLE_EQ(titleFieldDefaults("nothing").at("Message.Text").size, 90);
  // Thirteen templates make three rows of the contact sheet.
  std::vector<TitleTemplateInfo> thirteen = titleTemplates(320, 180);
  thirteen.resize(13);
  EXPECT_EQ(titleContactSheet(thirteen).size(), QSize(1990, 640));
}

class TitleInputsTest : public test::FunctionTest {
 protected:
  TitleInputsTest() : context{Store::get(), engine, engine.sourceTypes()} {
    titles::resetTemplatesForTests();  // the documents earlier tests registered
    modules.start({{"titles", &titles::init, &titles::shutdown}}, context);
  }
  ~TitleInputsTest() override {
    modules.stop();
    TestHooks::harnessActive() = false;
  }
  const InputState& last() const { return Store::get().production.inputs.back(); }
  std::string fieldValue(const std::string& key, const std::string& name) const {
    for (const TitleField& f : Store::get().input(key)->gt->fields)
      if (f.name == name) return f.value;
    return "<none>";
  }

  ModuleContext context;
  ModuleHost modules;
};

TEST_F(TitleInputsTest, NewTitleInputsTakeTheirTemplatesNameAndFields) {
  run("AddInput", "", "Title|classic-Blue");
  EXPECT_EQ(last().title, "Title 0- The Classic Blue");
  ASSERT_TRUE(last().gt);
  EXPECT_EQ(last().gt->fields.size(), 2u);
  EXPECT_EQ(Catalog::titleName()("omb-Blue"), "Title 53- OMB Blue");

  // An input without a state, and one whose template has no fields yet
  // filled, are completed once on the next change notice.
  test::addInput("bare", "Bare", "Title");
  InputState& empty = test::addInput("empty", "Title", "Title");
  empty.gt = TitleState();
  empty.gt->templateId = "score-vba";
  Store::get().touch();
  test::processPending();
  EXPECT_EQ(Store::get().input("bare")->gt->templateId, "classic-Blue");
  EXPECT_EQ(Store::get().input("empty")->gt->fields.size(), 6u);
  EXPECT_EQ(Store::get().input("empty")->title, "Scoreboard 1- VBA");

  // A template without fields: complete once done, no store change each turn.
  QTemporaryDir dir;
  const QString path = dir.filePath("bare.brvptitle");
  ASSERT_TRUE(test::writeFile(path, R"({"format":"Brivane-title","id":"nofields","layers":[]})"));
  ASSERT_TRUE(titleTemplateExists(path.toStdString()));
  InputState& none = test::addInput("none", "None", "Title");
  none.gt = TitleState();
  none.gt->templateId = "nofields";
  Store::get().touch();
  test::processPending();
  const auto count = Store::get().changeCount();
  completeTitleInputs();
  test::processPending();
  EXPECT_EQ(Store::get().changeCount(), count);
}

TEST_F(TitleInputsTest, ResetInputKeepsTheOperatorsTextsAndReadsTheDocumentAgain) {
  QTemporaryDir dir;
  const QString path = dir.filePath("T/lower.brvptitle");
  ASSERT_TRUE(test::writeFile(path, textDocument({{"Headline", "Hello"}, {"Sub", "World"}, {"Gone", "x"}})));
  run("AddInput", "", "Title|" + path.toStdString());
  const std::string key = last().key;
  ASSERT_EQ(last().gt->fields.size(), 4u);
  run("SetText", key, "Mine", {{"SelectedName", "Headline.Text"}});

  ASSERT_TRUE(test::writeFile(path, textDocument({{"Headline", "Hello 2"}, {"Sub", "World 2"}})));
  const int generation = imageGeneration();
  std::string refreshed;
  Catalog::refreshTitleData() = [&refreshed](const std::string& k) { refreshed = k; };
  run("ResetInput", key);
  Catalog::refreshTitleData() = nullptr;
  EXPECT_EQ(fieldValue(key, "Headline.Text"), "Mine");
  EXPECT_EQ(fieldValue(key, "Sub.Text"), "World 2");
  EXPECT_EQ(fieldValue(key, "Gone.Text"), "<none>");
  EXPECT_EQ(refreshed, key);
  EXPECT_GT(imageGeneration(), generation);  // pictures are read again
  EXPECT_EQ(titleTemplateName(path.toStdString()), "lower");

  // An unreadable document changes no input and says so in the log.
  ASSERT_TRUE(test::writeFile(path, "not json"));
  test::WarningLog log;
  run("ResetInput", key);
  EXPECT_EQ(log.count("Title reload"), 1);
  EXPECT_EQ(fieldValue(key, "Sub.Text"), "World 2");
}

TEST_F(TitleInputsTest, TestFunctionsAnswerOnlyUnderTheHarness) {
  QTemporaryDir dir;
  const QString out = dir.filePath("o.png");
  EXPECT_THROW(run("__TitleRender", "", "classic-Blue|" + out.toStdString()), ApiError);
  EXPECT_FALSE(QFile::exists(out));

  TestHooks::harnessActive() = true;
  run("__TitleRender", "", "classic-Blue|" + out.toStdString() + "|640x360");
  const QImage image(out);
  ASSERT_EQ(image.size(), QSize(640, 360));
  EXPECT_EQ(image.pixel(400, 270), qRgb(31, 79, 168));
  EXPECT_EQ(image.pixel(10, 10), qRgb(0x3A, 0x40, 0x48));
  run("__TitleRender", "", "classic-Blue|" + dir.filePath("tiny.png").toStdString() + "|big");
  EXPECT_EQ(QImage(dir.filePath("tiny.png")).size(), QSize(1, 1));

  // Saves that cannot happen fail and write nothing.
  for (const std::string& target : {std::string("/proc/brv-title.png"), dir.filePath("o.txt").toStdString(),
                                    dir.filePath("missing/o.png").toStdString()})
    EXPECT_THROW(run("__TitleRender", "", "classic-Blue|" + target), ApiError) << target;
  EXPECT_FALSE(QFile::exists(dir.filePath("o.txt")));
  EXPECT_FALSE(QDir(dir.filePath("missing")).exists());

  const QString sheet = dir.filePath("sheet.png");
  run("__TitleSheet", "", sheet.toStdString());
  EXPECT_EQ(QImage(sheet).size(), QSize(1990, (57 + 5) / 6 * 210 + 10));

  run("__TitleSet", "t", "Headline|Hello");
  EXPECT_EQ(fieldValue("t", "Headline"), "Hello");
  run("__TitleSet", "t", "no bar");  // accepted, nothing happens
  EXPECT_EQ(fieldValue("t", "Headline"), "Hello");
  EXPECT_THROW(run("__TitleSet", "nobody", "Headline|x"), ApiError);

  // A remote caller never reaches them.
  EXPECT_THROW(engine.functions().execute(makeCall("__TitleRender", "", "classic-Blue|" + out.toStdString()),
                                          CallOrigin::Remote),
               ApiError);
}

TEST_F(TitleInputsTest, RemoteCallersNameOnlyPicturesTheyMayRead) {
  // Names resolve to nothing here: the test asks no name server.
  setHostResolverForTests([](const QString&) { return QList<QHostAddress>{}; });
  QTemporaryDir dir;
  const QString fifo = dir.filePath("fifo.png");
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  // A SetText onto the picture field names a picture too, and gets the
  // same answer.
  const std::string local = "http://127.0.0.1:9/x.png";
  for (const char* function : {"SetImage", "SetText"})
    for (const std::string& value :
         {std::string("/etc/passwd"), std::string("../x.png"), fifo.toStdString(),
          std::string("file:///etc/hosts"), dir.filePath("absent.png").toStdString(), local}) {
      FunctionCall call = makeCall(function, "t", value);
      call.set("SelectedName", "Logo.Source");
      try {
        engine.functions().execute(call, CallOrigin::Remote);
        ADD_FAILURE() << function << " " << value << " was taken";
      } catch (const ApiError& e) {
        EXPECT_EQ(
            std::string(e.what()),
            "Unable to open " + value + (value == local ? kRemoteAddressRule : kRemoteFolderRule))
            << function;
      }
      EXPECT_EQ(fieldValue("t", "Logo"), "logo.png") << function << " " << value;
    }
  // A text field takes any text.
  FunctionCall text = makeCall("SetText", "t", "/etc/passwd");
  text.set("SelectedName", "Headline");
  engine.functions().execute(text, CallOrigin::Remote);
  EXPECT_EQ(fieldValue("t", "Headline"), "/etc/passwd");
  // A picture beside the input's title document may be named.
  const QString document = dir.filePath("T/doc.brvptitle");
  ASSERT_TRUE(test::writeFile(document, R"({"format":"Brivane-title","id":"doc","layers":[]})"));
  ASSERT_TRUE(test::writeFile(dir.filePath("T/logo.png"), "png"));
  Store::get().input("t")->gt->templateId = findTemplate(document.toStdString())->id;
  FunctionCall beside = makeCall("SetImage", "t", dir.filePath("T/logo.png").toStdString());
  beside.set("SelectedName", "Logo");
  engine.functions().execute(beside, CallOrigin::Remote);
  EXPECT_EQ(fieldValue("t", "Logo"), dir.filePath("T/logo.png").toStdString());

  FunctionCall web = makeCall("SetImage", "t", "https://example.org/a.png");
  web.set("SelectedName", "Logo");
  engine.functions().execute(web, CallOrigin::Remote);
  EXPECT_EQ(fieldValue("t", "Logo"), "https://example.org/a.png");
  // Local callers are not limited.
  run("SetImage", "t", "/etc/hosts", {{"SelectedName", "Logo"}});
  EXPECT_EQ(fieldValue("t", "Logo"), "/etc/hosts");

  // A picture field bound to a data source a remote caller brought in draws
  // only what that caller could name; the operator's source is not limited.
  TitleState bound;
  bound.templateId = Store::get().input("t")->gt->templateId;
  bound.fields = {textOf("Logo", "Image", "logo.png")};
  bound.fields[0].dataSource = DataSourceBinding{};
  bound.fields[0].dataSource->id = "sheet";
  DataSource sheet{};
  sheet.id = "sheet";
  Store::get().production.dataSources = {sheet};
  const TitleDataResolver saved = titleDataResolver;
  std::string cell;
  titleDataResolver = [&cell](const DataSourceBinding&) {
    return std::optional<std::string>(cell);
  };
  const std::string picture = dir.filePath("T/logo.png").toStdString();
  for (const std::string& value : {std::string("/etc/passwd"), fifo.toStdString(), picture,
                                   std::string("https://example.org/a.png"), local}) {
    cell = value;
    Store::get().production.dataSources[0].origin = CallOrigin::Local;
    EXPECT_EQ(titleFieldDisplay(bound, bound.fields[0], 0), value);
    Store::get().production.dataSources[0].origin = CallOrigin::Http;
    const bool allowed = value == picture || value.rfind("https:", 0) == 0;
    EXPECT_EQ(titleFieldDisplay(bound, bound.fields[0], 0), allowed ? value : "") << value;
  }
  titleDataResolver = saved;
  setHostResolverForTests({});
}

// The folders remote callers' files may lie in, for one test: `folder` only.
class RemoteFolders {
 public:
  explicit RemoteFolders(const QString& folder) : kept_(Store::get().settings.web) {
    WebSettings& web = Store::get().settings.web;
    web.remoteFolders = {folder.toStdString()};
    web.remoteMediaFolders.clear();
  }
  ~RemoteFolders() { Store::get().settings.web = kept_; }

 private:
  WebSettings kept_;
};

// A picture a remote caller gives a title field is the file read: while a
// local program swaps its name (or its folder) between a picture inside the
// remote folders and a link to one outside, the title shows the picture
// inside or nothing, whether the caller set it by SetImage, by SetText or
// through a data source of its own. The operator's picture still follows
// such a link.
TEST_F(TitleInputsTest, ARemoteCallersPictureSwappedForALinkNeverShowsWhatTheLinkLeadsTo) {
  QTemporaryDir dir, outside;
  const RemoteFolders folders(dir.path());
  ASSERT_TRUE(test::writeFile(outside.filePath("picture.png"), png(Qt::blue)));
  const QString document = dir.filePath("T/logo.brvptitle");
  const json layer = {
      {"type", "image"},       {"name", "Logo"},     {"x", 0}, {"y", 0}, {"w", 64}, {"h", 36},
      {"sizeMode", "Stretch"}, {"animation", "None"}};
  ASSERT_TRUE(test::writeFile(document, QByteArray::fromStdString(json{
                                            {"format", "Brivane-title"},
                                            {"width", 64},
                                            {"height", 36},
                                            {"layers",
                                             json::array({layer})}}.dump())));
  Store::get().input("t")->gt = titleStateForTemplate(document.toStdString());
  const auto shown = [] {
    const QRgb pixel = renderTitleImage(*Store::get().input("t")->gt, 32, 18, 0, 1, 0).pixel(16, 9);
    return qRed(pixel) > 200 && qBlue(pixel) < 50 ? Qt::red
           : qBlue(pixel) > 200                   ? Qt::blue
                                                  : Qt::black;
  };
  // A source the remote caller brought in, whose cell names the picture.
  DataSource sheet{};
  sheet.id = "sheet";
  sheet.origin = CallOrigin::Http;
  Store::get().production.dataSources = {sheet};
  std::string cell;
  const TitleDataResolver resolver = titleDataResolver;
  const auto restore = qScopeGuard([&] { titleDataResolver = resolver; });
  titleDataResolver = [&cell](const DataSourceBinding&) {
    return std::optional<std::string>(cell);
  };

  using Kind = test::PathFlipper::Kind;
  struct Case {
    const char* how;
    Kind kind;
    QString named, value, target;
  } cases[] = {
      {"SetImage", Kind::File, dir.filePath("flip.png"), dir.filePath("flip.png"),
       outside.filePath("picture.png")},
      {"SetText", Kind::Folder, dir.filePath("deck"), dir.filePath("deck/picture.png"),
       outside.path()},
      {"a data source", Kind::File, dir.filePath("cell.png"), dir.filePath("cell.png"),
       outside.filePath("picture.png")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string value = c.value.toStdString();
    const bool bound = std::string(c.how) == "a data source";
    TitleField& logo = Store::get().input("t")->gt->fields.at(0);
    logo.dataSource.reset();
    if (bound) {
      logo.dataSource = DataSourceBinding{};
      logo.dataSource->id = "sheet";
      cell = value;
    }
    int inside = 0, leaked = 0;
    {
      // Each side stands a while, so that a render slowed by a loaded
      // machine still finds the real picture there now and then.
      test::PathFlipper flip(c.kind, c.named, png(Qt::red), c.target, "picture.png",
                             std::chrono::microseconds(200));
      for (int i = 0; flip.more(i, 300, 100, inside > 0); ++i) {
        if (!bound) {
          FunctionCall call = makeCall(c.how, "t", value);
          call.set("SelectedName", "Logo.Source");
          try {
            engine.functions().execute(call, CallOrigin::Tcp);
          } catch (const ApiError&) {
            continue;  // refused by name: nothing was set
          }
        }
        forgetImage(c.value);
        const Qt::GlobalColor colour = shown();
        inside += colour == Qt::red;
        leaked += colour == Qt::blue;
      }
    }
    EXPECT_EQ(leaked, 0) << inside << " renders of the picture inside";
    EXPECT_GT(inside, 0);
  }
  // The operator's picture shows what a link leads to.
  Store::get().input("t")->gt->fields.at(0).dataSource.reset();
  ASSERT_TRUE(QFile::link(outside.filePath("picture.png"), dir.filePath("alias.png")));
  run("SetImage", "t", dir.filePath("alias.png").toStdString(), {{"SelectedName", "Logo.Source"}});
  EXPECT_EQ(shown(), Qt::blue);
}

// Who gave a field its value is kept with it, saved only for a remote
// caller, and given to the fields of a production a remote caller opens.
TEST_F(TitleInputsTest, AFieldKeepsWhoGaveItsValue) {
  QTemporaryDir dir;
  const RemoteFolders folders(dir.path());
  const std::string picture = dir.filePath("a.png").toStdString();
  ASSERT_TRUE(test::writeFile(dir.filePath("a.png"), png(Qt::red)));
  const auto logo = [] { return Store::get().input("t")->gt->fields.at(1); };
  FunctionCall call = makeCall("SetImage", "t", picture);
  call.set("SelectedName", "Logo");
  engine.functions().execute(call, CallOrigin::Tcp);
  ASSERT_TRUE(logo().origin.remote());
  const json saved = logo();
  EXPECT_EQ(saved.value("origin", ""), "tcp");
  EXPECT_EQ(saved.get<TitleField>(), logo());
  run("SetText", "t", picture, {{"SelectedName", "Logo"}});
  EXPECT_FALSE(logo().origin.remote());
  EXPECT_FALSE(json(logo()).contains("origin"));

  ProductionState opened;
  opened.inputs = {*Store::get().input("t")};
  markRemoteProduction(opened, CallOrigin::Http);
  for (const TitleField& f : opened.inputs[0].gt->fields) EXPECT_TRUE(f.origin.remote()) << f.name;
}

// A title document or GT package a remote caller's new input names is the
// file read: while a local program swaps its name (or its folder) between
// one inside the remote folders and a link to one outside, every input the
// caller adds is made from the one inside, or the call is refused, and a
// reload of it reads the one inside or nothing.
TEST_F(TitleInputsTest, ARemoteCallersTitleFileSwappedForALinkNeverLoadsWhatTheLinkLeadsTo) {
  QTemporaryDir dir, outside;
  const RemoteFolders folders(dir.path());
  Paths::setDataDirOverride(dir.filePath("data"));
  const auto restore = qScopeGuard([] { Paths::setDataDirOverride(QString()); });
  const auto gt = [&](const char* name) {
    const QString path = outside.filePath(QString("made-%1.gtzip").arg(name));
    bundle::ZipWriter zip;
    EXPECT_TRUE(zip.create(path));
    EXPECT_TRUE(zip.addDeflated(
        "document.xml",
        std::string("<Composition><TextBlock Name=\"") + name + "\" Text=\"x\"/></Composition>",
        1));
    EXPECT_TRUE(zip.commit());
    return test::readFile(path);
  };
  ASSERT_TRUE(test::writeFile(outside.filePath("doc.brvptitle"), textDocument({{"Outside", "x"}})));
  ASSERT_TRUE(test::writeFile(outside.filePath("doc.gtzip"), gt("Outside")));
  using Kind = test::PathFlipper::Kind;
  struct Case {
    const char* what;
    Kind kind;
    QString named, value, target;
    QByteArray inside;
  } cases[] = {
      {"a title document", Kind::File, dir.filePath("flip.brvptitle"),
       dir.filePath("flip.brvptitle"), outside.filePath("doc.brvptitle"),
       textDocument({{"Inside", "x"}})},
      {"its folder", Kind::Folder, dir.filePath("deck"), dir.filePath("deck/doc.brvptitle"),
       outside.path(), textDocument({{"Inside", "x"}})},
      {"a GT package", Kind::File, dir.filePath("flip.gtzip"), dir.filePath("flip.gtzip"),
       outside.filePath("doc.gtzip"), gt("Inside")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int inside = 0, leaked = 0;
    {
      test::PathFlipper flip(c.kind, c.named, c.inside, c.target, "doc.brvptitle");
      for (int i = 0; flip.more(i, 300, 100, inside > 0); ++i) {
        resetTemplatesForTests();  // each input reads its file anew
        try {
          engine.functions().execute(makeCall("AddInput", "", "Title|" + c.value.toStdString()),
                                     CallOrigin::Tcp);
        } catch (const ApiError&) {
          continue;  // refused by name
        }
        // What it was made from, and what a reload of it reads again.
        for (const char* after : {"AddInput", "ResetInput"}) {
          if (std::string(after) == "ResetInput")
            engine.functions().execute(makeCall("ResetInput", last().key), CallOrigin::Tcp);
          ASSERT_TRUE(last().gt);
          for (const TitleField& f : last().gt->fields) {
            inside += f.name == "Inside.Text";
            leaked += f.name == "Outside.Text";
          }
        }
        Store::get().production.inputs.pop_back();
      }
    }
    EXPECT_EQ(leaked, 0) << inside << " inputs made from the file inside";
    EXPECT_GT(inside, 0);
  }
}

}  // namespace
}  // namespace brv::titles
