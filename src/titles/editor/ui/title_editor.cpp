/*
 * Runs an editor window for one title input, at most one per input key. The title itself lives in
 * the Store: the window looks fields up there by name, and refresh() fills the widgets from it
 * after store changes. While live, an edited value goes straight to the Store; otherwise it waits
 * in a draft until Update or the return to live. A remote caller's text for a field being edited
 * can be held back, and the operator then takes it or drops it. build() must run before refresh(),
 * which uses the widgets it creates.
 */
#include "titles/editor/ui/title_editor.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>

#include "app/atomic_file.h"
#include "app/safe_path.h"
#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/functions/held_texts.h"
#include "state/function_call.h"
#include "titles/colour_parse.h"
#include "titles/editor/spell_check.h"
#include "titles/editor/title_edit_ops.h"
#include "titles/editor/title_presets.h"
#include "titles/editor/ui/binding_dialog.h"
#include "titles/editor/ui/clock_options.h"
#include "titles/editor/ui/countdown_settings.h"
#include "titles/editor/ui/editor_widgets.h"
#include "titles/editor/ui/font_dialog.h"
#include "titles/image_cache.h"
#include "titles/title_clock.h"
#include "titles/title_state_ops.h"
#include "titles/title_templates.h"
#include "titles/title_text.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "ui/monitors/monitor_view.h"
#include "ui/monitors/output_size.h"

namespace brv {
namespace {

using titleedit::FontValue;
using titles::Swatch;

// A text another sent, as the notice above the box quotes it: on one line,
// at most 80 characters.
QString noticeQuote(const std::string& value) {
  QString text = QString::fromStdString(value);
  // 79 characters and the ellipsis make 80. The line break sign below replaces one character with
  // one, so the length stays within the limit.
  if (text.size() > 80) text = text.left(79) + QChar(0x2026);
  text.replace('\n', QChar(0x23CE));
  return text;
}

constexpr const char* kListStyle =
    "QListWidget{background:#2A3038;border:1px solid #3E4854;color:#D8DADD;outline:0;}"
    "QListWidget::item{min-height:22px;padding:0 4px;} QListWidget::item:hover{background:#333C46;}"
    "QListWidget::item:selected{background:#006400;color:#fff;}";
// Upper limit handed to the file reader when presets are imported: 16 MiB.
constexpr qint64 kMaxPresetFile = 16LL * 1024 * 1024;

// Builds a call for the named function on the input `key`. `value` stays empty for functions that
// need no argument.
void runFunction(FunctionEngine& functions, const std::string& name, const std::string& key,
                 const std::string& value = {}) {
  functions.tryExecute(makeCall(name, key, value));
}

// Handlers don't keep TitleField pointers between events: they look the field up when they run, or
// copy its name before a dialog opens. Whatever fills a widget from code runs with `updating` set
// or with signals blocked, so that it isn't taken for an edit by the operator.
class TitleEditor : public Window {
 public:
  TitleEditor(Engine& engine, const std::string& inputKey)
      : Window("Title Editor", 900, 600, MainWindow::instance(), true),
        engine(engine),
        functions(engine.functions()),
        key(inputKey) {}
  // The callback registered in showTitleEditor holds a plain pointer to this window, so it has to
  // be removed before the window is gone. An id of 0 means none was registered.
  ~TitleEditor() override {
    if (holderId) TextHolders::remove(holderId);
  }

  // --- state ---
  Engine& engine;             // draws the monitor
  FunctionEngine& functions;  // runs the buttons' named functions
  std::string key;
  // The kind of field on show: "Text", "Image" or "Color", compared letter by letter with the
  // fields' type.
  QString kind = "Text";
  // The chosen field's name for each kind, so that going back to a kind finds the same field
  // again.
  std::map<QString, std::string> selected;
  // On: edits of values go to the Store at once. Off: they collect in `draft`.
  bool live = true;
  // Set while refresh() fills the widgets. The handlers for text, selection and check boxes return
  // at once while it is on, since those signals come from the code and not from the operator.
  bool updating = false;
  bool spellCheck = false;
  // Set once the window has begun to close because its input is gone; from then on it holds no
  // remote text.
  bool closing = false;
  // Values by field name that were edited while not live. shownValue() shows them in place of the
  // stored ones.
  std::map<std::string, std::string> draft;
  // This and the next two describe what the field list, the presets and the templates were last
  // built from. A refresh that computes the same text leaves the widget as it is, which keeps its
  // scroll position.
  std::string listSignature;
  std::string presetSignature;
  std::string templateSignature;
  // What the image preview was last made from; see refreshImagePreview().
  QString previewKey;
  QTimer countdownTimer;

  // --- widgets ---
  Btn* textKindButton = nullptr;
  Btn* imageKindButton = nullptr;
  Btn* colourKindButton = nullptr;
  QListWidget* fieldList = nullptr;
  Btn* updateButton = nullptr;
  QPushButton* liveButton = nullptr;
  QToolButton* clockButton = nullptr;
  QToolButton* dataSourceButton = nullptr;
  QToolButton* spellButton = nullptr;
  QComboBox* templateCombo = nullptr;
  QStackedWidget* pages = nullptr;
  QPlainTextEdit* textEdit = nullptr;
  SpellHighlighter* highlighter = nullptr;
  QLineEdit* imageEdit = nullptr;
  QLineEdit* colourEdit = nullptr;
  QLabel* imagePreview = nullptr;
  QLabel* messageLabel = nullptr;
  // Tells of a remote caller's change to the text the operator is editing.
  QLabel* remoteNotice = nullptr;
  // Each text field's value as the window last showed it: a change a
  // remote caller makes to it while the operator edits it is told.
  std::map<std::string, std::string> seenValues;
  // The field the operator typed in since the box took the focus.
  std::string typingIn;
  // Remote callers' texts for fields the operator is editing, by field
  // name: none goes to air unless the operator takes it.
  std::map<std::string, HeldText> held;
  // The registration that offers remote texts to this window; 0 until showTitleEditor has made it.
  TextHolders::Id holderId = 0;
  // Under the notice of a held text: Take and Keep Mine.
  QWidget* heldRow = nullptr;
  QLabel* countdownLabel = nullptr;
  QLabel* statusLabel = nullptr;
  Swatch* colourSwatch = nullptr;
  Swatch* textColourSwatch = nullptr;
  QWidget* textTools = nullptr;
  QListWidget* presetList = nullptr;
  Btn* removePresetButton = nullptr;
  Btn* clearPresetsButton = nullptr;
  Btn* exportPresetsButton = nullptr;
  Btn* previousPresetButton = nullptr;
  Btn* nextPresetButton = nullptr;
  MonitorView* monitor = nullptr;

  // Null when the Store no longer has the input, which can happen while the window is open.
  const InputState* input() const { return std::as_const(Store::get()).input(key); }

  // The pointers lead into the stored title, so they serve only until that title changes. The
  // result is empty when the input is gone or is not a title.
  std::vector<const TitleField*> fieldsOfKind(const QString& k) const {
    std::vector<const TitleField*> out;
    const InputState* in = input();
    if (!in || !in->gt) return out;
    for (const TitleField& field : in->gt->fields)
      if (QString::fromStdString(field.type) == k) out.push_back(&field);
    return out;
  }
  // The remembered field when it still exists, else the first of the kind, so a name that has
  // disappeared needs no clearing up. Null when the title has no field of the kind.
  const TitleField* selectedOfKind(const QString& k) const {
    const auto fields = fieldsOfKind(k);
    if (fields.empty()) return nullptr;
    if (auto it = selected.find(k); it != selected.end())
      for (const TitleField* field : fields)
        if (field->name == it->second) return field;
    return fields.front();
  }
  const TitleField* selectedField() const { return selectedOfKind(kind); }
  const TitleField* selectedTextField() const { return selectedOfKind("Text"); }

