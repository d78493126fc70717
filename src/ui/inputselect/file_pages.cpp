// The file pages (Video, DVD, Image, Photos, PowerPoint, Audio, Image
// Sequence / Stinger) with their recent paths, the fixed Telestrator and
// Zoom pages, and the choice of the page that serves a name.
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <memory>

#include "app/store.h"
#include "ui/inputselect/input_select.h"
#include "ui/inputselect/page_parts.h"
#include "ui/inputselect/tables.h"
#include "ui/kit/modal.h"

namespace brv {

namespace {

using Box = std::shared_ptr<QPointer<QCheckBox>>;

// The holder is created before its check box exists, filled by optionBox and read when OK is
// pressed. An unfilled holder or a destroyed box counts as not ticked.
bool ticked(const Box& box) { return box && *box && (*box)->isChecked(); }

QCheckBox* optionBox(QHBoxLayout* bottom, const Box& holder, const QString& label, bool checked,
                     bool enabled, const QString& tip) {
  auto* box = new QCheckBox(label);
  box->setChecked(checked);
  box->setEnabled(enabled);
  box->setToolTip(tip);
  // The row already ends with the stretch and the Clear button, so count() - 2 is the place just
  // before the stretch. The first box goes to index 0, the second, with three entries present, to
  // index 1, which keeps the boxes in call order on the left.
  bottom->insertWidget(bottom->count() - 2, box);
  *holder = box;
  return box;
}

// The title is left at its default here.
AddedInput pathInput(const char* type, const QString& path) {
  AddedInput choice;
  choice.type = type;
  choice.source.path = path.toStdString();
  return choice;
}

// Where Browse starts: the folder of the path in the field, else the
// user's folder for the page's kind of file (Videos, Pictures, Music,
// Documents), else the home folder. An empty start let the dialog open in
// the working folder and then in whatever folder the last one visited.
QString browseStart(const QString& key, const QString& text) {
  const QString typed = text.trimmed();
  if (!typed.isEmpty()) {
    const QFileInfo info(typed);
    // For "/media/clips/a.mp4" this is "/media/clips", even if the file itself does not exist. If
    // that folder is missing as well, the search goes on with the standard folders.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (QFileInfo(folder).isDir()) return folder;
  }
  // Documents serves the keys not named below, such as "ppt".
  QStandardPaths::StandardLocation kind = QStandardPaths::DocumentsLocation;
  if (key == "video" || key == "dvd") kind = QStandardPaths::MoviesLocation;
  if (key == "image" || key == "photos" || key == "sequence")
    kind = QStandardPaths::PicturesLocation;
  if (key == "audio") kind = QStandardPaths::MusicLocation;
  const QString standard = QStandardPaths::writableLocation(kind);
  // The standard location can be empty or not yet created, and the home folder then takes its
  // place.
  return QFileInfo(standard).isDir() ? standard : QDir::homePath();
}

}  // namespace

// Common body of the file pages. Browse offers a folder, several files or one file; folder is
// tested first, so it wins over several. The options callback adds check boxes to the bottom row,
// and result turns the chosen paths into inputs. It receives a list that is not empty and a valid
// index of the path in the field.
QWidget* InputSelect::filePage(const QString& key, const QString& hint, const QString& filter,
                               bool several, bool folder, const FileOptions& options,
                               const FileResult& result) {
  PageBody body = pageBody();
  auto* pathRow = new QHBoxLayout;
  auto* pathField = new QLineEdit;
  auto* browse = new QPushButton("Browse");
  pathRow->addWidget(pathField, 1);
  pathRow->addWidget(browse);
  body.layout->addLayout(pathRow);
  auto* pathList = new QListWidget;
  body.layout->addWidget(pathList, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  auto* clear = new QPushButton("Clear");
  bottom->addWidget(clear);
  body.layout->addLayout(bottom);
  // Must follow the adding of the stretch and the Clear button, because optionBox counts back from
  // them. Pages without options pass an empty function.
  if (options) options(body.layout, bottom);

  const QString recentKey = "recent/" + key;
  // Paths that no longer exist are left out of the list but stay in the stored setting, so a file
  // on a drive that is plugged in again reappears.
  for (const QString& path : readSetting(recentKey))
    if (QFileInfo::exists(path)) pathList->addItem(path);

  // Holds what the last Browse picked, shared by the three lambdas below. The visible list cannot
  // serve for this, as it starts out with recent paths that must not all be added on OK.
  auto selection = std::make_shared<QStringList>();
  connect(pathList, &QListWidget::currentTextChanged, pathField, [pathField](const QString& text) {
    // Clearing the list reports an empty current text. Ignoring it keeps a typed path from being
    // wiped.
    if (!text.isEmpty()) pathField->setText(text);
  });
  connect(pathList, &QListWidget::itemDoubleClicked, this, [this] { ok(); });
  connect(browse, &QPushButton::clicked, this,
          [this, key, pathField, pathList, selection, filter, several, folder] {
            QStringList inputsToAdd;
            const QString start = browseStart(key, pathField->text());
            if (folder) {
              const QString typed = pathField->text().trimmed();
              // A typed path is passed on as it stands, so the dialog gets that very folder and
              // not the fallback that browseStart might choose.
              const QString dir =
                  chooseDirectory(this, "Select Folder", typed.isEmpty() ? start : typed);
              if (!dir.isEmpty()) inputsToAdd << dir;
            } else if (several) {
              inputsToAdd = chooseOpenFiles(this, "Open", start, filter);
            } else {
              const QString file = chooseOpenFile(this, "Open", start, filter);
              if (!file.isEmpty()) inputsToAdd << file;
            }
            // A cancelled dialog leaves the field, the list and the earlier selection untouched.
            if (inputsToAdd.isEmpty()) return;
            *selection = inputsToAdd;
            pathList->clear();
            pathList->addItems(inputsToAdd);
            pathList->setCurrentRow(0);
            // The first picked path goes into the field. As it is part of the selection, OK then
            // takes the whole selection and not just this one.
            pathField->setText(inputsToAdd.front());
          });
  // Forgets the stored recent paths of this page too, not only what is on show.
  connect(clear, &QPushButton::clicked, this, [pathField, pathList, selection, recentKey] {
    selection->clear();
    pathList->clear();
    pathField->clear();
    removeSetting(recentKey);
  });

  // building_ holds the page's name only while build() runs, so it is read here, at construction,
  // to file the function under the right name. A file page made outside build() would be filed
  // under an empty one.
  results[building_] = [pathField, selection, folder, recentKey, result](QString& error) {
    const QString text = pathField->text().trimmed();
    QStringList paths;
    // After picking a.mp4 and b.mp4, OK adds both as long as the field is empty or names one of
    // them. Typing the path of c.mp4 instead adds c.mp4 alone.
    if (!selection->isEmpty() && (text.isEmpty() || selection->contains(text)))
      paths = *selection;
    else if (!text.isEmpty())
      paths << text;
    if (paths.isEmpty()) {
      error = folder ? "Please select a folder." : "Please select a file to open.";
      return std::vector<AddedInput>();
    }
    // indexOf gives -1 when the field is empty, and the first path is used then. With b.mp4 in the
    // field of the example above the index is 1.
    const int index = std::max<int>(0, static_cast<int>(paths.indexOf(text)));
    QStringList recent = readSetting(recentKey);
    // Removing the path before putting it in front keeps the recent list free of duplicates,
    // newest first and at most 20 long. Just the path at index is remembered, not the others of a
    // multiple selection.
    recent.removeAll(paths[index]);
    recent.prepend(paths[index]);
    while (recent.size() > 20) recent.removeLast();
    writeSetting(recentKey, recent);
    return result(paths, index, error);
  };
  return withBanner(hint, body.widget);
}

// Maps a page name to its widget. The file pages are described here through filePage, the others
// have builders of their own. An unknown name gives a null pointer, which build() replaces with a
// blank widget.
QWidget* InputSelect::builtInPage(const QString& name) {
  if (name == "Video") {
    auto alpha = std::make_shared<QPointer<QCheckBox>>();
    auto interlaced = std::make_shared<QPointer<QCheckBox>>();
    return filePage(
        "video", "Select the Video file to open.",
        fileFilter("Video", VIDEO_EXTENSIONS + AUDIO_EXTENSIONS), true, false,
        [alpha, interlaced](QVBoxLayout*, QHBoxLayout* bottom) {
          // Checked and disabled, so the user cannot change it and the inputs of this page are
          // marked as having alpha.
          optionBox(bottom, alpha, "Video contains Alpha Channel", true, false,
                    "Brivane uses the alpha channel of a file automatically when the file has one");
          optionBox(bottom, interlaced, "Video is Interlaced", false, true,
                    "Deinterlace the input (Input Settings ▸ General ▸ Deinterlace) with the "
                    "method of Settings ▸ Decoders");
        },
        [alpha, interlaced](const QStringList& paths, int, QString&) {
          std::vector<AddedInput> inputsToAdd;
          for (const QString& path : paths) {
            const QString suffix = fileSuffix(path);
            // The suffix decides the type, since the filter also offers audio files and a path can
            // be typed freely. A suffix that is neither audio nor image, or is missing, gives
            // "Video".
            AddedInput choice = pathInput(AUDIO_EXTENSIONS.contains(suffix)   ? "AudioFile"
                                 : IMAGE_EXTENSIONS.contains(suffix) ? "Image"
                                                                     : "Video",
                                 path);
            if (ticked(alpha)) choice.source.alpha = true;
            if (ticked(interlaced)) choice.source.interlaced = true;
            inputsToAdd.push_back(std::move(choice));
          }
          return inputsToAdd;
        });
  }
  if (name == "DVD")
    return filePage("dvd", "Select the DVD or DVD Folder you wish to play.",
                    fileFilter("DVD / Video Files", QStringList{"ifo", "vob", "iso"} + VIDEO_EXTENSIONS),
                    false, false, {}, [](const QStringList& paths, int index, QString&) {
                      // A single input, made from the path in the field.
                      return std::vector<AddedInput>{pathInput("DVD", paths[index])};
                    });
  if (name == "Image")
    return filePage("image", "This input is for single images such as JPEG, PNG and BMP files.",
                    fileFilter("Images", IMAGE_EXTENSIONS), true, false, {},
                    [](const QStringList& paths, int, QString&) {
                      std::vector<AddedInput> inputsToAdd;
                      // One input per picked file, in the order of the selection. The index is of
                      // no interest here.
                      for (const QString& path : paths) inputsToAdd.push_back(pathInput("Image", path));
                      return inputsToAdd;
                    });
  if (name == "Photos") {
    auto thumbs = std::make_shared<QPointer<QCheckBox>>();
    return filePage(
        "photos", "Select an entire folder of photos to display as a SlideShow.", QString(), false,
        true,
        [thumbs](QVBoxLayout*, QHBoxLayout* bottom) {
          optionBox(bottom, thumbs, "Disable Thumbnails", false, false,
                    "Brivane does not make thumbnails of the photos folder");
        },
        [](const QStringList& paths, int index, QString&) {
          // The folder as a whole becomes one input; its photos are not listed at this point.
          return std::vector<AddedInput>{pathInput("Photos", paths[index])};
        });
  }
  if (name == "PowerPoint")
    return filePage(
        "ppt",
        "LibreOffice is used when installed (save and close any open "
        "copy first). Without it Brivane draws .pptx slides itself.",
        fileFilter("Presentations", {"pptx", "pptm", "ppsx", "ppsm", "potx", "ppt", "pps", "key",
                                     "odp", "pdf"}),
        false, false, {}, [](const QStringList& paths, int index, QString&) {
          return std::vector<AddedInput>{pathInput("PowerPoint", paths[index])};
        });
  if (name == "Audio")
    return filePage("audio", "Select an Audio file such as MP3 or WAV.",
                    fileFilter("Audio", AUDIO_EXTENSIONS), true, false, {},
                    [](const QStringList& paths, int, QString&) {
                      std::vector<AddedInput> inputsToAdd;
                      // Unlike the Video page, this one does not look at the suffix: whatever path
                      // is given becomes an "AudioFile" input.
                      for (const QString& path : paths) inputsToAdd.push_back(pathInput("AudioFile", path));
                      return inputsToAdd;
                    });
  if (name == "Image Sequence / Stinger") {
    auto alpha = std::make_shared<QPointer<QCheckBox>>();
    return filePage(
        "sequence",
        "Select the first image of an image sequence, or a video file to use as a Stinger.",
        fileFilter("Image Sequence / Video", IMAGE_EXTENSIONS + VIDEO_EXTENSIONS), false, false,
        [alpha](QVBoxLayout*, QHBoxLayout* bottom) {
          optionBox(bottom, alpha, "Contains Alpha Channel", true, false,
                    "Brivane uses the alpha channel of the images / video automatically");
        },
        [alpha](const QStringList& paths, int index, QString&) {
          const QString inputsToAdd = paths[index];
          QString path = inputsToAdd;
          // An image stands for the folder it lies in, so "/shots/a/0001.png" becomes "/shots/a".
          // A video file, or a folder typed into the field, is passed on unchanged.
          if (!VIDEO_EXTENSIONS.contains(fileSuffix(inputsToAdd)) && !QFileInfo(inputsToAdd).isDir())
            path = QFileInfo(inputsToAdd).absolutePath();
          AddedInput choice = pathInput("ImageSequence", path);
          if (ticked(alpha)) choice.source.alpha = true;
          return std::vector<AddedInput>{choice};
        });
  }
  if (name == "List") return listPage();
  if (name == "Camera") return cameraPage();
  if (name == "NDI / OMT / Desktop Capture") return desktopPage();
  if (name == "Stream / SRT") return streamPage();
  if (name == "Instant Replay") return replayPage();
  if (name == "Video Delay") return delayPage();
  if (name == "Colour") return colourPage();
  if (name == "Audio Input") return audioInputPage();
  if (name == "Title") return titlePage();
  if (name == "Virtual Set") return virtualSetPage();
  if (name == "Web Browser") return browserPage();
  if (name == "Video Call") return callPage();
  if (name == "Zoom") return zoomPage();
  if (name == "Telestrator") return telestratorPage();
  // Reached when no name matched; the caller has to expect null.
  return nullptr;
}

QWidget* InputSelect::telestratorPage() {
  PageBody body = pageBody();
  // Read once, when the page is built. The dialog keeps its pages, so a change of the setting
  // shows up only in a newly opened dialog.
  const bool enabled = Store::get().settings.web.telestrator;
  body.layout->addWidget(
      enabled ? colouredNote("Telestrator is enabled. Draw on this input from the Telestrator page "
                             "of the Web Controller.",
                             "#1F8B24")
              : colouredNote("Please enable Telestrator under Settings - Web Controller first",
                             "#B3261E"));
  auto* text = new QLabel(
      "The Telestrator input is a transparent layer that can be drawn on remotely and overlaid on "
      "the Output.");
  text->setWordWrap(true);
  body.layout->addWidget(text);
  body.layout->addStretch(1);
  // Does not look at the setting, so OK adds the input even while the note asks to enable
  // Telestrator first.
  results["Telestrator"] = [](QString&) {
    AddedInput choice;
    choice.type = "Telestrator";
    return std::vector<AddedInput>{choice};
  };
  return body.widget;
}

// A fixed page: it has nothing to choose, and its result is an input with just the type set.
QWidget* InputSelect::zoomPage() {
  PageBody body = pageBody();
  auto* logo = new QLabel("zoom");
  logo->setStyleSheet("font-size:34px;font-weight:800;color:#2D8CFF;");
  body.layout->addWidget(logo);
  body.layout->addWidget(colouredNote(
      "Zoom Plugin for Brivane is not installed. Click OK to add a Zoom input; join a meeting from "
      "the input once the plugin is available.",
      "#B3261E"));
  body.layout->addStretch(1);
  results["Zoom"] = [](QString&) {
    AddedInput choice;
    choice.type = "Zoom";
    return std::vector<AddedInput>{choice};
  };
  return body.widget;
}

}  // namespace brv
