/*
 * Builds an input's card, either as a full column of title bar, thumbnail and button rows or as a
 * narrow collapsed strip, and keeps it in step with the store. The constructor picks the form from
 * the input's collapsed flag. After that, refresh reads the input and the run-time status into a
 * look and touches the widgets only when that differs from the last one shown. Clicks act on the
 * engine or the store, and their result shows at the next refresh. The handlers look the input up
 * by key_ when they run, which is what lets rebind hand the card another input.
 */
#include "ui/cards/input_card.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/store.h"
#include "engine/catalog_slots.h"
#include "engine/engine.h"
#include "engine/sources/source.h"
#include "state/vocab/input_types.h"
#include "state/vocab/interface_tables.h"
#include "ui/cards/big_preview.h"
#include "ui/cards/card_logic.h"
#include "ui/cards/card_support.h"
#include "ui/cards/thumb_overlay.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/theme.h"
#include "ui/kit/toast.h"
#include "ui/monitors/monitor_view.h"

namespace brv {

namespace {

const QColor kIconColour("#D8DADD");

// A width of 0 leaves the button's width to the layout.
Btn* rowButton(const QString& text, const QString& tip, QWidget* parent, int width = 0) {
  auto* b = new Btn(text, tip, parent);
  b->setFixedHeight(22);
  if (width > 0) b->setFixedWidth(width);
  b->setStyleSheet("padding:0px;");
  return b;
}

// Both the look of the play button and what its click does are chosen by this test, so the two
// agree. An input for which the engine has no source counts as not live.
bool isLiveSource(const Engine& engine, const InputState& in) {
  const Source* s = engine.sources().source(in.key);
  return s && s->live() && in.hasVideo;
}

// Style sheets re-polish the widget even when unchanged.
void setSheet(QWidget* w, const QString& sheet) {
  if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
}

// The icon by name ("" for none), drawn only when the name changes.
void setIconNamed(Btn* b, const QString& name) {
  // A property never set also reads as an empty string; isValid tells the two apart, so the first
  // call records the name even when it is empty.
  if (b->property("iconName").toString() == name && b->property("iconName").isValid()) return;
  b->setProperty("iconName", name);
  b->setIcon(name.isEmpty() ? QIcon() : brv::icon(name, kIconColour, 16));
}

int manhattan(const QPoint& a, const QPoint& b) {
  return std::abs(a.x() - b.x()) + std::abs(a.y() - b.y());
}

}  // namespace

InputCard::InputCard(Engine& engine, const std::string& key, int width, QWidget* parent)
    : QWidget(parent), engine_(engine), key_(key), width_(width) {
  setAcceptDrops(true);
  const InputState* in = std::as_const(Store::get()).input(key_);
  // A strip is built without the full card's widgets, so an input cannot move between the two
  // forms on one card; canShow refuses that.
  if (in && in->collapsed) {
    collapsed_ = true;
    setFixedSize(collapsedCardSize(width_, Store::get().production.ui.basic));
    setToolTip(QString::fromStdString(in->title));
  } else {
    buildFull();
  }
  // Nothing has been shown yet, so on a full card this first call sets the parts from the input.
  refresh();
}

// Builds overlay buttons 1 to 4 with GO, Cut, loop and play, or 5 to 8 with audio, PTZ, monitor
// and settings. The first row must be built before the second: both append to overlayButtons,
// which refresh indexes by channel.
QWidget* InputCard::buttonRow(bool second) {
  auto* row = new QWidget(this);
  row->setFixedHeight(22);
  auto* box = new QHBoxLayout(row);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  // The buttons act on the input the card shows when they are pressed: a
  // card can be handed another input of the same build (rebind).
  for (int n = second ? 5 : 1; n <= (second ? 8 : 4); ++n) {
    Btn* b = rowButton(QString::number(n),
                       QString("Turn on or off this Input as an Overlay using the Overlay%1 "
                               "transition effect.\nRight-click: show it as Overlay %1 in the "
                               "Preview window only")
                           .arg(n),
                       row, 22);
    // The labels count from 1 and the engine's channels from 0, so button 5 toggles channel 4.
    connect(b, &QPushButton::clicked, this,
            [this, n] { engine_.switcher().overlays().toggle(n - 1, key_); });
    connect(b, &Btn::rightClicked, this,
            [this, n] { engine_.switcher().overlays().preview(n - 1, key_); });
    overlayButtons.push_back(b);
    box->addWidget(b);
  }
  const auto iconButton = [&](const QString& icon, const QString& tip) {
    Btn* b = rowButton(QString(), tip, row, 26);
    b->setIcon(brv::icon(icon, kIconColour, 16));
    return b;
  };
  if (!second) {
    goButton = rowButton("GO", "QuickPlay", row);
    connect(goButton, &QPushButton::clicked, this, [this] { runForInput(engine_, "GO", key_); });
    cutButton = rowButton("Cut", "Switch this Input directly to Output", row);
    connect(cutButton, &QPushButton::clicked, this,
            [this] { engine_.switcher().cut(kMainMix, key_); });
    loopButton = iconButton("loop", "Enable looping of this Input when it has finished playing");
    connect(loopButton, &QPushButton::clicked, this, [this] {
      // The new value is the opposite of what the store holds at the press, not of the button's
      // look, which is only as fresh as the last refresh.
      if (const InputState* in = std::as_const(Store::get()).input(key_))
        engine_.playback().setLoop(key_, !in->loop);
    });
    playButton = iconButton("play", "Play");
    connect(playButton, &QPushButton::clicked, this, [this] {
      const InputState* in = std::as_const(Store::get()).input(key_);
      if (!in) return;
      if (isLiveSource(engine_, *in))
        runForInput(engine_, "LivePlayPause", key_);
      else
        engine_.playback().playPause(key_);
    });
    connect(playButton, &Btn::rightClicked, this, [this] { engine_.playback().restart(key_); });
    box->addWidget(goButton, 1);
    box->addWidget(cutButton, 1);
    box->addWidget(loopButton);
    box->addWidget(playButton);
  } else {
    audioButton = rowButton("Audio", "Audio", row);
    connect(audioButton, &QPushButton::clicked, this,
            [this] { runForInput(engine_, "Audio", key_); });
    ptzButton =
        rowButton("PTZ", "Show or hide the PTZ controls of this camera under the input", row, 30);
    // Stays hidden until refresh finds a PTZ device type other than "None" on the input.
    ptzButton->hide();
    connect(ptzButton, &QPushButton::clicked, this, [this] { togglePtzPanel(); });
    monitorButton = iconButton(
        "monitor", "Display a large preview of this Input. Click the preview to close when done");
    connect(monitorButton, &QPushButton::clicked, this, [this] { openBigPreview(engine_, key_); });
    gearButton = iconButton("gear", "Configure various Input settings");
    connect(gearButton, &QPushButton::clicked, this,
            [this] { openInputSettingsPage(key_, QString()); });
    // The guarded pointer reads null once the card is gone, so a late call does nothing.
    QPointer<InputCard> self(this);
    connect(gearButton, &Btn::rightClicked, this, [self] {
      if (self) self->gearMenu(QCursor::pos());
    });
    box->addWidget(audioButton, 1);
    box->addWidget(ptzButton);
    box->addWidget(monitorButton);
    box->addWidget(gearButton);
  }
  return row;
}

// Puts a fixed-width column inside a horizontal box, so that a mix panel can stand to its right
// while the PTZ panel is added at the column's lower end.
void InputCard::buildFull() {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(2);
  auto* columnWidget = new QWidget(this);
  columnWidget->setFixedWidth(width_);
  outer->addWidget(columnWidget, 0, Qt::AlignTop);
  column_ = new QVBoxLayout(columnWidget);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);