  // The text to show for a field: the draft's when not live and one exists, else the stored value.
  std::string shownValue(const TitleField& field) const {
    if (!live)
      if (auto it = draft.find(field.name); it != draft.end()) return it->second;
    return field.value;
  }

  // Live, the value is stored and marked as made locally, and the refresh is left to the Store's
  // changed signal. In a draft nothing in the Store changes, so the window has to refresh itself
  // to show the value and enable Update.
  void setValue(const std::string& name, const std::string& value) {
    if (live) {
      titleedit::updField(key, name, [&](TitleField& f) {
        f.value = value;
        f.origin = CallOrigin::Local;
      });
      return;
    }
    draft[name] = value;
    refresh();
  }

  // The button takes no focus, so the text box keeps its focus and cursor while a tool is used.
  // That matters for a remote text too: editing() asks for the box's focus.
  QToolButton* addToolButton(QHBoxLayout* layout, const QString& icon, const QString& tip,
                             std::function<void()> action, bool checkable) {
    auto* button = new QToolButton;
    button->setIcon(titles::toolIcon(icon, "#FFFFFF", 16));
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(30, 26);
    button->setToolTip(tip);
    button->setCheckable(checkable);
    button->setFocusPolicy(Qt::NoFocus);
    QObject::connect(button, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
    layout->addWidget(button);
    return button;
  }

  void build();
  void buildPages(QVBoxLayout* centre);
  void buildTextTools(QVBoxLayout* centre);
  QWidget* buildPresets();
  void refresh();
  void refreshFieldList(const std::vector<const TitleField*>& fields, const TitleField* current);
  void refreshPage(const TitleField* current);
  // `remoteFolders`: the folders of the remote caller who gave the value.
  void refreshImagePreview(const std::string& value,
                           const std::optional<QStringList>& remoteFolders);
  void noteRemoteChange(const TitleField& current);
  // Whether the operator is editing the field: typing in its box, or
  // holding a draft of it.
  bool editing(const std::string& field) const {
    // A draft counts as editing even without the focus. Live, the box must have the focus and the
    // operator must have typed in this very field; a cursor merely resting in the box does not
    // hold a remote text back.
    if (!live) return draft.count(field) > 0;
    const TitleField* current = kind == "Text" ? selectedField() : nullptr;
    return current && current->name == field && typingIn == field && textEdit->hasFocus();
  }
  // Holds a remote caller's text for a field the operator is editing.
  bool holdRemote(const HeldText& text);
  void showHeld(const HeldText& text);
  // Hides the display only: a held text stays in `held` and is shown again when its field is
  // refreshed.
  void hideNotice() {
    remoteNotice->hide();
    heldRow->hide();
  }
  // The operator's choice of a held text: it goes to air in place of the
  // operator's, or is dropped.
  void takeHeld();
  void keepMine();
  void refreshTemplates();
  void refreshPresets();
  void updateCountdownDisplay();

  // Puts all drafted values into the title in one call. It serves the Update button and the switch
  // back to live, and also works with an empty draft.
  void applyDraft() {
    hideNotice();
    // The draft is emptied before the commit, so that a refresh during the commit already shows
    // the stored values. A moved-from map has unspecified contents, hence the explicit clear.
    const auto moved = std::move(draft);
    draft.clear();
    // The operator's draft goes to air: a text held for one of its fields
    // is dropped, and what was typed is done with.
    for (const auto& entry : moved) held.erase(entry.first);
    typingIn.clear();
    titleedit::commitDraft(key, moved);
    refresh();
  }
  void switchTemplate(const std::string& id);
  void fontDlg();
  void bumpSize(int step);
  void colourDlg();
  void insertIntoText(const QString& text);
  void bindDataSource();
  void importPresets();
  void exportPresets();
};

// The window of each input key. A QPointer turns null when its window is deleted, so an entry may
// remain after closing and must be tested before use.
std::map<std::string, QPointer<TitleEditor>>& registry() {
  static std::map<std::string, QPointer<TitleEditor>> windows;
  return windows;
}
QPointer<TitleEditor>& lastOpened() {
  static QPointer<TitleEditor> last;
  return last;
}

// Creates the widgets and connects them; called once, before the first refresh. The fields with
// Update and Live stand at the left, the tool bar at the top, the pages with the text tools in the
// centre, and the presets with the monitor at the right.
void TitleEditor::build() {
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(0);
  auto* main = new QHBoxLayout;
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);
  bodyLayout->addLayout(main, 1);

  auto* left = new QWidget;
  left->setObjectName("teLeft");
  left->setFixedWidth(200);
  left->setStyleSheet("QWidget#teLeft{border-right:1px solid #2E353D;}");
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(8, 8, 8, 8);
  leftLayout->setSpacing(6);
  auto* kinds = new QHBoxLayout;
  kinds->setSpacing(2);
  textKindButton = new Btn("Text");
  imageKindButton = new Btn("Images");
  colourKindButton = new Btn("Color");
  for (auto [button, k] : {std::pair{textKindButton, "Text"}, {imageKindButton, "Image"},
                           {colourKindButton, "Color"}}) {
    kinds->addWidget(button, 1);
    const QString chosen = k;
    QObject::connect(button, &QPushButton::clicked, this, [this, chosen] {
      kind = chosen;
      listSignature.clear();
      refresh();
    });
  }
  leftLayout->addLayout(kinds);
  fieldList = new QListWidget;
  fieldList->setObjectName("teFields");
  fieldList->setStyleSheet(kListStyle);
  leftLayout->addWidget(fieldList, 1);
  updateButton = new Btn("Update");
  updateButton->setStyleSheet(
      "QPushButton{background:#006400;border-color:#189618;color:#fff;min-height:24px;} "
      "QPushButton:disabled{background:#1E3A1E;color:#6C8A6C;}");
  leftLayout->addWidget(updateButton);
  liveButton = new QPushButton("Live");
  liveButton->setFixedHeight(30);
  liveButton->setFocusPolicy(Qt::NoFocus);
  liveButton->setToolTip("Live: changes are applied immediately (click to toggle)");
  leftLayout->addWidget(liveButton);
  main->addWidget(left);

