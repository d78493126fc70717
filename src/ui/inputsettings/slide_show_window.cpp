/*
 * Shows an input's slides as a list of thumbnails, with buttons and settings that run engine
 * functions on that input. Opening fills the list with placeholders and starts a job on a thread
 * pool, which draws each thumbnail and hands it back to the GUI thread. Changes by the user go out
 * as functions, and store changes come back through syncSlideControls, which blocks signals so
 * that the two directions do not feed each other. Each list has a stop flag shared with its jobs,
 * and a fill number that tells late thumbnails from current ones. stopSlideThumbnails ends all
 * this work and waits for it.
 */
#include "ui/inputsettings/slide_show_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QRunnable>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>

#include "app/queued_call.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/sources/source.h"
#include "state/input_state.h"
#include "state/slide_show_settings.h"
#include "ui/inputsettings/source_rows.h"
#include "ui/kit/button.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv {

namespace {

// Twice the list's icon size of 144 x 81 in each direction.
constexpr int kThumbW = 288, kThumbH = 162;

// One entry per input key. The QPointer turns null when its window is destroyed, so an old entry
// counts as no window.
std::map<std::string, QPointer<Window>>& slideWindows() {
  static std::map<std::string, QPointer<Window>> windows;
  return windows;
}

// The flags are atomic because jobs read them on pool threads. The vector itself has no lock, so
// it must be used from one thread only.
std::vector<std::shared_ptr<std::atomic<bool>>>& liveJobs() {
  static std::vector<std::shared_ptr<std::atomic<bool>>> flags;
  return flags;
}

// One job draws all thumbnails of one fill, in order. It makes QImages on the pool thread and
// leaves the QPixmap and the list items to the GUI thread, where Qt requires them. The pool
// deletes it after run, the default for a QRunnable.
class ThumbJob : public QRunnable {
 public:
  QStringList pictures;
  QString pdf;
  std::shared_ptr<QFile> pdfFile;  // keeps open the file `pdf` may name
  int count = 0;
  QPointer<QListWidget> list;
  // The list's fill number when the job was made, compared again when each thumbnail arrives.
  int generation = 0;
  std::shared_ptr<std::atomic<bool>> alive;