  titleBar = new QWidget(columnWidget);
  titleBar->setFixedHeight(18);
  // The bar is a plain widget, so its mouse events are picked up through eventFilter and handled
  // in titleEvent.
  titleBar->installEventFilter(this);
  auto* titleBox = new QHBoxLayout(titleBar);
  titleBox->setContentsMargins(0, 0, 0, 0);
  titleBox->setSpacing(0);
  numberLabel = new QLabel(titleBar);
  numberLabel->setMinimumWidth(18);
  numberLabel->setAlignment(Qt::AlignCenter);
  titleLabel = new QLabel(titleBar);
  titleLabel->setStyleSheet("color:#fff;padding-left:4px;background:transparent;");
  closeButton = new Btn(QString(), "Close", titleBar);
  closeButton->setIcon(brv::icon("close", Qt::white, 10));
  closeButton->setFixedSize(18, 18);
  closeButton->setStyleSheet(
      "QPushButton{background:transparent;border:none;padding:0;} "
      "QPushButton:hover{background:rgba(255,255,255,0.2);}");
  connect(closeButton, &QPushButton::clicked, this,
          [this] { closeInputConfirm(engine_.inputList(), key_); });
  titleBox->addWidget(numberLabel);
  titleBox->addWidget(titleLabel, 1);
  titleBox->addWidget(closeButton);
  column_->addWidget(titleBar);