  auto* right = new QVBoxLayout;
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  auto* bar = new QWidget;
  bar->setObjectName("teBar");
  bar->setFixedHeight(34);
  bar->setStyleSheet(
      "QWidget#teBar{background:#0A0F14;} QToolButton{background:transparent;border:1px solid "
      "transparent;padding:0;min-height:0;}QToolButton:hover{background:#2F3740;border-color:#3E4854;} "
      "QToolButton:checked{background:#006400;border-color:#189618;}");
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(8, 0, 8, 0);
  barLayout->setSpacing(4);
  // Font, size and text colour act on the selected text field and go straight to the Store,
  // whether the window is live or holds a draft.
  addToolButton(barLayout, "font", "Font", [this] { fontDlg(); }, false);
  addToolButton(barLayout, "smaller", "Decrease font size", [this] { bumpSize(-1); }, false);
  addToolButton(barLayout, "bigger", "Increase font size", [this] { bumpSize(1); }, false);
  addToolButton(barLayout, "palette", "Text colour", [this] { colourDlg(); }, false);
  clockButton = addToolButton(barLayout, "clock", "Insert clock", [this] {
    titleedit::clockMenu(this, clockButton, [this](const QString& text) { insertIntoText(text); });
  }, false);
  dataSourceButton =
      addToolButton(barLayout, "database", "Data Source", [this] { bindDataSource(); }, true);
  // A click already toggles a checkable button; setting it from spellCheck keeps the two in step.
  // The text is highlighted again at once, since otherwise only later edits would be checked.
  spellButton = addToolButton(barLayout, "spell", "Spelling", [this] {
    spellCheck = !spellCheck;
    spellButton->setChecked(spellCheck);
    highlighter->enabled = spellCheck;
    highlighter->rehighlight();
  }, true);
  // Without a dictionary the button stays visible but disabled, and its tooltip names the package
  // to install.
  if (!spell::available()) {
    spellButton->setEnabled(false);
    spellButton->setToolTip("Spell checking needs a Hunspell dictionary (install the package " +
                            spell::missingPackage() + ")");
  }
  barLayout->addStretch();
  auto* templateLabel = new QLabel("Template");
  templateLabel->setStyleSheet("color:#8A939C;");
  barLayout->addWidget(templateLabel);
  templateCombo = new QComboBox;
  templateCombo->setObjectName("teTemplate");
  templateCombo->setFixedWidth(250);
  templateCombo->setMaxVisibleItems(30);
  barLayout->addWidget(templateCombo);
  right->addWidget(bar);

  auto* content = new QHBoxLayout;
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(0);
  auto* centre = new QVBoxLayout;
  centre->setContentsMargins(8, 8, 8, 8);
  centre->setSpacing(8);
  buildPages(centre);
  buildTextTools(centre);
  content->addLayout(centre, 1);
  content->addWidget(buildPresets());
  right->addLayout(content, 1);
  main->addLayout(right, 1);

  // Remembers the choice for the current kind only, then refreshes the page. The item is null when
  // the list is emptied.
  QObject::connect(fieldList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (updating || !item) return;
    selected[kind] = item->data(Qt::UserRole).toString().toStdString();
    refresh();
  });
  // Runs when a check box is clicked. Visibility is stored at once, also while values are being
  // drafted.
  QObject::connect(fieldList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (updating) return;
    const bool visible = item->checkState() == Qt::Checked;
    titleedit::updField(key, item->data(Qt::UserRole).toString().toStdString(),
                        [visible](TitleField& f) { f.visible = visible; });
  });
  QObject::connect(updateButton, &QPushButton::clicked, this, [this] { applyDraft(); });
  // Leaving live changes nothing on air; later edits collect in the draft. Going back applies that
  // draft first, so what was typed is not lost.
  QObject::connect(liveButton, &QPushButton::clicked, this, [this] {
    if (live) {
      live = false;
    } else {
      applyDraft();
      live = true;
    }
    refresh();
  });
  // `activated` is sent only for a choice by the user, so the index set in refreshTemplates() does
  // not switch the template.
  QObject::connect(templateCombo, &QComboBox::activated, this, [this](int index) {
    switchTemplate(templateCombo->itemData(index).toString().toStdString());
  });
}

// The order in which pages are added fixes their numbers, which refreshPage() uses: 0 text, 1
// image, 2 colour, 3 the message for a title without such fields. A page put in between would
// shift them. The notice and its buttons join the centre column before the pages and so stand
// above them.
void TitleEditor::buildPages(QVBoxLayout* centre) {
  pages = new QStackedWidget;
  pages->setObjectName("tePages");
  textEdit = new QPlainTextEdit;
  textEdit->setObjectName("teText");
  QFont font = textEdit->font();
  font.setPixelSize(14);
  textEdit->setFont(font);
  textEdit->setMinimumHeight(120);
  highlighter = new SpellHighlighter(textEdit->document());
  pages->addWidget(textEdit);

  auto* imagePage = new QWidget;
  auto* imageLayout = new QVBoxLayout(imagePage);
  imageLayout->setContentsMargins(0, 0, 0, 0);
  imageLayout->setSpacing(8);
  auto* imageRow = row();
  imageEdit = new QLineEdit;
  imageEdit->setObjectName("teImage");
  imageEdit->setPlaceholderText("Image file or URL");
  auto* browse = new Btn("Browse");
  auto* clear = new Btn("Clear");
  imageRow->addWidget(imageEdit, 1);
  imageRow->addWidget(browse);
  imageRow->addWidget(clear);
  imageLayout->addLayout(imageRow);
  imagePreview = new QLabel;
  imagePreview->setObjectName("teImagePreview");
  imagePreview->setTextFormat(Qt::PlainText);
  imagePreview->setAlignment(Qt::AlignCenter);
  imagePreview->setMinimumHeight(120);
  imagePreview->setStyleSheet("background:#FFFFFF;color:#666666;border:1px solid #7A7A7A;");
  imageLayout->addWidget(imagePreview, 1);
  pages->addWidget(imagePage);

  auto* colourPage = new QWidget;
  auto* colourRow = new QHBoxLayout(colourPage);
  colourRow->setContentsMargins(0, 0, 0, 0);
  colourRow->setSpacing(8);
  colourSwatch = new Swatch(nullptr, 90, 60);
  colourRow->addWidget(colourSwatch, 0, Qt::AlignTop);
  auto* colourColumn = new QVBoxLayout;
  colourColumn->setSpacing(6);
  colourEdit = new QLineEdit;
  colourEdit->setObjectName("teColour");
  colourEdit->setFixedWidth(110);
  auto* colourButton = new Btn("Color");
  colourButton->setIcon(titles::toolIcon("palette", "#FFFFFF", 16));
  colourColumn->addWidget(colourEdit);
  colourColumn->addWidget(colourButton);
  colourColumn->addStretch();
  colourRow->addLayout(colourColumn);
  colourRow->addStretch();
  pages->addWidget(colourPage);

  remoteNotice = new QLabel;
  remoteNotice->setObjectName("teRemoteChange");
  // The notice quotes text sent by others; as plain text, tags in it are shown as characters
  // instead of being read as markup.
  remoteNotice->setTextFormat(Qt::PlainText);
  remoteNotice->setWordWrap(true);
  remoteNotice->setStyleSheet(
      "color:#FFD27A;background:#3A2E12;border:1px solid #7A5A12;padding:6px 8px;");
  remoteNotice->hide();
  centre->addWidget(remoteNotice);
  heldRow = new QWidget;
  heldRow->setObjectName("teHeldRow");
  auto* heldLayout = new QHBoxLayout(heldRow);
  heldLayout->setContentsMargins(0, 2, 0, 4);
  heldLayout->setSpacing(6);
  auto* take = new Btn("Take");
  take->setObjectName("teTakeHeld");
  take->setToolTip("Put the sent text on air in place of yours");
  auto* keep = new Btn("Keep Mine");
  keep->setObjectName("teKeepMine");
  keep->setToolTip("Drop the sent text; yours stays");
  for (Btn* b : {take, keep}) {
    // The box keeps the focus: the operator types on after choosing.
    b->setFocusPolicy(Qt::NoFocus);
    heldLayout->addWidget(b);
  }
  heldLayout->addStretch(1);
  heldRow->hide();
  centre->addWidget(heldRow);
  QObject::connect(take, &QPushButton::clicked, this, [this] { takeHeld(); });
  QObject::connect(keep, &QPushButton::clicked, this, [this] { keepMine(); });

  messageLabel = new QLabel;
  messageLabel->setObjectName("teMessage");
  messageLabel->setStyleSheet("color:#8A939C;padding:20px;");
  messageLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  pages->addWidget(messageLabel);
  centre->addWidget(pages, 1);

  // Also runs when refreshPage() sets the text, which `updating` filters out. typingIn is set
  // before setValue(), because storing the value can bring a refresh, and editing() must already
  // know the field by then.
  QObject::connect(textEdit, &QPlainTextEdit::textChanged, this, [this] {
    if (updating) return;
    const TitleField* field = selectedField();
    // A held text stays offered while the operator types on.
    if (!field || !held.count(field->name)) hideNotice();
    if (!field) return;
    typingIn = field->name;
    setValue(field->name, textEdit->toPlainText().toStdString());
  });
  // The application's signal tells which widget lost the focus, without a subclass of the text
  // box. With this window as its context, the connection ends together with it.
  QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget*) {
    if (old == textEdit) typingIn.clear();
  });
  // Runs on Enter and on leaving the box, changed or not. Without the comparison, merely passing
  // through the box would store the same value again and mark it as the operator's own, losing the
  // record of who had set it.
  QObject::connect(imageEdit, &QLineEdit::editingFinished, this, [this] {
    const TitleField* field = selectedField();
    if (field && imageEdit->text().toStdString() != shownValue(*field))
      setValue(field->name, imageEdit->text().toStdString());
  });
  QObject::connect(browse, &QPushButton::clicked, this, [this] {
    const QString path =
        chooseOpenFile(this, "Open", QFileInfo(imageEdit->text()).absolutePath(),
                       "Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp *.tif *.tiff *.tga *.svg);;All "
                       "files (*)");
    // Looked up only after the file dialog has returned, since the title may have changed while it
    // was open.
    const TitleField* field = selectedField();
    if (!path.isEmpty() && field) setValue(field->name, path.toStdString());
  });
  QObject::connect(clear, &QPushButton::clicked, this, [this] {
    if (const TitleField* field = selectedField()) setValue(field->name, std::string());
  });
  // The picked colour is stored as text: opaque red as "#FF0000", half transparent red as
  // "#FF000080".
  colourSwatch->onPicked = [this](const QColor& colour) {
    if (const TitleField* field = selectedField())
      setValue(field->name, titles::cssHex(colour).toStdString());
  };
  // The button passes its click to the swatch, so both open the same dialog and end in the same
  // callback.
  QObject::connect(colourButton, &QPushButton::clicked, colourSwatch, &QPushButton::click);
  // The typed text is brought into its normal form before the comparison, so another spelling with
  // the same normal form as the shown value causes no change.
  QObject::connect(colourEdit, &QLineEdit::editingFinished, this, [this] {
    const TitleField* field = selectedField();
    if (!field) return;
    const std::string text = titleedit::normalisedColourText(colourEdit->text()).toStdString();
    if (text != shownValue(*field)) setValue(field->name, text);
  });
}

