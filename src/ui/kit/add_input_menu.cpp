/*
 * Builds the Add Input pop-up afresh for each call and connects every entry to one of three
 * outcomes. Plain entries add an input of their type at once, "Browse..." entries add one only
 * after a file or folder is chosen, and the rest open the input select dialog, on a named page or
 * with no page given. Both adding routes end in addInput, which hands the type and source to the
 * caller's InputList.
 */
#include "ui/kit/add_input_menu.h"

#include <QMenu>
#include <QStandardPaths>

#include "app/registries/ui_catalog.h"
#include "engine/engine.h"
#include "engine/inputs/input_list.h"
#include "state/input_source.h"
#include "ui/kit/icons.h"
#include "ui/kit/modal.h"
#include "ui/kit/shell.h"
#include "ui/kit/toast.h"
#include "ui/kit/window_registry.h"

namespace brv {

namespace {

// With no path, the source keeps its default path.
void addInput(InputList& inputs, const char* type, const QString& path = QString()) {
  InputSource source;
  if (!path.isEmpty()) source.path = path.toStdString();
  inputs.add(type, source, std::string());
}

void openInputSelect(const QString& page) {
  // The opener is a callback held by UiCatalog and may be unset; the operator then gets a toast
  // instead of a dialog.
  if (const auto& open = UiCatalog::openInputSelect())
    open(page);
  else
    showToast(comingInNextBuild("inputSelect"), 2500);
}

void browseFile(InputList& inputs, const char* type) {
  const QString path = chooseOpenFile(
      shellWindow(), "Open", QStandardPaths::writableLocation(QStandardPaths::MoviesLocation),
      addInputFilter(type));
  // An empty path means the chooser was cancelled, so nothing is added.
  if (!path.isEmpty()) addInput(inputs, type, path);
}

void browseFolder(InputList& inputs) {
  const QString path = chooseDirectory(shellWindow(), "Select Folder", QString());
  if (!path.isEmpty()) addInput(inputs, "Photos", path);
}

}  // namespace

// Qt separates the choices of a file dialog by ";;", and the first is the one preselected. A type
// not named here gets "All files (*)" alone.
QString addInputFilter(const QString& type) {
  if (type == "Video")
    return "Video (*.mp4 *.mov *.m4v *.webm *.mkv *.avi *.mpg *.mpeg *.ts *.mts *.m2ts *.wmv "
           "*.flv *.mxf *.gif);;All files (*)";
  if (type == "Image")
    return "Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp *.tif *.tiff *.tga);;All files (*)";
  if (type == "AudioFile")
    return "Audio (*.mp3 *.wav *.m4a *.aac *.flac *.ogg *.opus *.wma *.aiff);;All files (*)";
  if (type == "PowerPoint")
    return "Presentations (*.pptx *.pptm *.ppsx *.ppsm *.potx *.ppt *.pps *.key *.odp "
           "*.pdf);;All files (*)";
  return "All files (*)";
}

void showAddInputMenu(InputList& inputs, const QPoint& globalPos) {
  QMenu menu;
  const auto item = [&menu, &inputs](const QString& text, const char* type) {
    // The handler keeps the `type` pointer, not a copy of the text, so callers must pass a string
    // that outlives the menu, as the literals below do. `inputs` is held by reference as well.
    QObject::connect(menu.addAction(text), &QAction::triggered,
                     [&inputs, type] { addInput(inputs, type); });
  };
  const auto browse = [&menu, &inputs](const QString& title, const char* type) {
    QMenu* sub = menu.addMenu(title);
    QObject::connect(sub->addAction("Browse..."), &QAction::triggered,
                     [&inputs, type] { browseFile(inputs, type); });
  };
  item("Blank", "Blank");
  item("Colour Bars", "ColourBars");
  browse("Video", "Video");
  QMenu* title = menu.addMenu("Title");
  QObject::connect(title->addAction("More..."), &QAction::triggered,
                   [] { openInputSelect("Title"); });
  item("List", "List");
  browse("Image", "Image");
  QMenu* photos = menu.addMenu("Photos");
  QObject::connect(photos->addAction("Browse..."), &QAction::triggered,
                   [&inputs] { browseFolder(inputs); });
  browse("PowerPoint", "PowerPoint");
  // The title and the type differ here: the entry reads "Audio", while the filter and the new
  // input use "AudioFile".
  browse("Audio", "AudioFile");
  item("Zoom", "Zoom");
  menu.addSeparator();
  item("Mix", "Mix");
  item("Output", "Output");
  item("Preview", "Preview");
  bool first = true;
  for (const InputPage& page : InputPageRegistry::list()) {
    if (!page.inMenu) continue;
    // The separator waits for the first page that is really listed. If no page has inMenu set,
    // only the one above "More" is drawn, not two in a row.
    if (first) menu.addSeparator();
    first = false;
    QAction* action = menu.addAction(
        icon(page.icon.isEmpty() ? QString("grid") : page.icon, QColor(0xD8, 0xDA, 0xDD), 16),
        page.name);
    // The handler gets its own copy of the name, so it does not depend on the registry's entry.
    const QString name = page.name;
    QObject::connect(action, &QAction::triggered, [name] { openInputSelect(name); });
  }
  menu.addSeparator();
  QAction* more = menu.addAction("More");
  QFont bold = more->font();
  bold.setWeight(QFont::Bold);
  more->setFont(bold);
  QObject::connect(more, &QAction::triggered, [] { openInputSelect(QString()); });
  runMenu(menu, globalPos);
}

}  // namespace brv