  ViewKind kind;
  kind.kind = ViewKind::kInput;
  kind.key = key_;
  kind.index = 0;
  // The parent must be the column itself: shortenPicture and wholeHeight reach the column through
  // the thumbnail's parent.
  thumbnail = new MonitorView(engine_, kind, 2, columnWidget);
  thumbnail->setObjectName("thumbnail");
  // The picture is 16:9 on the card's width, so a card 160 wide gets a picture 90 high.
  thumbnail->setFixedHeight(int(std::lround(width_ * 9.0 / 16.0)));
  thumbnail->letterbox = true;
  // The view owns the painter, so the pointer lives as long as it; the
  // marks cover the whole widget, not only the letterboxed picture.
  MonitorView* view = thumbnail;
  thumbnail->overlay = [&engine = engine_, view](QPainter& p, const QRect&) {
    // The key is read from the view at each painting, so the marks follow when rebind changes the
    // view's kind.
    paintThumbOverlay(engine, p, view->width(), view->height(), view->kind().key);
  };
  thumbnail->installEventFilter(this);
  QPointer<InputCard> self(this);
  connect(thumbnail, &MonitorView::rightClicked, this, [self](QMouseEvent* e) {
    if (self) self->thumbMenu(e->globalPosition().toPoint());
  });
  column_->addWidget(thumbnail);
  column_->addWidget(buttonRow(false));
  secondRow = buttonRow(true);
  column_->addWidget(secondRow);
  // Refresh finds this strip again by its object name and colours it by the input's category.
  auto* stripe = new QWidget(columnWidget);
  stripe->setFixedHeight(3);
  stripe->setObjectName("stripe");
  column_->addWidget(stripe);

  // A Mix with virtualOf set gets no panel. canShow makes the same test, so a card that is rebound
  // never lacks a panel it should have or keeps one it should not.
  if (const InputState* in = std::as_const(Store::get()).input(key_);
      in && in->type == "Mix" && in->virtualOf.empty()) {
    buildMixPanel();
    outer->addWidget(mixPanel, 0, Qt::AlignTop);
  }
}

// Takes pixels off the picture's height, leaving at least a quarter of it, and returns how much is
// now off. The amount is counted from the full picture, not added to an earlier one.
int InputCard::shortenPicture(int pixels) {
  const int full = int(std::lround(width_ * 9.0 / 16.0));
  // At a width of 160 the full height is 90 and a quarter is 22 in whole pixels, so a request for
  // 80 becomes 68 and a negative one becomes 0.
  const int shortening = std::clamp(pixels, 0, full - full / 4);
  if (shortening == shortened_) return shortened_;
  shortened_ = shortening;
  // A strip has no picture, but it gives up the same number of pixels within the same limit, so
  // one request shortens both forms alike.
  if (collapsed_)
    setFixedSize(collapsedCardSize(width_, Store::get().production.ui.basic) -
                 QSize(0, shortened_));
  else if (thumbnail) {
    thumbnail->setFixedHeight(full - shortened_);
    // The layouts above keep the sizes they last read; on a card not shown
    // yet nothing tells them the column changed.
    if (QWidget* column = thumbnail->parentWidget()) column->updateGeometry();
    updateGeometry();
  }
  return shortened_;
}

// Gives the height the card has when its picture is not shortened, whatever shortenPicture has
// taken off.
int InputCard::wholeHeight() const {
  if (collapsed_ || !thumbnail)
    return collapsedCardSize(width_, Store::get().production.ui.basic).height();
  // The column with the picture, laid out as soon as the picture is: the
  // card follows a turn later.
  const QWidget* column = thumbnail->parentWidget();
  // A column 180 high whose picture stands at 60 instead of 90 gives 180 - 60 + 90 = 210.
  const int whole = column->height() - thumbnail->height() + int(std::lround(width_ * 9.0 / 16.0));
  // The mix panel stands beside the column, so the taller of the two decides.
  return mixPanel ? std::max(whole, mixPanel->height()) : whole;
}