  void run() override {
    takeOver(&slideThumbPool());
    for (int i = 0; i < count; ++i) {
      // Checked before each slide, so a stopped job still finishes the one it is drawing.
      if (!alive->load()) return;
      // With a PDF the index is the page number. Without one the page is -1 and the picture is
      // used; an index past the pictures gives an empty name and so a black thumbnail.
      const QImage thumb =
          slideThumbnail(i < pictures.size() ? pictures[i] : QString(), pdf, pdf.isEmpty() ? -1 : i);
      QPointer<QListWidget> target = list;
      const int gen = generation;
      queueCall(qApp, [target, i, thumb, gen] {
        // By the time this runs the list may be gone, refilled or shorter, and in each case the
        // thumbnail is dropped.
        if (!target || target->property("brvFill").toInt() != gen || i >= target->count()) return;
        target->item(i)->setIcon(QIcon(QPixmap::fromImage(thumb)));
      });
    }
  }
};

// Rebuilds the list when the slide count changed; true when it did.
bool fillSlideList(Engine& engine, QListWidget* list, const std::string& key, bool photos,
                   const QStringList& pictures) {
  // Stays 0 when a presentation has no source yet, which leaves the list empty until a later poll.
  int n = 0;
  SlideSet slides;
  Source* source = photos ? nullptr : engine.playback().source(key);
  if (photos)
    n = pictures.size();
  else if (source)
    n = source->itemCount();
  // Only the counts are compared, which keeps the repeated polls cheap. The slides themselves are
  // fetched further down, after a change.
  if (n == list->count()) return false;
  list->clear();
  QPixmap placeholder(144, 81);
  placeholder.fill(QColor("#1E2328"));
  // The rows have to exist before the job starts, because it sets icons by row and adds none.
  for (int i = 0; i < n; ++i)
    list->addItem(new QListWidgetItem(
        QIcon(placeholder),
        photos ? QFileInfo(pictures[i]).fileName() : QString("Slide %1").arg(i + 1)));
  if (source) slides = source->slides();
  const QStringList images = photos ? pictures : QStringList(slides.images);
  if (images.isEmpty() && slides.documentToRead().isEmpty()) return true;
  // An unset property reads as 0, so the first fill is number 1. Jobs from earlier fills carry a
  // lower number and their results are ignored.
  const int generation = list->property("brvFill").toInt() + 1;
  list->setProperty("brvFill", generation);
  auto alive = std::make_shared<std::atomic<bool>>(true);
  // The lambda shares ownership of the flag, so the flag outlives both the list and this call.
  QObject::connect(list, &QObject::destroyed, [alive] { *alive = false; });
  auto& flags = liveJobs();
  // Removes the flags of lists already destroyed, so the vector does not grow with each window
  // opened.
  flags.erase(std::remove_if(flags.begin(), flags.end(), [](const auto& f) { return !f->load(); }),
              flags.end());
  flags.push_back(alive);
  auto* job = new ThumbJob;
  job->pictures = images;
  job->pdf = slides.documentToRead();
  job->pdfFile = slides.documentFile;
  job->count = n;
  job->list = list;
  job->generation = generation;
  job->alive = alive;
  handOff(&slideThumbPool());
  slideThumbPool().start(job);
  return true;
}

// Copied by value into the handlers. The pointers are not owned here; the handlers use the window
// as context, so they are disconnected when it is destroyed.
struct Controls {
  std::string key;
  Window* window;
  QComboBox* time;
  QComboBox* effect;
  QSpinBox* duration;
  QListWidget* list;
};

// Copies the stored slide show settings and the current slide into the controls. If the input has
// been removed, it closes the window instead.
void syncSlideControls(const Controls& c) {
  const InputState* in = std::as_const(Store::get()).input(c.key);
  if (!in) {
    c.window->close();
    return;
  }
  const SlideShow s = SlideShow::of(*in);
  {
    // Without the blockers, setting a control would run its handler, send a function and so change
    // the store again.
    const QSignalBlocker block(c.time);
    const int whole = static_cast<int>(s.slideSeconds);
    selectStoredValue(c.time, whole,
                      QString("%1 seconds").arg(QString::number(s.slideSeconds, 'g', 6)));
  }
  {
    const QSignalBlocker block(c.effect);
    selectStoredValue(c.effect, QString::fromStdString(s.slideEffect));
  }
  // Left alone while it has the focus, so a store change does not overwrite a number being typed.
  if (!c.duration->hasFocus()) {
    const QSignalBlocker block(c.duration);
    c.duration->setValue(static_cast<int>(s.slideEffectMs));
  }
  // The stored index can lie beyond the list while a presentation is still loading. The poll syncs
  // again after a refill, which then selects the row.
  if (in->selectedIndex >= 0 && in->selectedIndex < c.list->count() &&
      c.list->currentRow() != in->selectedIndex) {
    const QSignalBlocker block(c.list);
    c.list->setCurrentRow(in->selectedIndex);
  }
}

void storeDefaults(const std::string& key, const std::string& effect, double ms) {
  const InputState* in = std::as_const(Store::get()).input(key);
  // Worked out before the settings change. An input that is missing or of another type counts as a
  // presentation.
  const bool photos = in && in->type == "Photos";
  Store::get().updateSettings([=](AppSettings& settings) {
    SlideDefaults& d = photos ? settings.options.photosSlides : settings.options.presentationSlides;
    d.effect = effect;
    d.effectMs = ms;
  });
}

}  // namespace

// A pool of its own, so that stopSlideThumbnails can clear it and wait without touching other
// users of Qt's global pool.
QThreadPool& slideThumbPool() {
  static QThreadPool pool;
  return pool;
}

void stopSlideThumbnails() {
  // The order matters: lowering the flags makes running jobs leave after their current slide,
  // clear drops those not yet started, and only then is the wait short. Waiting first would draw
  // all remaining slides.
  for (auto& flag : liveJobs()) *flag = false;
  liveJobs().clear();
  slideThumbPool().clear();
  slideThumbPool().waitForDone();
}

