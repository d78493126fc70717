// The Add Input dialog: a category list of every kind of input on the left,
// the page of the chosen kind on the right, and OK turning the page's answer
// into new inputs at the chosen number. Opened with the key of an existing
// input it gives that input a new source instead (see change_input.h).
//
// Pages are built the first time they are shown and live as long as the
// dialog. A page answers OK through its result function: the inputs to
// create, or none with an error text that the dialog shows.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/registries/input_pages.h"
#include "state/input_source.h"
#include "ui/kit/window.h"

class QHBoxLayout;
class QLabel;
class QListWidget;
class QPoint;
class QSpinBox;
class QStackedWidget;
class QVBoxLayout;

namespace brv {

class Engine;

struct InputState;

// One input a page asks to create.
struct AddedInput {
  std::string type;
  InputSource source;
  std::string title;                          // empty: the type's default title
  std::function<void(InputState&)> init;      // run on the new input's state
  bool openTitleEditor = false;               // open the Title Editor after adding
};
using PageResult = std::function<std::vector<AddedInput>(QString& error)>;

class InputSelect : public Window {
  Q_OBJECT
 public:
  // Adds (or replaces) inputs through `engine`'s input list.
  InputSelect(Engine& engine, const QString& page, const std::string& replaceKey,
              QWidget* parent = nullptr);
  ~InputSelect() override;

  const std::string replaceKey;  // empty when adding
  bool replaced = false;         // OK gave replaceKey a new source
  bool showHidden = false;

  QListWidget* categories = nullptr;
  QStackedWidget* stack = nullptr;
  QSpinBox* number = nullptr;
  QLabel* numberLabel = nullptr;
  std::map<QString, QWidget*> pages;
  std::vector<std::pair<QString, QString>> order;  // page name, icon name
  std::map<QString, PageResult> results;

  // Refills the category list and selects `page` (empty: keep the current).
  void fill(const QString& page = QString());
  void selectPage(const QString& name);
  // The current page's name ("Video" when none is current).
  QString currentName() const;
  // The page on the stack for the current row (built on first use).
  QWidget* currentPage() const;
  void ok();

  // The page for a name; registers its result function.
  QWidget* build(const QString& name);

  // File pages: paths, the chosen index and the error text give the records.
  using FileResult = std::function<std::vector<AddedInput>(const QStringList& paths, int index, QString& error)>;
  using FileOptions = std::function<void(QVBoxLayout* body, QHBoxLayout* bottom)>;
  QWidget* filePage(const QString& key, const QString& hint, const QString& filter, bool several,
                    bool folder, const FileOptions& options, const FileResult& result);
  QWidget* listPage();
  QWidget* cameraPage();
  QWidget* desktopPage();
  QWidget* streamPage();
  QWidget* replayPage();
  QWidget* delayPage();
  QWidget* colourPage();
  QWidget* audioInputPage();
  QWidget* titlePage();
  QWidget* virtualSetPage();
  QWidget* browserPage();
  QWidget* callPage();
  QWidget* telestratorPage();
  QWidget* zoomPage();

 private:
  Engine& engine_;
  QWidget* builtInPage(const QString& name);
  QWidget* registeredPage(const InputPageRegistry::Page& page);
  void showCurrent();
  void contextMenu(const QPoint& pos);

  QString building_;  // the page being built
};

// The settings store of the dialog's lists (favourites, hidden pages,
// recent paths, stream addresses).
QStringList readSetting(const QString& key);
void writeSetting(const QString& key, const QStringList& value);
void removeSetting(const QString& key);

// Runs the dialog for adding, modally; returns when it closed.
void openInputSelect(Engine& engine, const QString& page);
// Shows the dialog for adding without waiting (it deletes itself on close).
InputSelect* showInputSelectModeless(Engine& engine, const QString& page);
// Pictures the dialog on a page ("Page#Tab" switches to a tab first).
bool snapshotInputSelect(Engine& engine, const QString& choice, const QString& path);

}  // namespace brv
