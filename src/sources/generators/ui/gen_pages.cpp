/*
 * Builds a generator's Add Input page and settings tab around a form made from one field list. On
 * the page, each edit is written to a shared params object, which the preview draws from and the
 * builder copies into the new input. In the tab, an edit goes to the store as a one-key patch, and
 * store changes are fed back into the form. Both place their form in the same kind of scroll area.
 */
#include "sources/generators/ui/gen_pages.h"

#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "app/store.h"
#include "sources/generators/ui/gen_form.h"
#include "state/input_state.h"

namespace brv::gen {

QLabel* hintStrip(const QString& text) {
  auto* label = new QLabel(text);
  label->setStyleSheet("background:#000;color:#fff;padding:7px 12px;font-size:12px;");
  label->setWordWrap(true);
  return label;
}

namespace {

// Content and layout come back through the references, with content still outside the scroll area.
// The caller fills the layout and then calls setWidget, which hands content over to the scroll
// area.
QScrollArea* lightScroll(QWidget*& content, QVBoxLayout*& layout) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet("QScrollArea{background:#FFFFFF;}");
  content = new QWidget;
  content->setProperty("light", true);
  layout = new QVBoxLayout(content);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);
  return scroll;
}

struct Preview {
  QLabel* label = nullptr;
  std::shared_ptr<json> params;
  PreviewFn draw;
  qint64 startMs = 0;

  void repaint() const {
    QPixmap pixmap(352, 198);
    QPainter p(&pixmap);
    // The checker goes down first, so it shows through wherever the drawn image is transparent.
    paintChecker(p, QRect(0, 0, 352, 198), 8, true);
    if (draw) {
      const double t = (QDateTime::currentMSecsSinceEpoch() - startMs) / 1000.0;
      p.drawImage(0, 0, draw(*params, QSize(352, 198), t));
    }
    // The painter must be finished before the label takes the pixmap.
    p.end();
    label->setPixmap(pixmap);
  }
};

}  // namespace

QWidget* inputPage(const QString& hint, const std::vector<Field>& fields, PreviewFn preview,
                   bool animate, const std::string& type,
                   std::function<std::string(const json&)> titleOf,
                   InputPageRegistry::NewInputs& builder, ValidateFn validate) {
  auto* page = new QWidget;
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  pageLayout->setSpacing(0);
  pageLayout->addWidget(hintStrip(hint));

  QWidget* content = nullptr;
  QVBoxLayout* layout = nullptr;
  QScrollArea* scroll = lightScroll(content, layout);

  // The form callback, the preview and the builder share this one object, so the builder sees the
  // latest edits without holding a widget.
  auto params = std::make_shared<json>(defaults(fields));

  auto* box = new QGroupBox("Preview");
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(10, 8, 10, 8);
  boxLayout->setSpacing(4);
  auto* label = new QLabel;
  label->setFixedSize(352, 198);
  label->setStyleSheet("background:#000;border:1px solid #888;");
  boxLayout->addWidget(label, 0, Qt::AlignHCenter);

  auto state = std::make_shared<Preview>();
  state->label = label;
  state->params = params;
  state->draw = std::move(preview);
  state->startMs = QDateTime::currentMSecsSinceEpoch();

  Form form = buildForm(
      fields, *params,
      [params, state](const std::string& key, const json& value) {
        (*params)[key] = value;
        state->repaint();
      },
      box);
  layout->addWidget(form.widget, 1);
  scroll->setWidget(content);
  pageLayout->addWidget(scroll, 1);
  state->repaint();
  if (animate) {
    auto* timer = new QTimer(page);
    // With the label as context the connection ends when the label is destroyed, so a tick never
    // reaches its raw pointer in state afterwards. One tick each 66 ms is about 15 frames a
    // second.
    QObject::connect(timer, &QTimer::timeout, label, [state] { state->repaint(); });
    timer->start(66);
  }
  builder = [params, type, titleOf = std::move(titleOf),
             validate = std::move(validate)](QString& error) -> std::vector<NewInput> {
    // A failed validation yields an empty list; the reason is whatever validate wrote to error.
    if (validate && !validate(*params, error)) return {};
    NewInput in;
    in.type = type;
    in.source.params = *params;
    in.title = titleOf ? titleOf(*params) : type;
    return {in};
  };
  return page;
}

QWidget* settingsTab(const std::string& key, const std::vector<Field>& fields,
                     std::function<void(QVBoxLayout*, QWidget*)> extras, bool extrasBelow) {
  QWidget* content = nullptr;
  QVBoxLayout* layout = nullptr;
  QScrollArea* scroll = lightScroll(content, layout);
  if (extras && !extrasBelow) extras(layout, scroll);
  json current;
  if (const InputState* input = std::as_const(Store::get()).input(key)) current = paramsOf(*input);
  Form form = buildForm(fields, current, [key](const std::string& k, const json& value) {
    patchParams(key, json{{k, value}}, true);
  }, nullptr);
  layout->addWidget(form.widget, 1);
  if (extras && extrasBelow) extras(layout, scroll);
  scroll->setWidget(content);
  // An edit that returns here as a store change cannot loop, since update never reports. The
  // scroll area is the context, so updates stop when it is destroyed.
  QObject::connect(&Store::get(), &Store::changed, scroll,
                   [key, update = form.update](const StoreChange&) {
                     if (const InputState* input = std::as_const(Store::get()).input(key))
                       update(paramsOf(*input));
                   });
  return scroll;
}

}  // namespace brv::gen
