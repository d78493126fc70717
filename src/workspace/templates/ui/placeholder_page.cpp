/*
 * Describes an Add Input page whose build callback creates the widgets and hands back, through its
 * out parameter, a second callback that turns the fields into a new input. The live preview and
 * that callback read the same name field and colour box.
 */
#include "workspace/templates/ui/placeholder_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>

#include "workspace/templates/placeholder.h"

namespace brv::workspace {

InputPage placeholderPage() {
  InputPage page;
  page.name = "Placeholder";
  page.icon = "grid";
  page.inMenu = false;
  page.build = [](InputPageRegistry::NewInputs& result) -> QWidget* {
    auto* root = new QWidget;
    root->setProperty("light", true);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);
    auto* about = new QLabel(QString::fromUtf8(
        "A labelled slate that stands in for a source you don't have yet (a guest, a camera "
        "arriving later). Build layouts and shortcuts with it now, then right-click the input ▸ "
        "Replace Source…."));
    about->setWordWrap(true);
    about->setStyleSheet("background:#000;color:#fff;padding:7px 12px;");
    layout->addWidget(about);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(new QLabel("Name"));
    auto* name = new QLineEdit("Camera 1");
    line->addWidget(name, 1);
    line->addWidget(new QLabel("Colour"));
    auto* colour = new QComboBox;
    // Item i stands for PLACEHOLDER_COLOURS[i], so the list index doubles as the colour index;
    // only the label counts from 1.
    for (int i = 0; i < 8; ++i) {
      QPixmap swatch(14, 14);
      swatch.fill(QColor(PLACEHOLDER_COLOURS[i]));
      colour->addItem(QIcon(swatch), QString("Colour %1").arg(i + 1));
    }
    colour->setCurrentIndex(0);
    line->addWidget(colour);
    layout->addLayout(line);
    auto* preview = new QLabel;
    preview->setFixedSize(384, 216);
    layout->addWidget(preview);
    layout->addStretch();
    // Captures the widget pointers by value because the connections below use it after build has
    // returned.
    const auto redraw = [name, colour, preview] {
      // currentIndex is -1 when nothing is selected; the clamp then picks colour 0.
      const int index = std::max(colour->currentIndex(), 0);
      preview->setPixmap(QPixmap::fromImage(
          drawPlaceholderSlate(name->text(), PLACEHOLDER_COLOURS[index], 384, 216)));
    };
    // The signals report later changes only, so the first slate is drawn by hand.
    redraw();
    QObject::connect(name, &QLineEdit::textChanged, preview, redraw);
    QObject::connect(colour, &QComboBox::currentIndexChanged, preview, redraw);
    result = [name, colour](QString& error) -> std::vector<NewInput> {
      const QString title = name->text().trimmed();
      // A name of spaces alone is trimmed to nothing and refused: the error text is set and no
      // input is returned.
      if (title.isEmpty()) {
        error = "Please enter a name.";
        return {};
      }
      NewInput made;
      made.type = "Placeholder";
      made.title = title.toStdString();
      made.source.params =
          nlohmann::json{{"colour", PLACEHOLDER_COLOURS[std::max(colour->currentIndex(), 0)]},
                         {"role", made.title}};
      return {made};
    };
    return root;
  };
  return page;
}

}  // namespace brv::workspace
