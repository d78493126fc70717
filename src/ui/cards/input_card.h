// The card that stands for one input in the input list: number and title in
// a bar coloured by tally, a live thumbnail, two rows of small buttons and a
// category stripe; a Mix input's card carries its own Preview and Output
// choosers. A collapsed card is a narrow vertical strip. The card keeps no
// production state: it reads the input by key whenever it draws or
// refreshes, and acts through the engine or small store changes.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QVBoxLayout;

namespace brv {

class Btn;
class Engine;
class MonitorView;
struct InputState;

class InputCard : public QWidget {
  Q_OBJECT
 public:
  InputCard(Engine& engine, const std::string& key, int width, QWidget* parent);

  void buildFull();
  void refresh();
  // Whether this card's build (a full card without a Mix panel) shows
  // `input` as well, so rebind can hand it over instead of a new card.
  bool canShow(const InputState& input) const;
  // Shows the input under `key` from now on: its number, title, tally,
  // buttons and thumbnail. Only for an input canShow accepts.
  void rebind(const std::string& key);
  void thumbClick();
  void thumbMenu(const QPoint& globalPos);
  void gearMenu(const QPoint& globalPos);
  void togglePtzPanel();
  void startDrag();

  // The menus' contents, filled without running them (tests and the
  // harness); false when the input is gone.
  bool fillThumbMenu(QMenu& menu) const;
  bool fillGearMenu(QMenu& menu) const;

  // Shortens the thumbnail by `pixels` (0: its full 16:9 height), down to
  // a quarter of that height, so that a list lower than a card still shows
  // the card whole, its title bar and its buttons; a collapsed card
  // shortens alike. Returns the shortening taken.
  int shortenPicture(int pixels);
  int pictureShortening() const { return shortened_; }
  // The card's height with its whole picture, from its geometry as laid
  // out (a shortening not laid out yet does not count).
  int wholeHeight() const;

  const std::string& key() const { return key_; }
  bool isCollapsed() const { return collapsed_; }
  bool dropHover() const { return dropHover_; }
  const QString& state() const { return state_; }

  // The parts, for the list and the tests; null on a collapsed card.
  QWidget* titleBar = nullptr;
  QLabel* numberLabel = nullptr;
  QLabel* titleLabel = nullptr;
  Btn* closeButton = nullptr;
  MonitorView* thumbnail = nullptr;
  std::vector<Btn*> overlayButtons;
  Btn* goButton = nullptr;
  Btn* cutButton = nullptr;
  Btn* loopButton = nullptr;
  Btn* playButton = nullptr;
  Btn* audioButton = nullptr;
  Btn* monitorButton = nullptr;
  Btn* gearButton = nullptr;
  QWidget* secondRow = nullptr;
  QWidget* mixPanel = nullptr;
  Btn* ptzButton = nullptr;
  QWidget* ptzPanel = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Closes the running menu, with a toast, once the input is gone.
  void closeWhenInputGoes(QMenu& menu) const;
  QWidget* buttonRow(bool second);
  void buildMixPanel();
  void refreshMixPanel();
  void buildPtzPanel();
  bool thumbnailEvent(QEvent* event);
  bool titleEvent(QEvent* event);
  void paintCollapsed(QPainter& painter);

  // Everything a full card shows of its input and of the production, as
  // the records hold it.
  struct CardLook {
    QString state;
    std::string title, goAction, playState;
    int number = 0, category = 0, triggersOn = 0, triggersOff = 0;
    unsigned overlaysOn = 0, overlaysPreview = 0;
    bool locked = false, basic = false, playable = false, live = false, loop = false;
    bool hasAudio = false, muted = false, hasPtz = false;
    std::array<unsigned, 6> colours{};
    bool operator==(const CardLook&) const = default;
  };

  Engine& engine_;
  std::string key_;
  int width_;
  int shortened_ = 0;
  bool collapsed_ = false;
  bool dropHover_ = false;
  // The drop mark, a bar down the card's left edge above its title bar and
  // picture (which would cover a bar painted on the card itself).
  QPointer<QWidget> dropMark_;
  void setDropHover(bool on);
  QVBoxLayout* column_ = nullptr;
  QPoint pressPos_;
  bool thumbPressed_ = false;
  bool titlePressed_ = false;
  QString state_;
  QString shownTitle_;
  // What the full card last showed; none before its first refresh.
  std::optional<CardLook> shownLook_;
  // Where each refresh reads the look into.
  CardLook readLook_;
  // What a collapsed card last painted.
  QString paintedState_;
  int paintedNumber_ = -1;
};

}  // namespace brv