// Tells whether rebind may give this card the input. Neither side may be collapsed or need a mix
// panel, because rebind swaps no widgets apart from dropping the PTZ pad.
bool InputCard::canShow(const InputState& input) const {
  return !collapsed_ && !mixPanel && !input.collapsed &&
         !(input.type == "Mix" && input.virtualOf.empty());
}

// Moves the card to another input without building it anew. canShow must hold for that input
// first: the thumbnail and title widgets are used here unchecked, and a strip has none.
void InputCard::rebind(const std::string& key) {
  if (key == key_) return;
  key_ = key;
  // The kind is copied and only its key replaced, so its other fields stay as they were built.
  ViewKind kind = thumbnail->kind();
  kind.key = key_;
  thumbnail->setKind(kind);
  // The PTZ pad was built for the input that went; a new one is built on
  // the next press of the PTZ button.
  if (ptzPanel) {
    ptzPanel->hide();
    // The pad is hidden at once but deleted only from the event loop, so a pad button still inside
    // its own signal is not destroyed under it.
    ptzPanel->deleteLater();
    ptzPanel = nullptr;
    ptzButton->setOn(false);
    adjustSize();
  }
  setDropHover(false);
  // A press begun on the former input must not end as a click or a drag of the new one.
  thumbPressed_ = titlePressed_ = false;
  // What the card showed of the other input is shown again from this one.
  shownTitle_.clear();
  // With no look on record the comparison in refresh cannot match, so the texts cleared here are
  // filled again even if both inputs look alike.
  shownLook_.reset();
  titleLabel->clear();
  titleBar->setToolTip(QString());
  refresh();
  update();
}

