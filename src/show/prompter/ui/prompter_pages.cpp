// The teleprompter's Add Input page and Input Settings tab.
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "app/store.h"
#include "show/prompter/prompter_layout.h"
#include "show/prompter/prompter_paint.h"
#include "show/prompter/prompter_params.h"
#include "show/prompter/prompter_script.h"
#include "show/prompter/ui/prompter_ui.h"
#include "show/scoreboard/score_time.h"
#include "sources/generators/gen_params.h"
#include "sources/generators/ui/gen_form.h"
#include "sources/generators/ui/gen_pages.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"

namespace brv::prompter {

namespace {

// Shared by the file dialogs of the Add Input page and the settings tab.
const char* kFilter = "Scripts (*.txt *.md *.markdown);;All Files (*)";

// Paints one preview frame from the page's parameters. The position follows from the time since
// `startMs`, so no prompter runtime or stored input is needed.
QPixmap previewPixmap(const json& pageParams, double startMs) {
  PrompterParams p;
  from_json(pageParams, p);
  const QSize size(384, 216);
  const auto layout = prompterLayout(p, size);
  // The preview has to move whatever the setting: a speed of 0 runs at 20, -60 runs forwards at
  // 60, and a value that isn't finite counts as 60.
  const double speed = std::max(std::fabs(std::isfinite(p.speed) ? p.speed : 60), 20.0);
  const double pos = std::fmod((scoreboard::steadyMs() - startMs) / 60000 * speed,
                               std::max(layout->lastLine + 2.0, 4.0));
  QPixmap pixmap(size);
  // The prompter is painted on a transparent picture first, so a background that isn't opaque lets
  // the checkerboard drawn below show through.
  QImage picture(size, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  {
    // The inner block ends this painter before the picture is drawn onto the pixmap.
    QPainter painter(&picture);
    paintPrompter(painter, size, p, *layout, pos, 0);
  }
  QPainter painter(&pixmap);
  gen::paintChecker(painter, QRect(QPoint(0, 0), size), 8, false);
  painter.drawImage(0, 0, picture);
  return pixmap;
}

}  // namespace

// Describes the form once for both the Add Input page and the settings tab. The first string of an
// entry is its key in the parameter JSON, so renaming one cuts it off from stored inputs. Numbers
// list default, minimum, maximum, step and decimals: the size starts at 72, runs from 12 to 400
// and moves by 2.
std::vector<gen::Field> prompterFields() {
  using namespace gen;
  return {
      field(Kind::Font, "font", "Font", "Arial", "Text"),
      number("size", "Size", 72, 12, 400, 2, 0, " px", "Text"),
      check("bold", "Bold", true, "Text"),
      check("uppercase", "Upper case", false, "Text"),
      number("lineSpacing", "Line spacing", 1.35, 0.8, 4, 0.05, 2, "", "Text"),
      combo("align", "Alignment", {"Left", "Center"}, "Left", "Text"),
      slider("margin", "Side margins %", 10, 0, 40, 1, 0, "Text"),
      colour("textColour", "Text colour", "#FFFFFF", "Colours"),
      colour("headingColour", "Section headings", "#00B4FF", "Colours"),
      colour("bgColour", "Background", "#000000", "Colours"),
      slider("bgOpacity", "Background opacity", 100, 0, 100, 1, 0, "Colours"),
      check("marker", "Reading line (arrow + band)", true, "Reading Line"),
      slider("markerPos", "Position % from top", 33, 5, 95, 1, 0, "Reading Line"),
      number("markerHeight", "Band height", 1.2, 0.2, 5, 0.1, 1, " lines", "Reading Line"),
      colour("markerColour", "Marker colour", "#FFD800", "Reading Line"),
      check("dimOutside", "Dim text outside the band", true, "Reading Line"),
      number("speed", "Speed", 60, -600, 600, 5, 0, " lines/min", "Playback"),
      number("countdown", "Countdown", 3, 0, 10, 1, 0, " s", "Playback"),
      check("endMarker", "End marker", true, "Playback"),
      check("mirrorH", "Mirror horizontally", false, "Playback"),
      check("mirrorV", "Mirror vertically", false, "Playback"),
  };
}

// Builds the page and hands back `makeInputs`, which creates the input when it is called. The
// widgets write into one shared JSON object; the preview and makeInputs read from it, so neither
// has to query the form.
QWidget* prompterInputPage(std::function<std::vector<NewInput>(QString&)>& makeInputs) {
  // Shared ownership keeps the parameters valid for makeInputs even after the page is gone. The
  // script isn't one of the form fields, so its default is added separately.
  auto params = std::make_shared<json>(gen::defaults(prompterFields()));
  (*params)["text"] = defaultScript().toStdString();
  auto start = std::make_shared<double>(scoreboard::steadyMs());

  auto* page = new QWidget;
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(gen::hintStrip(
      "Teleprompter: the script scrolls smoothly past a reading line. Lines starting with # are "
      "sections. Drive it from the Teleprompter window, shortcuts, the API or the /prompter web "
      "remote; show it fullscreen on a prompter monitor."));
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet("QScrollArea{background:#FFFFFF;}");
  outer->addWidget(scroll, 1);
  auto* content = new QWidget;
  content->setProperty("light", true);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);

  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  auto* scriptBox = new QGroupBox("Script");
  auto* scriptLayout = new QVBoxLayout(scriptBox);
  scriptLayout->setContentsMargins(10, 8, 10, 8);
  scriptLayout->setSpacing(6);
  auto* editor = new QPlainTextEdit(defaultScript());
  editor->setObjectName("prompterScript");
  editor->setMinimumHeight(190);
  scriptLayout->addWidget(editor, 1);
  auto* loadRow = new QHBoxLayout;
  loadRow->setSpacing(6);
  auto* load = new QPushButton("Load .txt / .md...");
  auto* fileLabel = new QLabel;
  fileLabel->setStyleSheet("color:#555;");
  loadRow->addWidget(load);
  loadRow->addWidget(fileLabel, 1);
  scriptLayout->addLayout(loadRow);
  row->addWidget(scriptBox, 1);
  auto* previewBox = new QGroupBox("Preview");
  auto* previewLayout = new QVBoxLayout(previewBox);
  previewLayout->setContentsMargins(10, 8, 10, 8);
  auto* preview = new QLabel;
  preview->setFixedSize(384, 216);
  preview->setStyleSheet("background:#000;border:1px solid #888;");
  previewLayout->addWidget(preview);
  row->addWidget(previewBox, 0, Qt::AlignTop);
  layout->addLayout(row);

