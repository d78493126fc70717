// The NDI / OMT / Desktop Capture page: a network video source (found or
// typed), or a screen or window of this machine.
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>

#include "app/queued_call.h"
#include "app/registries/menu_sources.h"
#include "sources/capture/desktop_source.h"
#include "ui/inputselect/devices.h"
#include "ui/inputselect/input_select.h"
#include "ui/inputselect/page_parts.h"

namespace brv {

namespace {

// The two lists on this page share these roles. In the network list kKindRole holds "NDI" or "OMT"
// and kNameRole the source name. In the capture list kKindRole holds the target's id and kNameRole
// its window id.
constexpr int kKindRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;

QPixmap plainThumbnail() {
  QPixmap pixmap(192, 108);
  pixmap.fill(QColor("#2A3038"));
  return pixmap;
}

// A window's picture centred on a transparent 384 x 216 pixmap shown at
// 192 x 108 points.
QPixmap windowThumbnail(const QImage& picture) {
  // The aspect ratio is kept, so one side may fall short. A picture of 800 x 600 becomes 288 x 216
  // and is drawn at x = (384 - 288) / 2 = 48, y = 0.
  const QImage scaled = picture.scaled(384, 216, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPixmap pixmap(384, 216);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.drawImage((384 - scaled.width()) / 2, (216 - scaled.height()) / 2, scaled);
  painter.end();
  // Set after the drawing, so the offsets above count real pixels. With a ratio of 2 during
  // painting they would count points and land twice as far out.
  pixmap.setDevicePixelRatio(2);
  return pixmap;
}

}  // namespace

// Builds both tabs at once and registers a function in results that ok() calls to read the
// widgets. The tab order must match the order of the pages in the stack, because the tab index is
// used directly as the stack index.
QWidget* InputSelect::desktopPage() {
  PageBody body = pageBody();
  auto* tabs = new QTabBar;
  tabs->addTab("Network");
  tabs->addTab("Local Desktop Capture");
  auto* stackPages = new QStackedWidget;
  body.layout->addWidget(tabs);
  body.layout->addWidget(stackPages, 1);

  auto* network = new QWidget;
  auto* netLayout = new QVBoxLayout(network);
  netLayout->setContentsMargins(0, 0, 0, 0);
  auto* sources = new QListWidget;
  sources->setObjectName("networkSources");
  auto* netRow = new QHBoxLayout;
  auto* ndi = new QCheckBox("NDI");
  auto* omt = new QCheckBox("OMT");
  ndi->setChecked(true);
  omt->setChecked(true);
  auto* lowBandwidth = new QCheckBox("Low Bandwidth");
  auto* audioOnly = new QCheckBox("Audio Only");
  auto* netRefresh = new QPushButton("Refresh");
  netRow->addWidget(ndi);
  netRow->addWidget(omt);
  netRow->addSpacing(12);
  netRow->addWidget(lowBandwidth);
  netRow->addWidget(audioOnly);
  netRow->addStretch(1);
  netRow->addWidget(netRefresh);
  auto* typed = new QLineEdit;
  typed->setPlaceholderText(
      "Or type a source name / address (e.g. HOST (Output 1) or omt://host:6400)");
  netLayout->addWidget(sources, 1);
  netLayout->addLayout(netRow);
  netLayout->addWidget(typed);

  auto* local = new QWidget;
  auto* localLayout = new QVBoxLayout(local);
  localLayout->setContentsMargins(0, 0, 0, 0);
  auto* targets = new QListWidget;
  targets->setObjectName("captureTargets");
  targets->setViewMode(QListView::IconMode);
  targets->setIconSize(QSize(192, 108));
  targets->setGridSize(QSize(210, 140));
  targets->setResizeMode(QListView::Adjust);
  targets->setMovement(QListView::Static);
  auto* error = new QLabel;
  error->setStyleSheet("color:#FF6B6B;");
  error->setWordWrap(true);
  error->hide();
  auto* localRow = new QHBoxLayout;
  auto* method = new QComboBox;
  method->addItems({"Default", "GDI", "WindowsGraphicsCapture", "DWM"});
  // The box is disabled, so the user cannot leave the first entry and the result carries "Default"
  // as its capture method.
  method->setEnabled(false);
  method->setToolTip("Brivane captures windows of the X11 display itself");
  auto* localRefresh = new QPushButton("Refresh");
  localRow->addWidget(new QLabel("Window Capture Method"));
  localRow->addWidget(method);
  localRow->addStretch(1);
  localRow->addWidget(localRefresh);
  localLayout->addWidget(targets, 1);
  localLayout->addWidget(error);
  localLayout->addLayout(localRow);
  stackPages->addWidget(network);
  stackPages->addWidget(local);

  // Rebuilds the list from the ticked kinds and selects the same source again if it is still
  // there. The comparison uses the shown text, which starts with the kind, so an NDI and an OMT
  // source of the same name stay distinct.
  const auto refreshNetwork = [sources, ndi, omt] {
    // Read before clear(), which deletes the items.
    const QString remembered = sources->currentItem() ? sources->currentItem()->text() : QString();
    sources->clear();
    const auto append = [sources](const QString& kind, const std::vector<std::string>& names) {
      for (const std::string& n : names) {
        const QString name = QString::fromStdString(n);
        auto* item = new QListWidgetItem(kind + "  " + name);
        item->setData(kKindRole, kind);
        item->setData(kNameRole, name);
        sources->addItem(item);
      }
    };
    // The slot is tested before it is called, so a kind that nobody has offered simply adds no
    // rows.
    if (ndi->isChecked() && MenuSources::ndiSources()) append("NDI", MenuSources::ndiSources()());
    if (omt->isChecked() && MenuSources::omtSources()) append("OMT", MenuSources::omtSources()());
    if (sources->count() == 0) {
      auto* placeholder = new QListWidgetItem("No NDI or OMT sources were found on the network.");
      // Without flags the row cannot be picked. The result function checks for the same flags, so
      // this text is never taken for a source name.
      placeholder->setFlags(Qt::NoItemFlags);
      sources->addItem(placeholder);
    }
    for (int i = 0; i < sources->count(); ++i)
      if (sources->item(i)->text() == remembered) sources->setCurrentRow(i);
  };
  refreshNetwork();
  // A child of the page, so polling ends when the page is destroyed. It repeats every three
  // seconds, whichever tab is in front.
  auto* timer = new QTimer(network);
  timer->start(3000);
  connect(timer, &QTimer::timeout, this, refreshNetwork);
  connect(netRefresh, &QPushButton::clicked, this, refreshNetwork);
  connect(ndi, &QCheckBox::toggled, this, refreshNetwork);
  connect(omt, &QCheckBox::toggled, this, refreshNetwork);

  // Lists screens and windows anew. Screens are grabbed here directly, while window pictures are
  // requested at the end and replace the plain tiles as they arrive.
  const auto refreshTargets = [targets, error] {
    const QString remembered =
        targets->currentItem() ? targets->currentItem()->data(kKindRole).toString() : QString();
    targets->clear();
    std::string text;
    const std::vector<DesktopTarget> found =
        PageDevices::desktopTargets() ? PageDevices::desktopTargets()(&text) : std::vector<DesktopTarget>();
    std::vector<std::uint32_t> windows;
    for (const DesktopTarget& t : found) {
      QPixmap thumbnail;
      // A screen's id is "screen:" followed by its QScreen name, so a screen named HDMI-1 is found
      // under "screen:HDMI-1". If no name matches, the thumbnail stays null and the plain tile is
      // used.
      if (!t.isWindow)
        for (QScreen* screen : QGuiApplication::screens())
          if ("screen:" + screen->name().toStdString() == t.id) {
            // Window id 0 asks Qt for the whole screen.
            const QPixmap grab = screen->grabWindow(0);
            if (!grab.isNull())
              thumbnail = grab.scaled(192, 108, Qt::KeepAspectRatio, Qt::SmoothTransformation);
          }
      if (thumbnail.isNull()) thumbnail = plainThumbnail();
      const QString label = QString::fromStdString(t.name);
      auto* item = new QListWidgetItem(QIcon(thumbnail), label);
      item->setData(kKindRole, QString::fromStdString(t.id));
      // Kept so that a picture arriving later can find its item. An id of 0 marks a target without
      // a window, for which no picture is requested.
      item->setData(kNameRole, static_cast<uint>(t.windowId));
      item->setToolTip(label);
      targets->addItem(item);
      if (t.windowId != 0) windows.push_back(t.windowId);
    }
    error->setText(QString::fromStdString(text));
    error->setVisible(!text.empty());
    // The first row is the default, and the loop below moves the selection back to the remembered
    // id when it is still listed.
    targets->setCurrentRow(0);
    for (int i = 0; i < targets->count(); ++i)
      if (targets->item(i)->data(kKindRole).toString() == remembered) targets->setCurrentRow(i);
    if (windows.empty() || !PageDevices::windowPictures()) return;
    // Pictures can arrive after the dialog has closed. The QPointer turns null when the list is
    // destroyed, where a plain pointer would dangle.
    QPointer<QListWidget> guard(targets);
    PageDevices::windowPictures()(windows, QSize(192, 108), [guard](std::uint32_t id, QImage picture) {
      if (picture.isNull()) return;
      // The guard is tested inside the queued call, when the list is about to be used, because the
      // list may go away between the callback and this call.
      queueCall(qApp, [guard, id, picture] {
        if (!guard) return;
        const QIcon icon(windowThumbnail(picture));
        // Items are matched by window id, not by row, since a refresh may have rebuilt the list in
        // the meantime. A picture for a window that is no longer listed matches nothing.
        for (int i = 0; i < guard->count(); ++i)
          if (guard->item(i)->data(kNameRole).toUInt() == id) guard->item(i)->setIcon(icon);
      });
    });
  };
  connect(tabs, &QTabBar::currentChanged, this, [stackPages, targets, refreshTargets](int index) {
    stackPages->setCurrentIndex(index);
    // Targets are first collected when the local tab is opened, so showing the page costs no
    // screen grabs. A filled list is left alone until Refresh is pressed; an empty one is tried
    // again on the next switch to this tab.
    if (index == 1 && targets->count() == 0) refreshTargets();
  });
  connect(localRefresh, &QPushButton::clicked, this, refreshTargets);
  connect(sources, &QListWidget::itemDoubleClicked, this, [this] { ok(); });
  connect(targets, &QListWidget::itemDoubleClicked, this, [this] { ok(); });

  // Filling err makes ok() show the message and keep the dialog open.
  results["NDI / OMT / Desktop Capture"] = [=](QString& err) {
    AddedInput choice;
    if (tabs->currentIndex() == 0) {
      QString kind;
      QString name = typed->text().trimmed();
      if (!name.isEmpty()) {
        kind = name.startsWith("omt://", Qt::CaseInsensitive) ? "OMT" : "NDI";
      } else if (QListWidgetItem* item = sources->currentItem();
                 item && item->flags() != Qt::NoItemFlags) {
        kind = item->data(kKindRole).toString();
        name = item->data(kNameRole).toString();
      }
      if (name.isEmpty()) {
        err = "No NDI or OMT source selected. No sources were found on the network.";
        return std::vector<AddedInput>();
      }
      choice.type = kind.toStdString();
      choice.title = name.toStdString();
      choice.source.deviceLabel = name.toStdString();
      // Both options are set for OMT sources as well, although the fields carry ndi in their
      // names.
      if (lowBandwidth->isChecked()) choice.source.ndiLowBandwidth = true;
      if (audioOnly->isChecked()) choice.source.ndiAudioOnly = true;
      return std::vector<AddedInput>{choice};
    }
    QListWidgetItem* item = targets->currentItem();
    if (!item) {
      err = "Please select a Display or Window to capture.";
      return std::vector<AddedInput>();
    }
    choice.type = "Desktop";
    choice.title = item->text().toStdString();
    // The id identifies the target for capture; the title and the device label are just its
    // displayed name.
    choice.source.desktopSourceId = item->data(kKindRole).toString().toStdString();
    choice.source.deviceLabel = choice.title;
    choice.source.captureMethod = method->currentText().toStdString();
    return std::vector<AddedInput>{choice};
  };
  return body.widget;
}

}  // namespace brv