void InputCard::refresh() {
  const InputState* in = std::as_const(Store::get()).input(key_);
  // An input no longer in the store leaves the card with its last look.
  if (!in) return;
  const ProductionState& p = Store::get().production;
  const auto status = runTimeStatus(engine_);
  state_ = cardState(p, status->programTally, key_);
  if (collapsed_) {
    // The strip paints its tally colour, number and title itself: it is
    // painted again only when one of them changed.
    const QString title = QString::fromStdString(in->title);
    if (state_ == paintedState_ && in->number == paintedNumber_ && title == shownTitle_) return;
    if (title != shownTitle_) setToolTip(title);
    paintedState_ = state_;
    paintedNumber_ = in->number;
    shownTitle_ = title;
    update();
    return;
  }
  // Refresh runs for every card on every change of the production, many a
  // frame while controllers send: a card whose look is what it last showed
  // sets nothing, so a change costs each of the other cards only the
  // reading of its look. Otherwise style sheets, icons and elided texts are
  // set only when they differ from what is shown, and each part repaints
  // itself only when it changed. The card itself paints nothing of the
  // input (only the mark of a drop, which the drag events repaint), so a
  // change that alters nothing it shows repaints nothing, thumbnail
  // included: the thumbnail and its marks repaint on their own frames.
  // The look is read into the same record each time, whose texts keep
  // their room, and the values are compared as the records hold them: no
  // text is converted or allocated for a card whose look stayed.
  CardLook& look = readLook_;
  look.state = state_;
  look.number = in->number;
  look.title = in->title;
  // The record still holds the values of the last reading, so counts and bit sets start from zero
  // before they are added to.
  look.triggersOn = look.triggersOff = 0;
  // Counting the two kinds apart lets a switched trigger change the look: 3 on and 0 off becomes 2
  // and 1, though the total is the same.
  for (const InputTrigger& trigger : in->triggers)
    ++(trigger.enabled ? look.triggersOn : look.triggersOff);
  look.goAction = in->goAction;
  look.locked = p.ui.locked;
  look.basic = p.ui.basic;
  look.overlaysOn = look.overlaysPreview = 0;
  // Bit n stands for the button labelled n + 1, so an input on overlays 1 and 3 gives binary 101,
  // which is 5. The store's list may be shorter than eight, and a channel in phase "off" does not
  // count even if it still names the input.
  for (int n = 0; n < 8; ++n) {
    if (n < int(p.overlays.size()) && p.overlays[n].input == key_ && p.overlays[n].phase != "off")
      look.overlaysOn |= 1u << n;
    if (status->previewOverlays[std::size_t(n)] == key_) look.overlaysPreview |= 1u << n;
  }
  look.playable = inputTypeHas(in->type, SourceCap::Playable);
  look.live = isLiveSource(engine_, *in);
  look.playState = in->state;
  look.loop = in->loop;
  look.hasAudio = in->hasAudio;
  look.muted = in->audio.muted;
  look.category = in->category;
  look.hasPtz = in->ptz && !in->ptz->deviceType.empty() && in->ptz->deviceType != "None";
  // The bar's colours come from the theme, which may change under the card.
  look.colours = {theme::output.rgba(),    theme::preview.rgba(),    theme::idle.rgba(),
                  theme::outputNum.rgba(), theme::previewNum.rgba(), theme::idleNum.rgba()};
  if (shownLook_ && *shownLook_ == look) {
    // The look covers nothing of the mix panel's own content, so the panel is refreshed even when
    // the look stayed.
    if (mixPanel) refreshMixPanel();
    return;
  }
  // This is a copy, not a move, because the reading record has to keep the storage of its texts
  // for the next call.
  shownLook_ = look;
  const bool out = state_ == "output", pre = state_ == "preview";
  setSheet(titleBar, QString("background:%1;")
                         .arg((out   ? theme::output
                               : pre ? theme::preview
                                     : theme::idle)
                                  .name()));
  setSheet(numberLabel, QString("background:%1;color:#fff;font-weight:600;padding:0 3px;")
                            .arg((out   ? theme::outputNum
                                  : pre ? theme::previewNum
                                        : theme::idleNum)
                                     .name()));
  numberLabel->setText(QString::number(in->number));
  const QString title = QString::fromStdString(look.title);
  if (title != shownTitle_) {
    shownTitle_ = title;
    // The room is worked out from the card's fixed width, since the label's own width is not
    // settled before the first layout.
    titleLabel->setText(
        QFontMetrics(titleLabel->font()).elidedText(title, Qt::ElideRight, width_ - 44));
    titleBar->setToolTip(title);
  }
  const QString tip = triggersTip(*in);
  if (thumbnail->toolTip() != tip) thumbnail->setToolTip(tip);
  closeButton->setVisible(!p.ui.locked);

  for (int n = 0; n < 8; ++n) {
    overlayButtons[n]->setOn((look.overlaysOn >> n) & 1u);
    overlayButtons[n]->setPreview((look.overlaysPreview >> n) & 1u);
  }
  const QString goTip = QString::fromStdString(look.goAction);
  if (goButton->toolTip() != goTip) goButton->setToolTip(goTip);

  const bool playable = look.playable;
  const bool live = look.live;
  // In basic mode loop and play go, and GO and Cut take up their room through their stretch of 1.
  loopButton->setVisible(!p.ui.basic);
  playButton->setVisible(!p.ui.basic);
  loopButton->setEnabled(playable);
  loopButton->setOn(in->loop);
  // An input that cannot be played keeps the button's place in the row, but disabled and without
  // an icon.
  setIconNamed(loopButton, playable ? "loop" : "");
  const PlayLook play = playLook(playable, live, in->state);
  playButton->setEnabled(play.enabled);
  setIconNamed(playButton, play.icon);
  if (playButton->toolTip() != play.tip) playButton->setToolTip(play.tip);
  playButton->setLive(play.live);
  secondRow->setVisible(!p.ui.basic);
  audioButton->setEnabled(in->hasAudio);
  // A muted input and one without audio both show the button off; only the one without audio
  // disables it.
  audioButton->setOn(in->hasAudio && !in->audio.muted);

  if (QWidget* stripe = findChild<QWidget*>("stripe")) {
    const auto& colours = kCategoryColours.list();
    // A category without a colour of its own is shown like no category.
    const bool coloured = in->category >= 1 && in->category < int(colours.size());
    const QString sheet = coloured
                              ? QString("background:%1;")
                                    .arg(QString::fromStdString(colours[std::size_t(in->category)]))
                              : QString("background:transparent;");
    if (stripe->styleSheet() != sheet) stripe->setStyleSheet(sheet);
  }
  const bool hasPtz = look.hasPtz;
  // isVisibleTo tells whether the button would show if the card did. isVisible would be false on a
  // card not shown yet, and the comparison would go wrong.
  if (ptzButton->isVisibleTo(this) != hasPtz) ptzButton->setVisible(hasPtz);
  // togglePtzPanel only flips the state, so the pad must be known to be open first. Left open, it
  // could not be closed by the user once its button is hidden.
  if (!hasPtz && ptzPanel && ptzPanel->isVisibleTo(this)) togglePtzPanel();
  if (mixPanel) refreshMixPanel();
}