  // The captures are copies of two shared pointers and a label pointer, so the callbacks below can
  // keep this function after the page has been built.
  const auto refresh = [params, start, preview] {
    preview->setPixmap(previewPixmap(*params, *start));
  };
  gen::Form form = gen::buildForm(
      prompterFields(), *params,
      [params, refresh](const std::string& key, const json& value) {
        (*params)[key] = value;
        refresh();
      },
      nullptr);
  layout->addWidget(form.widget, 1);
  scroll->setWidget(content);

  QObject::connect(editor, &QPlainTextEdit::textChanged, editor, [params, editor, refresh] {
    (*params)["text"] = editor->toPlainText().toStdString();
    refresh();
  });
  QObject::connect(load, &QPushButton::clicked, load, [params, editor, fileLabel, page] {
    const QString path = chooseOpenFile(page->window(), "Load Script", QString(), kFilter);
    if (path.isEmpty()) return;
    QString text, error;
    // A failed load returns here, leaving the script, file name and preview as they were.
    if (!loadScript(path, &text, &error)) {
      showError(error, "Brivane");
      return;
    }
    // Setting the text fires textChanged, which stores the script and repaints the preview, so
    // just the file name is left to record.
    editor->setPlainText(text);
    (*params)["file"] = path.toStdString();
    fileLabel->setText(QFileInfo(path).fileName());
  });
  // As a child of the page the timer ends with it. An interval of 50 ms gives about 20 frames a
  // second.
  auto* timer = new QTimer(page);
  QObject::connect(timer, &QTimer::timeout, page, refresh);
  timer->start(50);
  refresh();

  makeInputs = [params](QString& error) -> std::vector<NewInput> {
    const json& p = *params;
    const auto text = p.find("text");
    // The page can't create an input without a script; an empty list together with `error` tells
    // the caller why.
    if (text == p.end() || !text->is_string() || text->get<std::string>().empty()) {
      error = "Please enter or load a script.";
      return {};
    }
    NewInput input;
    input.type = "Teleprompter";
    input.source.params = p;
    std::string file;
    // "file" exists once a script has been loaded on this page; typed scripts have none and get
    // the plain title.
    if (const auto f = p.find("file"); f != p.end() && f->is_string()) file = f->get<std::string>();
    // The last extension alone is dropped: "News.v2.txt" gives "Teleprompter - News.v2".
    input.title = file.empty() ? std::string("Teleprompter")
                               : "Teleprompter - " +
                                     QFileInfo(QString::fromStdString(file)).completeBaseName().toStdString();
    return {input};
  };
  return page;
}

QWidget* prompterSettingsTab(const std::string& inputKey) {
  // The key is captured by value, because the handlers run long after the reference passed in may
  // have ended.
  return gen::settingsTab(inputKey, prompterFields(), [inputKey](QVBoxLayout* layout, QWidget* tab) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* open = new QPushButton("Open Teleprompter Window");
    auto* load = new QPushButton("Load Script...");
    auto* status = new QLabel;
    status->setObjectName("prompterScriptStatus");
    row->addWidget(open);
    row->addWidget(load);
    row->addWidget(status, 1);
    layout->addLayout(row);
    const int port = Store::get().settings.web.port;
    // The label is rich text, so the angle brackets and spacing have to be written as entities.
    auto* pages = new QLabel(
        QString("Phone remote: http://&lt;this computer&gt;:%1/prompter&nbsp;&nbsp;&nbsp;&middot;"
                "&nbsp;&nbsp;&nbsp;Tablet prompter: /prompter/view")
            .arg(port));
    pages->setTextFormat(Qt::RichText);
    layout->addWidget(pages);

    const auto showStatus = [inputKey, status] {
      const PrompterParams p = prompterParams(inputKey);
      status->setText(p.file.empty()
                          ? QString("Script: %1 characters")
                                .arg(QString::fromStdString(p.text).toUcs4().size())
                          : "Script: " + QString::fromStdString(p.file));
    };
    showStatus();
    // With the label as context, Qt drops the connection when the label is destroyed, so a later
    // Store change doesn't reach a deleted widget.
    QObject::connect(&Store::get(), &Store::changed, status,
                     [showStatus](const StoreChange&) { showStatus(); });
    QObject::connect(open, &QPushButton::clicked, open,
                     [inputKey] { openPrompterController(inputKey); });
    QObject::connect(load, &QPushButton::clicked, load, [inputKey, load] {
      const QString path =
          chooseOpenFile(load->window(), "Load Script",
                         QString::fromStdString(prompterParams(inputKey).file), kFilter);
      if (path.isEmpty()) return;
      // The path goes to the same function the controller uses, and a failure appears as a toast.
      runPrompterFunction("PrompterLoad", inputKey, path.toStdString());
    });
    (void)tab;
  });
}

}  // namespace brv::prompter
