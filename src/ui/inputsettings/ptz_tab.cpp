// The PTZ page: device type, address, speed and switches of the input's
// PTZ record, a direction pad and zoom buttons that run the PTZ functions,
// and for digital types the full frame with the part the position shows.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "app/store.h"
#include "state/input_state.h"
#include "ui/inputsettings/input_settings_window.h"
#include "ui/inputsettings/settings_logic.h"
#include "ui/inputsettings/source_rows.h"
#include "ui/inputsettings/sync_widgets.h"
#include "ui/kit/toast.h"
#include "ui/monitors/gl_view.h"

namespace brv {

// Builds the page once and links it to the input by three paths. The pad, zoom and virtual input
// buttons send functions straight to the engine by key. The other controls go through write, which
// stores them together in the PTZ record. The refresh step at the end copies the record back into
// the controls. The lambdas hold plain widget pointers, so the widgets have to live as long as the
// page's handlers.
QWidget* InputSettingsWindow::buildPtz() {
  Engine& engine = engine_;
  QWidget* page = standardPage();
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  const std::string key = key_;
  auto* main = new QHBoxLayout;
  main->setSpacing(6);
  auto* controls = new QVBoxLayout;
  controls->setSpacing(6);
  auto* monitorColumn = new QVBoxLayout;
  monitorColumn->setSpacing(4);
  main->addLayout(controls);
  main->addSpacing(24);
  main->addLayout(monitorColumn);
  main->addStretch(1);
  layout->addLayout(main, 1);

  auto* grid = new QGridLayout;
  auto* type = new QComboBox;
  type->setObjectName("ptzDeviceType");
  type->addItems({"None", "Virtual PTZ", "Panasonic CGI PTZ", "PTZ Optics VISCA UDP",
                  "Sony CGI PTZ", "Sony VISCA over IP", "Test PTZ", "UVC PTZ", "iSmart VISCA UDP",
                  "PTZ Optics ZCAM", "NDI PTZ"});
  auto* address = new QLineEdit;
  address->setPlaceholderText("192.168.1.100:52381");
  auto* connectButton = new QPushButton("Connect");
  grid->addWidget(new QLabel("Device Type"), 0, 0);
  grid->addWidget(type, 0, 1);
  grid->addWidget(new QLabel("Address"), 1, 0);
  grid->addWidget(address, 1, 1);
  grid->addWidget(connectButton, 1, 2);
  grid->setColumnStretch(3, 1);
  controls->addLayout(grid);

  auto* speed = new QSlider(Qt::Horizontal);
  speed->setRange(1, 100);
  speed->setValue(50);
  // Read at each press, so a button uses the speed the slider has at that moment: position 50
  // sends "0.5".
  const auto speedText = [speed] { return ptzSpeedText(speed->value()).toStdString(); };

  auto* padRow = new QHBoxLayout;
  padRow->setSpacing(6);
  auto* pad = new QGridLayout;
  pad->setSpacing(3);
  const char* glyphs[] = {"↖", "↑", "↗", "←", "•", "→", "↙", "↓", "↘"};
  const char* moves[] = {"PTZMoveUpLeft", "PTZMoveUp",       "PTZMoveUpRight",
                         "PTZMoveLeft",   "PTZHome",         "PTZMoveRight",
                         "PTZMoveDownLeft", "PTZMoveDown",   "PTZMoveDownRight"};
  // Both arrays are in reading order and must stay in step with each other. Entry 5 lands in row
  // 1, column 2, and pairs "→" with PTZMoveRight.
  for (int i = 0; i < 9; ++i) {
    auto* b = new QPushButton(QString::fromUtf8(glyphs[i]));
    b->setObjectName("ptzPad");
    b->setFixedSize(40, 34);
    b->setStyleSheet("background:#404B56;color:#fff;border:1px solid #2A3038;font-size:16px;");
    pad->addWidget(b, i / 3, i % 3);
    const std::string fn = moves[i];
    // The centre button acts once per click. The other eight start a move on press and stop it on
    // release, so they need both signals.
    if (i == 4) {
      connect(b, &QPushButton::clicked, this,
              [&engine, key] { runForInput(engine, "PTZHome", key, {}); });
    } else {
      connect(b, &QPushButton::pressed, this,
              [&engine, key, fn, speedText] { runForInput(engine, fn, key, speedText()); });
      connect(b, &QPushButton::released, this,
              [&engine, key] { runForInput(engine, "PTZMoveStop", key, {}); });
    }
  }
  padRow->addLayout(pad);
  padRow->addSpacing(20);
  auto* zoom = new QVBoxLayout;
  zoom->addWidget(new QLabel("Zoom"));
  const std::pair<const char*, const char*> zooms[] = {{"+", "PTZZoomIn"}, {"-", "PTZZoomOut"}};
  for (const auto& [text, fn] : zooms) {
    auto* b = new QPushButton(text);
    b->setFixedSize(40, 34);
    zoom->addWidget(b);
    const std::string name = fn;
    // As on the pad, the press carries the speed and the release sends a separate stop with no
    // value.
    connect(b, &QPushButton::pressed, this,
            [&engine, key, name, speedText] { runForInput(engine, name, key, speedText()); });
    connect(b, &QPushButton::released, this,
            [&engine, key] { runForInput(engine, "PTZZoomStop", key, {}); });
  }
  zoom->addStretch(1);
  padRow->addLayout(zoom);
  padRow->addStretch(1);
  controls->addLayout(padRow);

  auto* speedRow = new QHBoxLayout;
  speedRow->setSpacing(6);
  auto* speedLabel = new QLabel("Speed");
  speedLabel->setFixedWidth(60);
  speedRow->addWidget(speedLabel);
  speedRow->addWidget(speed);
  speedRow->addStretch(1);
  controls->addLayout(speedRow);
  auto* virtualRow = new QHBoxLayout;
  auto* createVirtual = new QPushButton("Create Virtual Input");
  createVirtual->setToolTip(
      "A new input of this camera at its current position (pan, tilt, zoom): put it in Preview "
      "or Output and the camera moves there");
  virtualRow->addWidget(createVirtual);
  virtualRow->addStretch(1);
  controls->addLayout(virtualRow);
  auto* tally = new QCheckBox("Tally");
  auto* thumbnail = new QCheckBox("Always show thumbnail in input preview");
  // The box is disabled, but write still reads it. The refresh step sets it from the record first,
  // so a stored flag goes back unchanged.
  thumbnail->setEnabled(false);
  thumbnail->setToolTip("Not available in Brivane yet: inputs always show the live picture");
  controls->addWidget(tally);
  controls->addWidget(thumbnail);
  controls->addStretch(1);

  auto* fullLabel = new QLabel("Full frame");
  ViewKind view;
  view.kind = ViewKind::kInput;
  view.key = key_;
  view.index = 1;
  auto* monitor = new GLView(engine_, view, 1, nullptr);
  monitor->setFixedSize(320, 180);
  monitor->clearColour = QColor("#50545A");
  // Runs at each paint and looks the input up again, so it holds no pointer to state between
  // paints. If the record names a camera that the store finds, that input's position is drawn;
  // otherwise the input's own is.
  monitor->overlay = [this](QPainter& painter, const QRect& rect) {
    const InputState* s = input();
    if (!s) return;
    const InputState* shown = s;
    if (s->ptz && !s->ptz->camera.empty())
      if (const InputState* camera = std::as_const(Store::get()).input(s->ptz->camera))
        shown = camera;
    const QRectF v = ptzShownRect(shown->positionMain, QRectF(rect));
    // Empty when the zoom is not above 0 or the shown part lies wholly outside the frame; then
    // nothing is drawn over the picture.
    if (v.isEmpty()) return;
    QPainterPath outside;
    // With the odd-even rule, points inside both rectangles are left out, so only the part around
    // the shown region is darkened.
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(QRectF(rect));
    outside.addRect(v);
    painter.fillPath(outside, QColor(0, 0, 0, 120));
    painter.setPen(QPen(QColor("#FF3030"), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    // A 2 pixel pen is centred on its line. Moving each side in by 1 keeps the whole stroke inside
    // the shown region.
    painter.drawRect(v.adjusted(1, 1, -1, -1));
  };
  monitorColumn->addWidget(fullLabel);
  monitorColumn->addWidget(monitor);
  monitorColumn->addStretch(1);

  // Takes the values of all controls at once, whichever one changed. The address is checked before
  // edit, so a malformed one stores nothing, not even a new type or speed, and the false result
  // makes Connect stop.
  const auto write = [this, type, address, speed, tally, thumbnail] {
    const std::string t = type->currentText().toStdString();
    const std::string a = address->text().trimmed().toStdString();
    // Slider positions 1 to 100 are stored as 0.01 to 1.
    const double sp = speed->value() / 100.0;
    const bool ta = tally->isChecked(), th = thumbnail->isChecked();
    // An empty address passes here, because not every type needs one. Connect makes the stricter
    // check.
    if (!a.empty() && !ptzAddressValid(QString::fromStdString(a))) {
      showError("Enter the address of the camera (IP or IP:port).", "PTZ");
      return false;
    }
    edit([=](InputState& s) {
      // Starts from the existing record, so fields this page does not show, such as camera,
      // survive. An input without a record gets a default one.
      PtzState p = s.ptz.value_or(PtzState{});
      p.deviceType = t;
      p.address = a;
      p.speed = sp;
      p.tally = ta;
      p.thumbnail = th;
      s.ptz = p;
    });
    return true;
  };
  // QComboBox emits activated for a choice by the user, not for a change from code, and
  // sliderReleased comes once at the end of a drag. The address has no handler here: its text is
  // stored whenever one of these or Connect runs write.
  connect(type, &QComboBox::activated, this, [write] { write(); });
  connect(speed, &QSlider::sliderReleased, this, [write] { write(); });
  connect(tally, &QCheckBox::toggled, this, [write] { write(); });
  connect(createVirtual, &QPushButton::clicked, this,
          [&engine, key] { runForInput(engine, "PTZCreateVirtualInput", key, {}); });
  connect(connectButton, &QPushButton::clicked, this, [&engine, write, type, address, key] {
    // The record is stored before any function is sent. A networked type with an empty address is
    // therefore already saved when the check below ends the handler.
    if (!write()) return;
    const QString t = type->currentText();
    const QString a = address->text().trimmed();
    if (ptzNetworked(t) && a.isEmpty()) {
      showError("Enter the address of the camera (IP or IP:port).", "PTZ");
      return;
    }
    runForInput(engine, "PTZMoveStop", key, {});
    if (ptzNetworked(t))
      showToast(QString("PTZ: %1 commands go to %2").arg(t, a), 2500);
    else if (t == "NDI PTZ")
      showToast("PTZ: the NDI source is controlled over NDI", 2500);
    else
      showToast("PTZ: digital pan / tilt / zoom of the picture", 2500);
  });

  // Without a PTZ record the controls keep what they show, but the lower half still runs and
  // follows the type in the combo box.
  addRefreshStep([=](const InputState& s) {
    if (s.ptz) {
      syncCombo(type, QString::fromStdString(s.ptz->deviceType));
      syncLineEdit(address, QString::fromStdString(s.ptz->address));
      const std::pair<QCheckBox*, bool> flags[] = {{tally, s.ptz->tally},
                                                   {thumbnail, s.ptz->thumbnail}};
      for (const auto& [box, on] : flags) {
        if (box->isChecked() == on) continue;
        // toggled also fires on setChecked, so without the blocker a refresh would call write and
        // store the record again.
        const QSignalBlocker block(box);
        box->setChecked(on);
      }
      // While the user drags, the stored speed must not pull the slider back.
      if (!speed->isSliderDown()) {
        // Rounded, because the product can fall just short of the whole number: 0.29 * 100 is
        // slightly under 29 in a double, and a plain cast would give 28.
        const int v = static_cast<int>(std::lround(s.ptz->speed * 100));
        const QSignalBlocker block(speed);
        speed->setValue(v);
      }
    }
    const QString t = type->currentText();
    const bool digital = !ptzNetworked(t) && t != "NDI PTZ";
    fullLabel->setVisible(digital);
    monitor->setVisible(digital);
    const QString hint = ptzAddressHint(t);
    if (address->placeholderText() != hint) address->setPlaceholderText(hint);
    // Repaints so that the overlay follows a changed position. isVisible is also false while a
    // parent is hidden, which saves the work when the page is not on screen.
    if (digital && monitor->isVisible()) monitor->update();
  });
  return page;
}

}  // namespace brv