// The row under the pages: text colour, clocks and the countdown's buttons, with the status line
// below it. refresh() hides the row, but not the status line, unless a text field is on show.
void TitleEditor::buildTextTools(QVBoxLayout* centre) {
  textTools = new QWidget;
  auto* tools = new QHBoxLayout(textTools);
  tools->setContentsMargins(0, 0, 0, 0);
  tools->setSpacing(6);
  textColourSwatch = new Swatch(nullptr, 26, 20);
  textColourSwatch->setToolTip("Text colour");
  textColourSwatch->onPicked = [this](const QColor& colour) {
    // Unlike the swatch of a colour field, this one sets the text's colour and not a value, so it
    // goes to the Store at once and never into the draft.
    if (const TitleField* field = selectedTextField())
      titleedit::updField(key, field->name,
                          [&](TitleField& f) { f.colour = titles::cssHex(colour).toStdString(); });
  };
  tools->addWidget(textColourSwatch);
  auto* clocks = new Btn("Clocks ▾");
  QObject::connect(clocks, &QPushButton::clicked, this, [this, clocks] {
    titleedit::clockMenu(this, clocks, [this](const QString& text) { insertIntoText(text); });
  });
  tools->addWidget(clocks);
  auto* countdown = new QLabel("Countdown");
  countdown->setContentsMargins(8, 0, 0, 0);
  tools->addWidget(countdown);
  const std::tuple<const char*, const char*, const char*, const char*> buttons[] = {
      {"play", "#3D8BFF", "Start", "StartCountdown"},
      {"pause", "#3D8BFF", "Pause", "PauseCountdown"},
      {"stop", "#E03A3A", "Stop", "StopCountdown"}};
  for (const auto& [icon, colour, tip, function] : buttons) {
    auto* button = new QPushButton;
    button->setIcon(titles::toolIcon(icon, QColor(colour), 13));
    button->setFixedSize(26, 22);
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet("padding:0;");
    const std::string name = function;
    // Start, Pause and Stop are run by function name for this input; the label beside them then
    // follows the stored countdown.
    QObject::connect(button, &QPushButton::clicked, this, [this, name] { runFunction(functions, name, key); });
    tools->addWidget(button);
  }
  auto* settings = new Btn("Settings");
  QObject::connect(settings, &QPushButton::clicked, this,
                   [this] { titleedit::countdownSettings(this, key); });
  tools->addWidget(settings);
  countdownLabel = new QLabel;
  countdownLabel->setObjectName("teCountdown");
  countdownLabel->setStyleSheet("font-family: Menlo, Consolas, monospace;");
  countdownLabel->setContentsMargins(6, 0, 0, 0);
  tools->addWidget(countdownLabel);
  tools->addStretch();
  centre->addWidget(textTools);
  statusLabel = new QLabel;
  statusLabel->setObjectName("teStatus");
  statusLabel->setTextFormat(Qt::PlainText);
  statusLabel->setStyleSheet("color:#8A939C;font-size:10px;");
  statusLabel->setMinimumHeight(14);
  centre->addWidget(statusLabel);
}