// Reads the input's click setting anew at each click, so a changed setting holds from the next
// click on.
void InputCard::thumbClick() {
  const InputState* in = std::as_const(Store::get()).input(key_);
  if (!in) return;
  const ClickAction action = parseClickAction(in->mouseClickAction);
  Switcher& switcher = engine_.switcher();
  // A local copy, because the switch may lead to this card being deleted, and key_ would go with
  // it while the call still uses the key.
  const std::string key = key_;
  switch (action.kind) {
    case ClickAction::Preview:
      switcher.previewInput(key, kMainMix);
      break;
    case ClickAction::Cut:
      switcher.cut(kMainMix, key);
      break;
    case ClickAction::QuickPlay:
      switcher.quickPlay(key);
      break;
    case ClickAction::Overlay:
      // The engine ignores channels out of range; a negative one is never
      // used as an index.
      if (action.index >= 0) switcher.overlays().toggle(action.index, key);
      break;
    case ClickAction::Transition: {
      const auto& slots = Store::get().production.transitions;
      if (action.index < int(slots.size())) {
        const TransitionSlot slot = slots[std::size_t(action.index)];
        switcher.transition(kMainMix, slot.effect, slot.duration, key);
      }
      break;
    }
    case ClickAction::None:
      break;
  }
}

// Returning true keeps the event from the watched widget; returning false lets the widget handle
// it as well.
bool InputCard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == thumbnail && thumbnail) return thumbnailEvent(event);
  if (watched == titleBar && titleBar) return titleEvent(event);
  return QWidget::eventFilter(watched, event);
}

// Turns a left press that travels far enough into a drag, and a right press into collapsing the
// card. With a drag distance of 10, a move of 6 across and 4 down is not yet a drag, as 10 is not
// more than 10; 7 and 4 starts one.
bool InputCard::titleEvent(QEvent* event) {
  const QEvent::Type type = event->type();
  // Only a mouse event is read as one (the title bar sees every other kind).
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
      type != QEvent::MouseButtonRelease)
    return false;
  const auto* m = static_cast<QMouseEvent*>(event);
  switch (type) {
    case QEvent::MouseButtonPress:
      if (m->button() == Qt::LeftButton) {
        titlePressed_ = true;
        pressPos_ = m->position().toPoint();
      } else if (m->button() == Qt::RightButton) {
        // Nothing of the card is touched after this update, since it may lead to the card being
        // replaced by a strip.
        Store::get().updateInput(
            key_, [](InputState& in) { in.collapsed = true; }, true);
        return true;
      }
      return false;
    case QEvent::MouseMove:
      if (titlePressed_ &&
          manhattan(m->position().toPoint(), pressPos_) > QApplication::startDragDistance()) {
        // Cleared before the drag begins, so that later moves do not start a second one from the
        // same press.
        titlePressed_ = false;
        startDrag();
        return true;
      }
      return false;
    case QEvent::MouseButtonRelease:
      titlePressed_ = false;
      return false;
    default:
      return false;
  }
}

