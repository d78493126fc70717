// The List page: an ordered play list of video and audio files, filled from
// files and M3U play lists, that becomes one List input.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <memory>

#include "state/input_state.h"
#include "ui/inputselect/input_select.h"
#include "ui/inputselect/page_parts.h"
#include "ui/inputselect/playlist_file.h"
#include "ui/inputselect/tables.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"

namespace brv {

// Builds the page and registers the function that later turns it into an input. The list widget
// itself holds the data: its rows, from top to bottom, are the play order.
QWidget* InputSelect::listPage() {
  PageBody body = pageBody();
  auto* files = new QListWidget;
  files->setObjectName("listFiles");
  files->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Dragging moves rows within the list, which is how the user changes the play order.
  files->setDragDropMode(QAbstractItemView::InternalMove);
  body.layout->addWidget(files, 1);
  auto* bottom = new QHBoxLayout;
  auto* add = new QPushButton("Add");
  auto* remove = new QPushButton("Remove");
  auto* clear = new QPushButton("Clear");
  auto* interlaced = new QCheckBox("Selected video is interlaced");
  auto* shuffle = new QCheckBox("Shuffle");
  bottom->addWidget(add);
  bottom->addWidget(remove);
  bottom->addWidget(clear);
  bottom->addSpacing(12);
  bottom->addWidget(interlaced);
  bottom->addStretch(1);
  bottom->addWidget(shuffle);
  body.layout->addLayout(bottom);

  // A play list is replaced by its entries at once, so the rows hold the entries and not the play
  // list's own path. One that cannot be read adds nothing, and the remaining chosen files are
  // still handled.
  connect(add, &QPushButton::clicked, this, [this, files] {
    const QStringList chosen =
        chooseOpenFiles(this, "Add", QString(),
                        fileFilter("Video / Audio / PlayList",
                                   VIDEO_EXTENSIONS + AUDIO_EXTENSIONS + QStringList{"m3u", "m3u8"}));
    for (const QString& path : chosen) {
      if (!isPlaylistName(path)) {
        files->addItem(path);
        continue;
      }
      QStringList entries;
      QString reason;
      if (readPlaylist(path, &entries, &reason))
        files->addItems(entries);
      else {
        qWarning("Add Input: play list %s not read: %s", qPrintable(path), qPrintable(reason));
        showToast("Unable to read playlist", 2500);
      }
    }
  });
  // Deleting a QListWidgetItem also takes it out of its list. selectedItems returns a separate
  // list, so the loop is not disturbed by the removals.
  connect(remove, &QPushButton::clicked, this, [files] { qDeleteAll(files->selectedItems()); });
  connect(clear, &QPushButton::clicked, files, &QListWidget::clear);

  // Reads the widgets when called, so it needs the page to be alive. An empty list sets the error
  // and returns no input.
  results["List"] = [files, interlaced, shuffle](QString& error) {
    if (files->count() == 0) {
      error = "Please add at least one file to the List.";
      return std::vector<AddedInput>();
    }
    std::vector<std::string> paths;
    for (int i = 0; i < files->count(); ++i) paths.push_back(files->item(i)->text().toStdString());
    AddedInput choice;
    choice.type = "List";
    choice.source.files = paths;
    // The mark belongs to the one source that holds all the files, not to single rows.
    if (interlaced->isChecked()) choice.source.interlaced = true;
    const bool shuffled = shuffle->isChecked();
    // Captures copies of the paths and the shuffle choice, so it can run without the page. A file
    // added twice gives two items.
    choice.init = [paths, shuffled](InputState& in) {
      ListState list;
      for (const std::string& p : paths) list.items.push_back({p, true, std::nullopt});
      list.shuffle = shuffled;
      list.autoPlayFirst = false;
      list.autoPlayNext = true;
      in.list = list;
    };
    return std::vector<AddedInput>{choice};
  };
  return withBanner("List supports Video, Audio and PlayList (M3U) files.", body.widget);
}

}  // namespace brv