// Builds the right panel: the preset buttons and list, and below them a monitor showing this
// input. The buttons change the Store or run a function, and the list is filled again by
// refreshPresets().
QWidget* TitleEditor::buildPresets() {
  auto* panel = new QWidget;
  panel->setObjectName("tePresets");
  panel->setFixedWidth(240);
  panel->setStyleSheet("QWidget#tePresets{border-left:1px solid #2E353D;}");
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(6);
  auto* heading = new QLabel("Presets");
  QFont bold = heading->font();
  bold.setWeight(QFont::Bold);
  heading->setFont(bold);
  layout->addWidget(heading);
  const auto iconButton = [](const QString& icon, const QString& tip) {
    auto* button = new Btn(QString(), tip);
    button->setIcon(titles::toolIcon(icon, "#D8DADD", 12));
    button->setToolTip(tip);
    button->setFixedWidth(26);
    return button;
  };
  auto* edits = row();
  edits->setSpacing(4);
  auto* add = iconButton("plus", "Add the current text as a preset");
  removePresetButton = iconButton("minus", "Remove the selected preset");
  clearPresetsButton = new Btn("Clear");
  auto* import = new Btn("Import");
  exportPresetsButton = new Btn("Export");
  for (QWidget* w : {static_cast<QWidget*>(add), static_cast<QWidget*>(removePresetButton),
                     static_cast<QWidget*>(clearPresetsButton), static_cast<QWidget*>(import),
                     static_cast<QWidget*>(exportPresetsButton)})
    edits->addWidget(w);
  edits->addStretch();
  layout->addLayout(edits);
  auto* steps = row();
  steps->setSpacing(4);
  previousPresetButton = new Btn("◀ Previous", "PreviousTitlePreset");
  nextPresetButton = new Btn("Next ▶", "NextTitlePreset");
  previousPresetButton->setToolTip("PreviousTitlePreset");
  nextPresetButton->setToolTip("NextTitlePreset");
  steps->addWidget(previousPresetButton, 1);
  steps->addWidget(nextPresetButton, 1);
  layout->addLayout(steps);
  presetList = new QListWidget;
  presetList->setObjectName("tePresetList");
  presetList->setStyleSheet(kListStyle);
  presetList->setMinimumHeight(80);
  layout->addWidget(presetList, 1);

  ViewKind view;
  view.kind = ViewKind::kInput;
  view.key = key;
  monitor = new MonitorView(engine, view, 2, panel);
  const QSize output = monitorOutputSize();
  const int w = std::max(1, output.width()), h = std::max(1, output.height());
  // Height in the output's proportions for a width of 222: 1920 x 1080 gives 124.875, rounded to
  // 125. The lower bounds of 1 keep an empty output size from dividing by zero or giving no
  // height.
  monitor->setFixedSize(222, std::max(1, int(std::lround(222.0 * h / w))));
  layout->addWidget(monitor);

  QObject::connect(add, &QPushButton::clicked, this, [this] {
    titleedit::updGt(key, [](TitleState& gt, InputState&) { titleedit::addPreset(gt); });
  });
  QObject::connect(removePresetButton, &QPushButton::clicked, this, [this] {
    titleedit::updGt(key, [](TitleState& gt, InputState&) { titleedit::removePreset(gt); });
  });
  // Asks first, then removes the presets and sets the selection back to 0, so that it does not
  // point beyond an empty list.
  QObject::connect(clearPresetsButton, &QPushButton::clicked, this, [this] {
    if (!askYesNo("Remove all presets from this title?", "Brivane")) return;
    titleedit::updGt(key, [](TitleState& gt, InputState&) {
      gt.presets.clear();
      gt.selectedPreset = 0;
    });
  });
  QObject::connect(import, &QPushButton::clicked, this, [this] { importPresets(); });
  QObject::connect(exportPresetsButton, &QPushButton::clicked, this, [this] { exportPresets(); });
  QObject::connect(previousPresetButton, &QPushButton::clicked, this, [this] {
    // A draft left over would go on covering the preset's text in shownValue(), so stepping to a
    // preset drops it. The Next button and a click in the list do the same.
    draft.clear();
    runFunction(functions, "PreviousTitlePreset", key);
  });
  QObject::connect(nextPresetButton, &QPushButton::clicked, this, [this] {
    draft.clear();
    runFunction(functions, "NextTitlePreset", key);
  });
  // A click counts even on the row that is already current, so a preset can be put in again; a row
  // selected by code does not come here. The placeholder row carries -1 and is ignored. The
  // function counts from 1: row 0 sends "1".
  QObject::connect(presetList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    const int index = item->data(Qt::UserRole).toInt();
    if (index < 0) return;
    draft.clear();
    runFunction(functions, "SelectTitlePreset", key, std::to_string(index + 1));
  });
  return panel;
}

// Brings the whole window in line with the stored title and the draft. It runs after store changes
// and after local ones, so the steps below compare before they set: a box being typed in must not
// lose its cursor.
void TitleEditor::refresh() {
  const InputState* in = input();
  if (!in || !in->gt) {
    // The input is gone: the window closes (and deletes itself) once,
    // dropping its draft.
    draft.clear();
    if (!closing) {
      closing = true;
      countdownTimer.stop();
      close();
    }
    return;
  }
  // From here to the end the handlers ignore the widgets' signals. A return added in between would
  // leave the flag on, and the operator's edits would be ignored until the next complete refresh.
  updating = true;
  const std::string& templateId = in->gt->templateId;
  const std::string name = titleTemplateName(templateId);
  // A template without a name is shown by its id.
  setWindowTitle("Title Editor: " + QString::fromStdString(name.empty() ? templateId : name));
  textKindButton->setOn(kind == "Text");
  imageKindButton->setOn(kind == "Image");
  colourKindButton->setOn(kind == "Color");
  const auto fields = fieldsOfKind(kind);
  const TitleField* current = selectedField();
  refreshFieldList(fields, current);
  refreshPage(current);
  textTools->setVisible(kind == "Text" && current);
  // The swatch shows the field's own colour, else the template's default for that field, else
  // white. It follows the selected text field even while another kind is on show.
  if (const TitleField* text = selectedTextField()) {
    std::string colour = text->colour.value_or(std::string());
    if (colour.empty()) {
      const auto defaults = titleFieldDefaults(templateId);
      auto it = defaults.find(text->name);
      colour = it != defaults.end() ? it->second.colour : "#FFFFFF";
    }
    textColourSwatch->setColour(titles::parseColour(colour, Qt::white));
  }
  // Also puts right the toggle that the click itself made: the button is down only when the field
  // has a data source.
  dataSourceButton->setChecked(current && current->dataSource);
  dataSourceButton->setEnabled(current);
  spellButton->setChecked(spellCheck);
  statusLabel->setText(titleedit::statusLine(Store::get().production, current, kind == "Text",
                                             templateId, QDateTime::currentDateTime()));
  updateButton->setVisible(!live);
  updateButton->setEnabled(!draft.empty());
  // A new style sheet re-polishes the button: only when it changes. The
  // sheet holds the height too, since polishing sets the minimum height
  // from the application sheet's and the layout would give it no more: 26
  // of content, a pixel of padding and one of border above and below.
  const QString liveStyle =
      live ? "QPushButton{background:#006400;border:1px solid "
             "#189618;color:#fff;font-weight:bold;letter-spacing:1px;min-height:26px;}"
           : "QPushButton{background:#3A434D;border:1px solid "
             "#4A5562;color:#8A939C;font-weight:bold;letter-spacing:1px;min-height:26px;}";
  if (liveButton->styleSheet() != liveStyle) liveButton->setStyleSheet(liveStyle);
  refreshTemplates();
  refreshPresets();
  updateCountdownDisplay();
  updating = false;
}