// Offers the events of a Browser input to its page first; whatever the page does not take, and the
// mouse events of other inputs, become the card's click or drag.
bool InputCard::thumbnailEvent(QEvent* event) {
  const QEvent::Type type = event->type();
  const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                     type == QEvent::MouseMove;
  if (!mouse && type != QEvent::Wheel) return false;
  const int d = QApplication::startDragDistance();
  const InputState* in = std::as_const(Store::get()).input(key_);
  const auto* m = mouse ? static_cast<QMouseEvent*>(event) : nullptr;
  // The forwarder is a slot that may be empty, in which case a Browser input behaves like the
  // others. Presses and releases of the right button are not offered to the page, which leaves
  // them to the view and its menu.
  const auto& forward = Catalog::browserInput();
  if (in && in->type == "Browser" && forward && (!m || m->button() != Qt::RightButton)) {
    const QRect r = thumbnail->videoRect();
    const QPointF at = m ? m->position() : static_cast<QWheelEvent*>(event)->position();
    // The position is a share of the picture: with the picture at x 10 and 200 wide, a point at 60
    // gives 0.25. Points on the letterbox bars fall below 0 or above 1, and the max keeps an empty
    // picture from dividing by zero.
    const QPointF normalised((at.x() - r.x()) / std::max(1, r.width()),
                             (at.y() - r.y()) / std::max(1, r.height()));
    if (forward(key_, event, normalised)) {
      if (type == QEvent::MouseButtonPress) {
        thumbPressed_ = true;
        pressPos_ = m->position().toPoint();
        // A press the page took still goes on to the view, while a taken move, release or wheel
        // stops at the return below.
        return false;
      }
      // Moving too far only cancels the click here. No card drag starts, as the movement belongs
      // to the page.
      if (type == QEvent::MouseMove && thumbPressed_ &&
          manhattan(m->position().toPoint(), pressPos_) > d)
        thumbPressed_ = false;
      // A release close to its press also counts as a click on the card, so the page and the click
      // action both get it.
      if (type == QEvent::MouseButtonRelease && thumbPressed_) {
        thumbPressed_ = false;
        thumbClick();
      }
      return true;
    }
  }
  // A wheel event ends here and goes on to the view; below this line m is not null.
  if (!m) return false;
  if (type == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
    thumbPressed_ = true;
    pressPos_ = m->position().toPoint();
  } else if (type == QEvent::MouseMove && thumbPressed_ &&
             manhattan(m->position().toPoint(), pressPos_) > d) {
    // Cleared first, so that the release ending the drag is not taken for a click.
    thumbPressed_ = false;
    startDrag();
    return true;
  } else if (type == QEvent::MouseButtonRelease && thumbPressed_) {
    thumbPressed_ = false;
    // The click may rebuild the list and delete this card: nothing after.
    thumbClick();
  }
  return false;
}

// Serves the strip only: the right button opens the card again, and other buttons send the input
// to Preview. A full card gets its mouse handling from its child widgets and the event filter.
void InputCard::mousePressEvent(QMouseEvent* event) {
  if (!collapsed_) return;
  if (event->button() == Qt::RightButton)
    Store::get().updateInput(
        key_, [](InputState& in) { in.collapsed = false; }, true);
  else
    engine_.switcher().previewInput(key_, kMainMix);
}

void InputCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (collapsed_) paintCollapsed(painter);
}

// Draws the number across the top and the title below it, turned to read upwards. The tally colour
// is filled in even when the input is gone, so the strip is not left unpainted.
void InputCard::paintCollapsed(QPainter& painter) {
  const InputState* in = std::as_const(Store::get()).input(key_);
  const QColor fill = state_ == "output"    ? theme::output
                      : state_ == "preview" ? theme::preview
                                            : theme::idle;
  painter.fillRect(rect(), fill);
  if (!in) return;
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setWeight(QFont::Bold);
  painter.setFont(font);
  const int w = width(), h = height();
  painter.drawText(QRect(0, 2, w, 16), Qt::AlignCenter, QString::number(in->number));
  const QString title = QString::fromStdString(in->title);
  // Qt gives a pixel size of -1 for a font set in points; the size is then estimated from the
  // font's height.
  int size = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height() - 3;
  const int room = h - 26;
  font.setPixelSize(std::max(size, 1));
  // Shrinks the font a pixel at a time until the title fits, going no lower than 9; a title still
  // too long is then cut with an ellipsis. A font that starts below 10 keeps its size.
  while (size >= 10 && QFontMetrics(font).horizontalAdvance(title) > room) {
    --size;
    font.setPixelSize(size);
  }
  painter.setFont(font);
  painter.save();
  // After the move and the turn, x runs up the strip. At a height of 126 the room is 100, so the
  // text reaches from 122 up to 22 and stays clear of the number, whose box ends at 18.
  painter.translate(0, h - 4);
  painter.rotate(-90);
  painter.drawText(QRect(0, 0, room, w), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font).elidedText(title, Qt::ElideRight, room));
  painter.restore();
}

}  // namespace brv