// The result has the full thumbnail size in every case, with the picture centred on black. A file
// that cannot be read gives plain black, not a null image.
QImage slideThumbnail(const QString& picture, const QString& pdf, int page) {
  QImage image;
  if (!pdf.isEmpty() && page >= 0) {
    QPdfDocument doc;
    if (doc.load(pdf) == QPdfDocument::Error::None && page < doc.pageCount()) {
      const QSizeF points = doc.pagePointSize(page);
      QSize size(kThumbW, kThumbH);
      if (points.width() > 0 && points.height() > 0) {
        // The page is rendered at its fitted size, not scaled down afterwards: 720 x 540 points
        // becomes 216 x 162 pixels.
        const QSizeF fit = points.scaled(QSizeF(kThumbW, kThumbH), Qt::KeepAspectRatio);
        size = QSize(std::lround(fit.width()), std::lround(fit.height()));
      }
      image = QImage(size, QImage::Format_RGB32);
      // PDF pages often paint no background, so white is laid down first as the paper.
      image.fill(Qt::white);
      QPainter p(&image);
      p.drawImage(0, 0, doc.render(page, size));
    }
  } else if (!picture.isEmpty()) {
    QImageReader reader(picture);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Decoding straight to a small size saves time and memory on large photos. If the size cannot
    // be read from the header, the picture is decoded in full.
    if (size.isValid())
      reader.setScaledSize(size.scaled(QSize(kThumbW, kThumbH), Qt::KeepAspectRatio));
    image = reader.read();
  }
  QImage thumb(kThumbW, kThumbH, QImage::Format_RGB32);
  thumb.fill(Qt::black);
  if (!image.isNull()) {
    // Still needed after the reduced decoding: turning by the stored orientation can make the
    // picture too tall, and smaller pictures are enlarged here.
    const QImage fit = image.scaled(kThumbW, kThumbH, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter p(&thumb);
    // Centres the picture: one 216 wide starts at x = 36, with equal black bars on both sides.
    p.drawImage((kThumbW - fit.width()) / 2, (kThumbH - fit.height()) / 2, fit);
  }
  return thumb;
}

QStringList slidePictures(const std::string& key) {
  const InputState* in = std::as_const(Store::get()).input(key);
  QStringList out;
  if (!in) return out;
  // A stored file list that is not empty wins over the folder and keeps its own order.
  if (in->source.files && !in->source.files->empty()) {
    for (const auto& f : *in->source.files) out << QString::fromStdString(f);
    return out;
  }
  if (!in->source.path) return out;
  const QDir dir(QString::fromStdString(*in->source.path));
  // Plain name order, so "10.jpg" comes before "2.jpg". QDir matches these patterns without regard
  // to case by default.
  const QStringList names = dir.entryList(
      {"*.jpg", "*.jpeg", "*.png", "*.bmp", "*.gif", "*.webp", "*.tif", "*.tiff", "*.tga"},
      QDir::Files, QDir::Name);
  for (const QString& name : names) out << dir.filePath(name);
  return out;
}

std::string slideShowInputForId() {
  const auto hasSlides = [](const InputState& in) {
    return in.type == "Photos" || in.type == "PowerPoint";
  };
  Store& store = Store::get();
  // An input with slides in Preview comes first, then the first such input in the production's
  // order. With none, the key is empty.
  if (const auto& preview = store.production.preview)
    if (const InputState* in = std::as_const(store).input(*preview); in && hasSlides(*in))
      return in->key;
  for (const auto& in : std::as_const(store.production.inputs))
    if (hasSlides(in)) return in.key;
  return {};
}

void openSlideShowSettings(Engine& engine, const std::string& key) {
  const InputState* in = std::as_const(Store::get()).input(key);
  if (!in) return;
  // The reference stays valid because a std::map does not move its elements. It is filled below,
  // so a second call for the same key raises the open window.
  QPointer<Window>& slot = slideWindows()[key];
  if (slot) {
    slot->raise();
    slot->activateWindow();
    return;
  }
  auto* w = new Window("SlideShow Settings - " + QString::fromStdString(in->title), 760, 520,
                       MainWindow::instance(), true);
  w->setSizeGripEnabled(true);
  slot = w;
  auto* list = new QListWidget;
  list->setViewMode(QListView::IconMode);
  list->setIconSize(QSize(144, 81));
  list->setGridSize(QSize(164, 112));
  list->setResizeMode(QListView::Adjust);
  list->setMovement(QListView::Static);
  list->setUniformItemSizes(true);
  list->setStyleSheet(
      "QListWidget{background:#0A0F14;color:#D8DADD;border:1px solid #3E4854;} "
      "QListWidget::item:selected{background:#006400;color:#fff;}");
  w->bodyLayout->addWidget(list, 1);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* first = new Btn("⏮ First", "Start again from the first slide");
  auto* prev = new Btn("◀ Previous");
  auto* next = new Btn("Next ▶");
  row->addWidget(first);
  row->addWidget(prev);
  row->addWidget(next);
  row->addSpacing(16);
  auto* time = new QComboBox;
  time->addItem("Off", 0);
  for (int s : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 30, 45, 60, 90, 120})
    time->addItem(QString("%1 seconds").arg(s), s);
  auto* effect = new QComboBox;
  for (const auto& e : SlideShow::effects()) effect->addItem(QString::fromStdString(e));
  auto* duration = new QSpinBox;
  duration->setRange(0, 10000);
  duration->setSingleStep(100);
  duration->setSuffix(" ms");
  duration->setFixedWidth(90);
  row->addWidget(new QLabel("Transition Time"));
  row->addWidget(time);
  row->addWidget(new QLabel("Effect"));
  row->addWidget(effect);
  row->addWidget(new QLabel("Duration"));
  row->addWidget(duration);
  row->addStretch(1);
  w->bodyLayout->addLayout(row);
  Btn* close = w->addFooterButton("Close", true);
  QObject::connect(close, &QPushButton::clicked, w, &QWidget::close);

  const bool photos = in->type == "Photos";
  // Read once on opening, so the photo list keeps this set while the window is open.
  const QStringList pictures = photos ? slidePictures(key) : QStringList();
  const Controls controls{key, w, time, effect, duration, list};
  // Filling and the first sync come before the handlers are connected, so opening the window sends
  // no functions and stores no defaults.
  fillSlideList(engine, list, key, photos, pictures);
  syncSlideControls(controls);
  // A presentation's slide count can become known after the window opens, so it is checked twice a
  // second. Photos have their list from the start.
  if (!photos) {
    auto* poll = new QTimer(w);
    poll->setInterval(500);
    QObject::connect(poll, &QTimer::timeout, w, [=, &engine] {
      if (fillSlideList(engine, list, key, false, pictures)) syncSlideControls(controls);
    });
    poll->start();
  }
  QObject::connect(&Store::get(), &Store::changed, w,
                   [controls](const StoreChange& change) {
                     if (!change.runTimeOnly()) syncSlideControls(controls);
                   });
  QObject::connect(list, &QListWidget::currentRowChanged, w, [&engine, key](int r) {
    // Clearing the list reports row -1, which must not select anything. Rows count from 0 and
    // SelectIndex from 1, so row 0 sends "1".
    if (r >= 0) runForInput(engine, "SelectIndex", key, std::to_string(r + 1));
  });
  QObject::connect(first, &QPushButton::clicked, w,
                   [&engine, key] { runForInput(engine, "SelectIndex", key, "1"); });
  QObject::connect(prev, &QPushButton::clicked, w,
                   [&engine, key] { runForInput(engine, "PreviousItem", key, {}); });
  QObject::connect(next, &QPushButton::clicked, w,
                   [&engine, key] { runForInput(engine, "NextItem", key, {}); });
  QObject::connect(time, &QComboBox::currentIndexChanged, w, [&engine, key, time](int i) {
    // Sends the item's seconds, not its position in the box; "Off" sends 0.
    runForInput(engine, "SetPictureTransition", key, std::to_string(time->itemData(i).toInt()));
  });
  QObject::connect(effect, &QComboBox::currentTextChanged, w,
                   [&engine, key, duration](const QString& t) {
                     runForInput(engine, "SetPictureEffect", key, t.toStdString());
                     // Effect and duration are saved as a pair, so each of these two handlers
                     // takes the other value from its control.
                     storeDefaults(key, t.toStdString(), duration->value());
                   });
  QObject::connect(duration, &QSpinBox::valueChanged, w, [&engine, key, effect](int v) {
    runForInput(engine, "SetPictureEffectDuration", key, std::to_string(v));
    storeDefaults(key, effect->currentText().toStdString(), v);
  });
  w->show();
}

}  // namespace brv