// Rebuilds the list when its signature changed, then moves the current row to the current field. A
// visible field "Name" without a data source adds "Name1-" and a separator. The value counts for
// colour fields only, because their rows show it as an icon.
void TitleEditor::refreshFieldList(const std::vector<const TitleField*>& fields,
                                   const TitleField* current) {
  std::string signature;
  for (const TitleField* field : fields) {
    signature += field->name;
    signature += field->visible ? "1" : "0";
    signature += field->dataSource ? "D" : "-";
    if (kind == "Color") signature += shownValue(*field);
    signature += '\x1E';
  }
  if (signature != listSignature) {
    listSignature = signature;
    fieldList->clear();
    for (const TitleField* field : fields) {
      const QString name = QString::fromStdString(field->name);
      auto* item = new QListWidgetItem(field->dataSource ? name + "  ⛁" : name);
      // The plain name, since the row's text may carry the data source sign and cannot serve to
      // find the field.
      item->setData(Qt::UserRole, name);
      item->setToolTip(name.toHtmlEscaped());
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
      item->setCheckState(field->visible ? Qt::Checked : Qt::Unchecked);
      if (kind == "Color") {
        QPixmap icon(12, 12);
        icon.fill(titles::parseColour(shownValue(*field), Qt::white));
        QPainter p(&icon);
        p.setPen(Qt::black);
        p.drawRect(0, 0, 11, 11);
        // The painter has to finish before the pixmap is copied into the icon.
        p.end();
        item->setIcon(QIcon(icon));
      }
      fieldList->addItem(item);
    }
  }
  // The row is set only when it differs. Without a current field the selection stays as it is.
  if (!current) return;
  for (int i = 0; i < fieldList->count(); ++i)
    if (fieldList->item(i)->data(Qt::UserRole).toString().toStdString() == current->name &&
        fieldList->currentRow() != i)
      fieldList->setCurrentRow(i);
}

// Shows the page for the current kind and fills it with the field's shown value, or a message when
// the title has no field of that kind. The notice about remote texts belongs to text fields only
// and is hidden elsewhere.
void TitleEditor::refreshPage(const TitleField* current) {
  if (!current || kind != "Text") hideNotice();
  if (!current) {
    messageLabel->setText(QString("This template has no %1 fields.")
                              .arg(kind == "Text" ? "text" : kind == "Image" ? "image" : "colour"));
    pages->setCurrentIndex(3);
    return;
  }
  const std::string value = shownValue(*current);
  const QString v = QString::fromStdString(value);
  if (kind == "Text") {
    pages->setCurrentIndex(0);
    noteRemoteChange(*current);
    // setPlainText() moves the cursor to the start and clears the undo history, so it runs only
    // when the text really differs; while the operator types, box and value are equal. Otherwise
    // the cursor goes back to its place or to the end of a shorter text: from position 12 to 5 in
    // a text of 5 characters.
    if (textEdit->toPlainText() != v) {
      const int position = textEdit->textCursor().position();
      textEdit->setPlainText(v);
      QTextCursor cursor = textEdit->textCursor();
      cursor.setPosition(std::min(position, int(v.size())));
      textEdit->setTextCursor(cursor);
    }
  } else if (kind == "Image") {
    pages->setCurrentIndex(1);
    // While the box has the focus, a half-typed path must survive refreshes caused by other
    // changes. The colour box below keeps to the same rule.
    if (!imageEdit->hasFocus() && imageEdit->text() != v) imageEdit->setText(v);
    // The field's own value is read as its author may read it; a draft is
    // the operator's.
    const InputState* in = input();
    refreshImagePreview(value, in && in->gt && value == current->value
                                   ? titlePictureFolders(*in->gt, *current)
                                   : std::nullopt);
  } else {
    pages->setCurrentIndex(2);
    colourSwatch->setColour(titles::parseColour(value, Qt::white));
    if (!colourEdit->hasFocus()) colourEdit->setText(v);
  }
}

// A remote caller's text for the field the operator is typing in, or holds
// a draft of, is told above the box: live, the box shows the caller's text
// in place of the operator's; a draft stays, and Update puts it in place of
// the caller's. The notice goes when the operator types on or chooses
// another field.
void TitleEditor::noteRemoteChange(const TitleField& current) {
  const auto seen = seenValues.find(current.name);
  // A field seen for the first time has no earlier value and so counts as unchanged: opening the
  // window or choosing a field raises no notice.
  const bool changed = seen != seenValues.end() && seen->second != current.value;
  // Recorded before the returns below, so that one change is told once and not again at the next
  // refresh.
  seenValues[current.name] = current.value;
  // A text that reached the field since one was held leaves nothing to
  // choose between.
  if (changed && current.origin.remote()) held.erase(current.name);
  // The notice carries the name of its field as a property. When another field is on show, it no
  // longer applies.
  if (remoteNotice->property("field").toString().toStdString() != current.name) hideNotice();
  if (const auto h = held.find(current.name); h != held.end()) {
    showHeld(h->second);
    return;
  }
  heldRow->hide();
  const bool drafted = !live && draft.count(current.name) > 0;
  // Silent for local changes and when the operator is not at this field. A refresh without a new
  // change also ends here and leaves a notice that is already up.
  if (!changed || !current.origin.remote() || !(textEdit->hasFocus() || drafted)) return;
  const QString name = QString::fromStdString(current.name);
  const QString who = QString::fromStdString(current.origin.label());
  const QString text = noticeQuote(current.value);
  remoteNotice->setText(
      drafted ? QStringLiteral("%1 was changed %2 while you edit it, to \u201C%3\u201D. Your draft "
                               "stays here: Update puts it in place of that text.")
                    .arg(name, who, text)
              : QStringLiteral("%1 was changed %2 while you were typing in it: the box now shows "
                               "that text in place of yours.")
                    .arg(name, who));
  remoteNotice->setProperty("field", name);
  remoteNotice->show();
}

// Called with each remote text offered; true means that this window keeps it. It refuses texts for
// other inputs, for fields nobody is editing and while it is closing.
bool TitleEditor::holdRemote(const HeldText& text) {
  if (closing || text.inputKey != key || !editing(text.field)) return false;
  // One text per field: a later one replaces the one still waiting.
  held[text.field] = text;
  // A draft can exist for a field that is not on show. Its text then waits without a notice until
  // noteRemoteChange() finds it when the field is chosen.
  if (kind == "Text")
    if (const TitleField* current = selectedField(); current && current->name == text.field)
      showHeld(text);
  return true;
}

// The parameter hides the member map of the same name. The property set here tells takeHeld() and
// keepMine() which field their buttons mean.
void TitleEditor::showHeld(const HeldText& held) {
  const QString name = QString::fromStdString(held.field);
  const QString who = QString::fromStdString(held.origin.label());
  const QString text = noticeQuote(held.value);
  remoteNotice->setText(
      live ? QStringLiteral("%1 was sent %2 while you type in it: \u201C%3\u201D. Your text stays "
                            "here and on air: Take puts that text in its place.")
                 .arg(name, who, text)
           : QStringLiteral("%1 was sent %2 while you edit it: \u201C%3\u201D. Your draft stays "
                            "here: Update puts it on air, Take puts that text there instead.")
                 .arg(name, who, text));
  remoteNotice->setProperty("field", name);
  remoteNotice->show();
  heldRow->show();
}

// Copies the text before erasing its entry, since the iterator is of no use afterwards. The draft
// of the field goes too, or shownValue() would go on showing it over the text just taken.
void TitleEditor::takeHeld() {
  const std::string name = remoteNotice->property("field").toString().toStdString();
  const auto h = held.find(name);
  if (h == held.end()) return;
  const HeldText text = h->second;
  held.erase(h);
  draft.erase(name);
  hideNotice();
  // The operator's own choice: no notice of a remote change for it.
  seenValues[name] = text.value;
  // The sender stays recorded as the origin, unlike in setValue(), because the operator only chose
  // the text and did not write it. The value goes to the Store even when the window is not live.
  titleedit::updField(key, name, [&](TitleField& f) {
    f.value = text.value;
    f.origin = text.origin;
  });
  refresh();
}

