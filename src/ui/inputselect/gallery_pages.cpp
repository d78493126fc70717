// The Title and Virtual Set pages: one gallery of pictures each, filtered by
// category, picked from a catalogue that another feature offers.
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <memory>

#include "app/registries/gallery_catalog.h"
#include "ui/inputselect/input_select.h"
#include "ui/inputselect/page_parts.h"

namespace brv {

// The 176 x 99 picture of a catalogue entry.
QPixmap galleryPicture(const QImage* thumbnail) {
  // Starts as a plain dark tile, and that is what an entry with a missing or null thumbnail keeps.
  QPixmap picture(176, 99);
  picture.fill(QColor("#14181D"));
  if (thumbnail && !thumbnail->isNull()) {
    const QImage scaled = thumbnail->scaled(176, 99, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Centres what the aspect ratio leaves: a 500 x 500 picture is scaled to 99 x 99 and drawn at
    // x = (176 - 99) / 2 = 38, in whole pixels.
    painter.drawImage((176 - scaled.width()) / 2, (99 - scaled.height()) / 2, scaled);
    painter.setPen(QColor("#4A525C"));
    painter.drawRect(0, 0, 174, 97);
  }
  return picture;
}

namespace {

// Builds the shared gallery and registers its result with the dialog under name. The two pages
// differ in their entries, the text for an empty gallery and makeResult, which turns the id of the
// chosen entry into an input.
QWidget* galleryPage(InputSelect& dialog, const QString& name,
                     const std::vector<GalleryCatalog::TitleInfo>& entries, const QString& emptyText,
                     std::function<AddedInput(const std::string&)> makeResult) {
  PageBody body = pageBody();
  auto* row = new QHBoxLayout;
  auto* category = new QComboBox;
  // This text doubles as the value that switches the filter off in refill.
  category->addItem("All");
  for (const auto& e : entries) {
    const QString c = QString::fromStdString(e.category);
    // Adds a category once, at its first appearance. Case matters, so "News" and "news" would be
    // two entries.
    if (category->findText(c, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) category->addItem(c);
  }
  row->addWidget(new QLabel("Category"));
  row->addWidget(category);
  row->addStretch(1);
  body.layout->addLayout(row);
  auto* gallery = new QListWidget;
  gallery->setObjectName("gallery");
  gallery->setViewMode(QListView::IconMode);
  gallery->setIconSize(QSize(176, 99));
  gallery->setGridSize(QSize(196, 132));
  gallery->setResizeMode(QListView::Adjust);
  gallery->setMovement(QListView::Static);
  gallery->setStyleSheet(
      "QListWidget{background:#2A3038;color:#fff;} QListWidget::item:selected{background:#006400;}");
  body.layout->addWidget(gallery, 1);
  // A copy, because refill runs again long after the entries reference has gone. Sharing it spares
  // a further copy of the list whenever the lambda itself is copied.
  auto catalogue = std::make_shared<std::vector<GalleryCatalog::TitleInfo>>(entries);
  const auto refill = [gallery, category, catalogue, emptyText] {
    gallery->clear();
    const QString filter = category->currentText();
    for (const auto& e : *catalogue) {
      if (filter != "All" && filter != QString::fromStdString(e.category)) continue;
      auto* item = new QListWidgetItem(QIcon(galleryPicture(e.thumbnail.get())),
                                       QString::fromStdString(e.name));
      item->setData(Qt::UserRole, QString::fromStdString(e.id));
      gallery->addItem(item);
    }
    if (gallery->count() == 0) {
      auto* item = new QListWidgetItem(emptyText);
      // The row for an empty gallery cannot be selected and carries no id, so the result function
      // could not mistake it for a template.
      item->setFlags(Qt::NoItemFlags);
      gallery->addItem(item);
    }
  };
  refill();
  // With the gallery as context, the connection ends when the gallery is destroyed and refill
  // cannot touch a deleted list.
  QObject::connect(category, &QComboBox::currentTextChanged, gallery, refill);
  QObject::connect(gallery, &QListWidget::itemDoubleClicked, &dialog, [&dialog] { dialog.ok(); });
  dialog.results[name] = [gallery, makeResult](QString& error) {
    QListWidgetItem* item = gallery->currentItem();
    // The id is empty when nothing is selected. That is also the case after a change of category,
    // which rebuilds the items.
    const QString id = item ? item->data(Qt::UserRole).toString() : QString();
    if (id.isEmpty()) {
      error = "Please select a template.";
      return std::vector<AddedInput>();
    }
    return std::vector<AddedInput>{makeResult(id.toStdString())};
  };
  return body.widget;
}

}  // namespace

QWidget* InputSelect::titlePage() {
  const auto& slot = GalleryCatalog::titles();
  // An empty slot means that nobody offers titles, and the page then opens with the text for an
  // empty gallery.
  return galleryPage(*this, "Title", slot ? slot() : std::vector<GalleryCatalog::TitleInfo>(),
                     "Title templates are loading…", [](const std::string& id) {
                       AddedInput choice;
                       choice.type = "Title";
                       // The path field carries the template's id here, not a file path.
                       choice.source.path = id;
                       // Makes ok() open the title editor for the new input once the dialog has
                       // closed.
                       choice.openTitleEditor = true;
                       return choice;
                     });
}

QWidget* InputSelect::virtualSetPage() {
  const auto& slot = GalleryCatalog::virtualSets();
  return galleryPage(*this, "Virtual Set", slot ? slot() : std::vector<GalleryCatalog::TitleInfo>(),
                     "No virtual sets installed", [](const std::string& id) {
                       AddedInput choice;
                       choice.type = "VirtualSet";
                       // The id goes into a field of its own, and no editor is requested.
                       choice.source.virtualSet = id;
                       return choice;
                     });
}

}  // namespace brv