// Only the offer is dropped: the operator's text is still in the box and in the Store or the
// draft, so nothing has to be put back.
void TitleEditor::keepMine() {
  held.erase(remoteNotice->property("field").toString().toStdString());
  hideNotice();
}

// Loads the picture only when something it depends on changed: the value, the image cache's
// generation or the remote caller's folders. Refreshes are frequent, and most would load the same
// file again. An empty list of folders and no list give different keys, "a.png|3|" and "a.png|3".
void TitleEditor::refreshImagePreview(const std::string& value,
                                      const std::optional<QStringList>& remoteFolders) {
  const QString k = QString::fromStdString(value) + "|" +
                    QString::number(titles::imageGeneration()) +
                    (remoteFolders ? "|" + remoteFolders->join('|') : QString());
  if (k == previewKey) return;
  // Stored before loading, so a picture that cannot be loaded is not tried again at each refresh,
  // only once the key changes.
  previewKey = k;
  QImage image;
  if (!value.empty()) {
    const InputState* in = input();
    QString folder;
    if (in && in->gt)
      if (auto tpl = titles::findTemplate(in->gt->templateId)) folder = tpl->folder;
    image =
        titles::loadImage(QString::fromStdString(value), folder, QSize(400, 220), remoteFolders);
  }
  if (image.isNull()) {
    imagePreview->setPixmap(QPixmap());
    imagePreview->setText(value.empty() ? "No image" : "Unable to load image");
    return;
  }
  // The box is no larger than the picture, so a small one is not blown up: 100 x 50 stays as it
  // is, while 800 x 400 is fitted into 400 x 220 in its own proportions.
  const QSize box(std::min(image.width(), 400), std::min(image.height(), 220));
  imagePreview->setPixmap(
      QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Fills the template box, grouped under a heading for each category that has templates. Needs an
// input that is a title, which refresh() has checked. The box is rebuilt only when the current
// template or the list of ids and names changed, since the refreshes for each keystroke come
// through here too.
void TitleEditor::refreshTemplates() {
  const InputState* in = input();
  const std::string& current = in->gt->templateId;
  const auto templates = titleTemplates(0, 0);
  std::string signature = current;
  for (const TitleTemplateInfo& t : templates) signature += "\x1E" + t.id + "\x1E" + t.name;
  if (signature == templateSignature) return;
  templateSignature = signature;
  const QSignalBlocker block(templateCombo);
  auto* model = new QStandardItemModel(templateCombo);
  int currentRow = -1;
  // A current template that no longer exists gets a first row with its id, so the box doesn't show
  // some other template as the current one.
  if (!titleTemplateExists(current)) {
    auto* item = new QStandardItem(QString::fromStdString(current));
    item->setData(QString::fromStdString(current), Qt::UserRole);
    model->appendRow(item);
    currentRow = 0;
  }
  for (const std::string& category : titleCategories()) {
    bool header = false;
    for (const TitleTemplateInfo& t : templates) {
      if (t.category != category) continue;
      if (!header) {
        auto* head = new QStandardItem(QString::fromStdString(category));
        // Headings can't be chosen. Their data is an empty id, which switchTemplate() ignores as
        // well.
        head->setFlags(Qt::NoItemFlags);
        QFont bold = head->font();
        bold.setWeight(QFont::Bold);
        head->setFont(bold);
        head->setData(QString(), Qt::UserRole);
        model->appendRow(head);
        header = true;
      }
      auto* item = new QStandardItem("    " + QString::fromStdString(t.name));
      item->setData(QString::fromStdString(t.id), Qt::UserRole);
      // The row count before appending is the number the new row will get: after one heading it is
      // 1.
      if (t.id == current) currentRow = model->rowCount();
      model->appendRow(item);
    }
  }
  templateCombo->setModel(model);  // deletes the model it owned before
  if (currentRow >= 0) templateCombo->setCurrentIndex(currentRow);
}

// Needs an input that is a title, as refresh() ensures. The list is rebuilt when the selection or
// a preset's text changed; the buttons are set every time.
void TitleEditor::refreshPresets() {
  const TitleState& gt = *input()->gt;
  std::string signature = std::to_string(gt.selectedPreset);
  for (const std::string& preset : gt.presets) signature += "\x1E" + preset;
  if (signature != presetSignature) {
    presetSignature = signature;
    presetList->clear();
    for (std::size_t i = 0; i < gt.presets.size(); ++i) {
      auto* item = new QListWidgetItem(
          QString("%1   %2").arg(i + 1).arg(titleedit::presetSummary(gt.presets[i], int(i))));
      // The preset's index from 0, while the row shows it from 1.
      item->setData(Qt::UserRole, int(i));
      item->setToolTip(QString::fromStdString(gt.presets[i]).toHtmlEscaped());
      presetList->addItem(item);
      if (int(i) == gt.selectedPreset) presetList->setCurrentItem(item);
    }
    if (gt.presets.empty()) {
      auto* item = new QListWidgetItem("No presets");
      // Marks the row that only says there are no presets. It is enabled but not selectable, and
      // the click handler ignores it.
      item->setData(Qt::UserRole, -1);
      item->setFlags(Qt::ItemIsEnabled);
      item->setForeground(QColor("#8A939C"));
      presetList->addItem(item);
    }
  }
  const bool any = !gt.presets.empty();
  removePresetButton->setEnabled(any);
  clearPresetsButton->setEnabled(any);
  exportPresetsButton->setEnabled(any);
  // With a single preset there is nothing to step to.
  previousPresetButton->setEnabled(gt.presets.size() >= 2);
  nextPresetButton->setEnabled(gt.presets.size() >= 2);
}

// Runs from the timer and from each refresh, and does nothing while the text tools are hidden.
// Text and style are set only when they differ, because setting a style sheet makes Qt style the
// label again, several times a second for nothing.
void TitleEditor::updateCountdownDisplay() {
  const InputState* in = input();
  if (!in || !in->gt || textTools->isHidden()) return;
  const Countdown& c = in->gt->countdown;
  const QString text = QString::fromStdString(titleCountdownDisplay(c, titleClockMs()));
  if (countdownLabel->text() != text) countdownLabel->setText(text);
  // A paused countdown still counts as running, so `running` is tested first: grey when stopped,
  // amber when paused, green when counting.
  const QString colour = !c.running ? "#8A939C" : c.paused ? "#E8A33A" : "#3CC83C";
  const QString style = "font-family: Menlo, Consolas, monospace; color:" + colour + ";";
  if (countdownLabel->styleSheet() != style) countdownLabel->setStyleSheet(style);
}

// Ignores an empty id, which headings carry, and a choice that leads to the template already in
// use. The old name is read before the update, which replaces the template id it comes from.
void TitleEditor::switchTemplate(const std::string& id) {
  const InputState* in = input();
  if (id.empty() || !in || !in->gt || titleTemplateId(id) == in->gt->templateId) return;
  const std::string oldName = titleTemplateName(in->gt->templateId);
  const std::string newName = titleTemplateName(id);
  titleedit::updGt(key, [&](TitleState& gt, InputState& input) {
    switchTitleTemplate(gt, id);
    // The input is renamed only while it still bears the old template's name; a title the operator
    // gave it stays.
    if (input.title == oldName && !newName.empty()) input.title = newName;
  });
  // Selection, drafts and held texts go by field names of the old template, which may mean nothing
  // or something else in the new one.
  selected.clear();
  draft.clear();
  held.clear();
  listSignature.clear();
  refresh();
}

// The dialog works on a local copy, so a cancel leaves the title alone; Apply and OK write through
// the callback. The field's name is copied because the pointer may no longer hold once the title
// changes while the dialog is open.
void TitleEditor::fontDlg() {
  const TitleField* field = selectedTextField();
  if (!field) return;
  const std::string name = field->name;
  FontValue value = titleedit::fontValueFor(input()->gt->templateId, *field);
  titleedit::fontDialog(this, value, [this, name](const FontValue& v) {
    titleedit::updField(key, name, [&](TitleField& f) { titleedit::writeFontValue(f, v); });
  });
}

// Steps from the size in force for the field, which fontValueFor() works out with the template's
// help, and stores the result as the field's own size. `step` is 1 or -1 from the tool bar.
void TitleEditor::bumpSize(int step) {
  const TitleField* field = selectedTextField();
  if (!field) return;
  const double size =
      titleedit::bumpedSize(titleedit::fontValueFor(input()->gt->templateId, *field).size, step);
  titleedit::updField(key, field->name, [size](TitleField& f) { f.fontSize = size; });
}

void TitleEditor::colourDlg() {
  const TitleField* field = selectedTextField();
  if (!field) return;
  const std::string name = field->name;
  std::string text = field->colour.value_or(std::string());
  // A field without a colour of its own starts the dialog at the template's default, or at white
  // when the template gives none.
  if (!field->colour) {
    const auto defaults = titleFieldDefaults(input()->gt->templateId);
    auto it = defaults.find(name);
    text = it != defaults.end() ? it->second.colour : "#FFFFFF";
  }
  const QColor chosen = titles::pickColour(this, titles::parseColour(text, Qt::white), "Text Colour");
  // Invalid means cancelled: the field then keeps its colour, or stays without one.
  if (!chosen.isValid()) return;
  titleedit::updField(key, name, [&](TitleField& f) { f.colour = titles::cssHex(chosen).toStdString(); });
}

// The page has to change to text before anything is inserted, because the textChanged handler
// writes to the field selected for the current kind. The insertion itself runs that handler, so it
// goes on air or into the draft like typed text. A selection in the box is replaced.
void TitleEditor::insertIntoText(const QString& text) {
  if (kind != "Text") {
    kind = "Text";
    listSignature.clear();
    refresh();
  }
  if (!selectedTextField()) return;
  textEdit->setFocus();
  textEdit->textCursor().insertText(text);
}

void TitleEditor::bindDataSource() {
  if (const TitleField* field = selectedField()) {
    const std::string name = field->name;
    titleedit::dataSourceDialog(this, key, name);
  }
  // The input may have been removed while the dialog was open. Otherwise the refresh also corrects
  // the button, which the click has toggled.
  if (input()) refresh();
}

// Nothing changes until the file has been read and understood; a failure at either step shows a
// message and leaves the presets as they were.
void TitleEditor::importPresets() {
  const QString path = chooseOpenFile(this, "Import Presets", QString(),
                                      "Title Presets (*.json *.csv *.txt);;All files (*)");
  if (path.isEmpty()) return;
  QString reason;
  const auto bytes = readRegularFile(path, kMaxPresetFile, &reason);
  if (!bytes) {
    showError("Unable to import presets: cannot read " + path, "Brivane");
    return;
  }
  // The names of the title's text fields, in the title's order, for the reader of the preset file.
  std::vector<std::string> textFields;
  if (const InputState* in = input(); in && in->gt)
    for (const TitleField& field : in->gt->fields)
      if (field.type == "Text") textFields.push_back(field.name);
  QString error;
  const auto presets = titleedit::readPresetFile(*bytes, path, textFields, &error);
  if (!presets) {
    showError(QString("Unable to import presets: %1").arg(error), "Brivane");
    return;
  }
  titleedit::updGt(key, [&](TitleState& gt, InputState&) {
    // Imported presets go after the existing ones, so the index of the selected preset still
    // points to the same one.
    gt.presets.insert(gt.presets.end(), presets->begin(), presets->end());
  });
  showToast(QString("%1 preset(s) imported").arg(presets->size()), 2500);
}

// Suggests a file named after the input: "Results" gives "Results Presets.json". A cancelled
// dialog returns an empty path and nothing is written.
void TitleEditor::exportPresets() {
  const InputState* in = input();
  if (!in || !in->gt) return;
  const QString path = chooseSaveFile(this, "Export Presets",
                                      QString::fromStdString(in->title) + " Presets.json",
                                      "Title Presets (*.json)");
  if (path.isEmpty()) return;
  const QByteArray bytes = titleedit::presetFileBytes(input()->gt->presets);
  // The file is written as a whole or reported as failed, so an export that breaks off doesn't
  // leave half a file under the chosen name.
  if (writeFileAtomically(path, bytes) != AtomicWriteResult::Written)
    showError("Unable to write " + path, "Brivane");
}

}  // namespace

// Returns null for an unknown input, and with a message for one that is not a title. An open
// editor of the same input is brought to the front with its draft untouched.
Window* showTitleEditor(Engine& engine, const std::string& key) {
  const InputState* input = std::as_const(Store::get()).input(key);
  if (!input) return nullptr;
  if (!input->gt) {
    showToast(QString::fromStdString(input->title) + " is not a title", 2500);
    return nullptr;
  }
  // Creates an empty entry for a new key. The reference stays valid until the window is stored in
  // it below, since a std::map doesn't move its elements.
  QPointer<TitleEditor>& entry = registry()[key];
  if (entry) {
    entry->show();
    entry->raise();
    entry->activateWindow();
    return entry;
  }
  auto* editor = new TitleEditor(engine, key);
  editor->hideFooter();
  editor->setMinimumSize(760, 480);
  editor->build();
  editor->refresh();
  // Registered after the first refresh, when the notice widgets that holdRemote() uses exist. The
  // destructor takes the registration back.
  editor->holderId =
      TextHolders::add([editor](const HeldText& text) { return editor->holdRemote(text); });
  // Changes that concern only running time or other inputs are skipped: the countdown label has
  // its own timer, and a full refresh for each tick would be wasted. With the editor as context,
  // the connection ends with the window.
  QObject::connect(&Store::get(), &Store::changed, editor, [editor](const StoreChange& change) {
    if (change.runTimeOnly() || !change.touchesInput(editor->key)) return;
    editor->refresh();
  });
  editor->countdownTimer.setInterval(150);
  QObject::connect(&editor->countdownTimer, &QTimer::timeout, editor,
                   [editor] { editor->updateCountdownDisplay(); });
  editor->countdownTimer.start();
  entry = editor;
  // Set only for a new window; bringing an open one to the front does not change it.
  lastOpened() = editor;
  editor->show();
  editor->raise();
  return editor;
}

Window* openTitleEditorWindow(Engine& engine, const std::string& key) {
  return showTitleEditor(engine, key);
}

// Looks up without adding an entry for an unknown key. Null also when the window has been closed
// and deleted since.
Window* titleEditorOf(const std::string& key) {
  auto it = registry().find(key);
  return it != registry().end() ? it->second.data() : nullptr;
}

Window* lastTitleEditor() { return lastOpened().data(); }

}  // namespace brv
