/*
 * Turns a list of field descriptions into a Qt form that edits a JSON object of parameters.
 * buildForm groups the fields into boxes and calls buildEditor for each one, which creates the
 * widget, a setter that fills it and a connection that reports user edits. Edits go through
 * FormState::commit, which stores the value, refreshes which fields are visible and then calls the
 * change callback. Values from outside come in through the form's update function, which fills the
 * widgets without calling that callback. The widgets' connections and the update function share
 * one FormState.
 */
#include "sources/generators/ui/gen_form.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimeEdit>
#include <cmath>
#include <memory>

#include "ui/kit/modal.h"

namespace brv::gen {

DynCombo::~DynCombo() = default;

// The hook runs before the base class opens the list, so entries it refills are the ones the popup
// shows.
void DynCombo::showPopup() {
  if (beforePopup) beforePopup();
  QComboBox::showPopup();
}

namespace {

// The label is null for check boxes, which carry their own text. The set function must fill the
// widget without causing a report, or values coming from outside would be sent back as user edits.
struct Editor {
  QLabel* label = nullptr;
  QWidget* widget = nullptr;
  std::function<void(const json&)> set;
};

// Editors refer to fields by index, so the field list must keep its order and length once the
// editors are built.
struct FormState {
  json params = json::object();
  std::vector<Field> fields;
  std::vector<std::pair<std::size_t, Editor>> editors;  // field index, editor
  ChangeFn onChange;

  // Shows or hides each editor with its label. A field's visibility may depend on any other value,
  // so the whole list is checked again after each change.
  void refresh() {
    const json copy = params;
    const Params& p = view(copy);
    for (auto& [index, editor] : editors) {
      const Field& f = fields[index];
      const bool shown = !f.visible || f.visible(p);
      if (editor.label) editor.label->setVisible(shown);
      editor.widget->setVisible(shown);
    }
  }

  void commit(const std::string& key, const json& value) {
    const auto it = params.find(key);
    // Drops a value equal to the stored one, so a widget that signals twice for one edit reports
    // once. The json library compares numbers by value, so 5 and 5.0 count as equal.
    if (it != params.end() && *it == value) return;
    params[key] = value;
    refresh();
    // Called last, so the stored values and the visible fields are already up to date if the
    // callback leads back into the form.
    if (onChange) onChange(key, value);
  }
};

// Gives strings without quotes and other values as their JSON text, so a stored 25 can match a
// combo entry "25". The replace handler keeps dump from throwing on invalid UTF-8.
QString textOf(const json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_null()) return {};
  return QString::fromStdString(v.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Unlike textOf, turns a number or any other non-string into empty text.
QString stringOr(const json& v) {
  return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

// Stores a whole number as a JSON integer, so 2.0 from a spin box is written as 2.
json integerOf(double v) { return json(static_cast<long long>(std::llround(v))); }

QIcon swatchIcon(const QColor& colour) {
  QPixmap pixmap(44, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  // The checker goes under the colour so that a translucent one shows it through.
  paintChecker(p, QRect(0, 0, 44, 16), 4, false);
  p.fillRect(QRect(0, 0, 44, 16), colour);
  p.setPen(QColor("#707070"));
  p.drawRect(QRect(0, 0, 42, 14));
  return QIcon(pixmap);
}

// Creates the widget for one field and wires it both ways: set fills it, and its signal calls
// report. Where the signal also fires on changes made by code, set blocks it. Several setters
// leave a focused widget alone, so an update does not overwrite what the user is typing.
Editor buildEditor(const std::shared_ptr<FormState>& state, std::size_t index) {
  // This reference points into the shared state. The lambdas below copy the field or the parts
  // they need instead of capturing the reference, which would dangle once this function returns.
  const Field& f = state->fields[index];
  const std::string key = f.key;
  // Each editor's connections share the form's state, so it lives as long
  // as the widgets or the update function, whichever lasts longer.
  auto report = [state, key](const json& v) { state->commit(key, v); };
  Editor e;
  switch (f.kind) {
    case Kind::Combo: {
      auto* box = new DynCombo;
      // Clearing and adding items moves the current index, so signals are blocked. A field with
      // optionsFn asks for its list again on each fill, with the stored value kept as item data
      // beside the shown text.
      auto fill = [box, f] {
        QSignalBlocker block(box);
        box->clear();
        if (f.optionsFn) {
          for (const auto& [shown, stored] : f.optionsFn())
            box->addItem(shown, QString::fromStdString(stored));
        } else {
          for (const QString& o : f.options) box->addItem(o, o);
        }
      };
      fill();
      // Looks for the value among the stored data first, then among the shown texts. If a dynamic
      // list lacks it, the list is fetched once more, unless the caller has just done so and
      // passes false.
      auto select = [box, f, fill](const QString& value, bool allowRefill) {
        QSignalBlocker block(box);
        int i = box->findData(value);
        if (i < 0) i = box->findText(value);
        if (i < 0 && f.optionsFn && allowRefill) {
          fill();
          i = box->findData(value);
          if (i < 0) i = box->findText(value);
        }
        // A stored value the list does not know is added and shown.
        if (i < 0 && (f.optionsFn || !value.isEmpty())) {
          // A dynamic list gets this entry even for an empty value, while a fixed list gets it
          // just for non-empty ones.
          box->addItem(value, value);
          i = box->count() - 1;
        }
        // An empty value that a fixed list lacks shows the first entry. Nothing is reported, so
        // the stored value stays empty until the user picks one.
        box->setCurrentIndex(i < 0 ? 0 : i);
      };
      if (f.optionsFn)
        box->beforePopup = [box, select, fill] {
          // Refilling clears the selection, so the current value is remembered and selected again.
          // If the new list no longer has it, select adds it back.
          const QString current = box->currentData().toString();
          fill();
          select(current, false);
        };
      e.set = [select](const json& v) { select(textOf(v), true); };
      // The activated signal fires on a user's choice and not on setCurrentIndex. The stored item
      // data is reported, not the shown text.
      QObject::connect(box, QOverload<int>::of(&QComboBox::activated), box,
                       [box, report](int i) {
                         report(box->itemData(i).toString().toStdString());
                       });
      e.widget = box;
      break;
    }
    case Kind::Check: {
      auto* box = new QCheckBox(f.label);
      e.set = [box](const json& v) {
        QSignalBlocker block(box);
        // Accepts numbers as well as booleans: any non-zero number checks the box, while null or
        // text clears it.
        box->setChecked(v.is_boolean() ? v.get<bool>() : v.is_number() && v.get<double>() != 0);
      };
      QObject::connect(box, &QCheckBox::toggled, box, [report](bool on) { report(on); });
      e.widget = box;
      break;
    }
    case Kind::Integer:
    case Kind::Decimal: {
      auto* spin = new QDoubleSpinBox;
      spin->setRange(f.min, f.max);
      spin->setSingleStep(f.step);
      spin->setDecimals(f.decimals);
      spin->setSuffix(f.suffix);
      // Typed digits are reported when the entry is finished, not after each key, so typing 120
      // does not report 1 and 12 on the way.
      spin->setKeyboardTracking(false);
      spin->setMaximumWidth(140);
      const bool integer = f.kind == Kind::Integer;
      e.set = [spin](const json& v) {
        if (spin->hasFocus()) return;
        QSignalBlocker block(spin);
        spin->setValue(v.is_number() ? v.get<double>() : 0);
      };
      QObject::connect(spin, &QDoubleSpinBox::valueChanged, spin, [report, integer](double v) {
        report(integer ? integerOf(v) : json(v));
      });
      e.widget = spin;
      break;
    }
    case Kind::Slider: {
      auto* box = new QWidget;
      auto* row = new QHBoxLayout(box);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(6);
      auto* slider = new QSlider(Qt::Horizontal);
      auto* spin = new QDoubleSpinBox;
      // The step is a divisor below, so zero or a negative one is replaced by 1.
      const double step = f.step > 0 ? f.step : 1;
      // The slider holds whole steps, not values: a range of 0 to 1 with step 0.05 becomes 0 to
      // 20.
      slider->setRange(int(std::lround(f.min / step)), int(std::lround(f.max / step)));
      spin->setRange(f.min, f.max);
      spin->setSingleStep(step);
      spin->setDecimals(f.decimals);
      spin->setKeyboardTracking(false);
      spin->setFixedWidth(72);
      row->addWidget(slider, 1);
      row->addWidget(spin);
      const int decimals = f.decimals;
      auto value = [decimals](double v) { return decimals == 0 ? integerOf(v) : json(v); };
      e.set = [slider, spin, step](const json& v) {
        const double x = v.is_number() ? v.get<double>() : 0;
        // The two halves are guarded separately: a focused spin box and a slider being dragged are
        // each left alone while the other still follows the new value.
        if (!spin->hasFocus()) {
          QSignalBlocker block(spin);
          spin->setValue(x);
        }
        if (!slider->isSliderDown()) {
          QSignalBlocker block(slider);
          slider->setValue(int(std::lround(x / step)));
        }
      };
      QObject::connect(slider, &QSlider::valueChanged, slider,
                       [spin, step, report, value](int p) {
                         {
                           // Without the block the spin box would signal back and report a second
                           // time. Slider position 7 with step 0.05 shows and reports 0.35.
                           QSignalBlocker block(spin);
                           spin->setValue(step * p);
                         }
                         report(value(step * p));
                       });
      QObject::connect(spin, &QDoubleSpinBox::valueChanged, spin,
                       [slider, step, report, value](double x) {
                         {
                           // The block keeps the slider from writing its rounded value back. A
                           // typed 0.37 with step 0.05 moves the slider to 7, which is 0.35, but
                           // 0.37 itself is reported.
                           QSignalBlocker block(slider);
                           slider->setValue(int(std::lround(x / step)));
                         }
                         report(value(x));
                       });
      e.widget = box;
      break;
    }
    case Kind::Colour: {
      auto* button = new QPushButton;
      button->setFixedSize(64, 24);
      button->setIconSize(QSize(44, 16));
      // Shared by the setter and the click handler, so the dialog opens on the colour last shown.
      // It starts from the field's default, with black as the fallback.
      auto current = std::make_shared<QColor>(parseColour(f.def.is_string() ? f.def.get<std::string>() : "",
                                                          QColor(Qt::black)));
      auto show = [button, current] {
        button->setIcon(swatchIcon(*current));
        button->setToolTip(colourToString(*current));
      };
      show();
      // The current colour is passed as the fallback for text that cannot be parsed. Changing the
      // icon and tooltip does not emit clicked, so no signal needs blocking.
      e.set = [current, show](const json& v) {
        *current = parseColour(v.is_string() ? v.get<std::string>() : "", *current);
        show();
      };
      const QString title = f.label;
      QObject::connect(button, &QPushButton::clicked, button,
                       [button, current, show, report, title] {
                         const QColor c = chooseColour(button, *current, title, true);
                         // An invalid colour means nothing was chosen, so the swatch and the
                         // stored value stay as they are.
                         if (!c.isValid()) return;
                         *current = c;
                         show();
                         report(colourToString(c).toStdString());
                       });
      e.widget = button;
      break;
    }
    case Kind::Text: {
      // A text field with options becomes an editable combo that offers them as suggestions;
      // without options it is a plain line edit.
      if (!f.options.isEmpty()) {
        auto* box = new QComboBox;
        box->setEditable(true);
        box->addItems(f.options);
        if (!f.placeholder.isEmpty()) {
          box->lineEdit()->setPlaceholderText(f.placeholder);
          // However narrow the form, the placeholder reads whole: the box
          // is never narrower than its text, the frame and the arrow.
          QStyleOptionComboBox option;
          option.initFrom(box);
          option.editable = true;
          const QFontMetrics metrics(box->font());
          const QSize text(metrics.horizontalAdvance(f.placeholder) + 8, metrics.height());
          box->setMinimumWidth(
              box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, box).width());
        }
        e.set = [box](const json& v) {
          if (box->lineEdit()->hasFocus()) return;
          QSignalBlocker block(box);
          box->setEditText(stringOr(v));
        };
        // Covers both typing and picking a suggestion, since either one changes the edit text. It
        // fires on setEditText too, hence the block in the setter.
        QObject::connect(box, &QComboBox::editTextChanged, box,
                         [report](const QString& t) { report(t.toStdString()); });
        e.widget = box;
      } else {
        auto* edit = new QLineEdit;
        edit->setPlaceholderText(f.placeholder);
        if (!f.placeholder.isEmpty())
          edit->setMinimumWidth(QFontMetrics(edit->font()).horizontalAdvance(f.placeholder) + 16);
        e.set = [edit](const json& v) {
          if (edit->hasFocus()) return;
          const QString t = stringOr(v);
          // Setting the text moves the cursor, so equal text is left alone. The textEdited signal
          // connected below fires for user edits and not for setText, so no block is needed.
          if (edit->text() != t) edit->setText(t);
        };
        QObject::connect(edit, &QLineEdit::textEdited, edit,
                         [report](const QString& t) { report(t.toStdString()); });
        e.widget = edit;
      }
      break;
    }
    case Kind::MultiText: {
      auto* edit = new QPlainTextEdit;
      edit->setFixedHeight(64);
      edit->setPlaceholderText(f.placeholder);
      e.set = [edit](const json& v) {
        if (edit->hasFocus()) return;
        const QString t = stringOr(v);
        if (edit->toPlainText() == t) return;
        // QPlainTextEdit has no signal for user edits alone, and textChanged also fires on
        // setPlainText, so it must be blocked here.
        QSignalBlocker block(edit);
        edit->setPlainText(t);
      };
      QObject::connect(edit, &QPlainTextEdit::textChanged, edit,
                       [edit, report] { report(edit->toPlainText().toStdString()); });
      e.widget = edit;
      break;
    }
    case Kind::Font: {
      auto* box = new QFontComboBox;
      box->setMaximumWidth(220);
      e.set = [box](const json& v) {
        QSignalBlocker block(box);
        // A missing or non-string value shows Arial without reporting it, so the parameters change
        // when the user picks a font.
        box->setCurrentFont(QFont(v.is_string() ? stringOr(v) : QString("Arial")));
      };
      QObject::connect(box, &QFontComboBox::currentFontChanged, box,
                       [report](const QFont& font) { report(font.family().toStdString()); });
      e.widget = box;
      break;
    }
    case Kind::File: {
      auto* box = new QWidget;
      auto* row = new QHBoxLayout(box);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(4);
      auto* edit = new QLineEdit;
      edit->setPlaceholderText(f.placeholder.isEmpty() ? QString("None") : f.placeholder);
      auto* browse = new QPushButton("...");
      browse->setFixedWidth(30);
      auto* clear = new QPushButton("X");
      clear->setFixedWidth(26);
      clear->setToolTip("Clear");
      row->addWidget(edit, 1);
      row->addWidget(browse);
      row->addWidget(clear);
      e.set = [edit](const json& v) {
        if (edit->hasFocus()) return;
        edit->setText(stringOr(v));
      };
      // A typed path is reported, trimmed, on Return or when the box loses focus, so half-typed
      // paths are not sent.
      QObject::connect(edit, &QLineEdit::editingFinished, edit,
                       [edit, report] { report(edit->text().trimmed().toStdString()); });
      QObject::connect(browse, &QPushButton::clicked, browse, [edit, report] {
        const QString path = chooseOpenFile(
            edit->window(), "Select Image", edit->text(),
            "Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp *.svg *.tif *.tiff);;All Files (*)");
        // An empty path means no file was picked and keeps the present one. Removing it is the job
        // of the X button, which reports an empty string.
        if (path.isEmpty()) return;
        edit->setText(path);
        // Reported directly, because setText does not emit editingFinished.
        report(path.toStdString());
      });
      QObject::connect(clear, &QPushButton::clicked, clear, [edit, report] {
        edit->clear();
        report(std::string());
      });
      e.widget = box;
      break;
    }
    case Kind::Time:
    case Kind::Duration: {
      auto* edit = new QTimeEdit;
      edit->setDisplayFormat("HH:mm:ss");
      edit->setMaximumWidth(120);
      // Both kinds share the widget but store different values: Time is an "HH:mm:ss" string,
      // Duration a whole number of seconds.
      const bool duration = f.kind == Kind::Duration;
      e.set = [edit, duration](const json& v) {
        if (edit->hasFocus()) return;
        QSignalBlocker block(edit);
        if (duration) {
          double s = v.is_number() ? v.get<double>() : 0;
          // QTime ends at 23:59:59, which is 86399 seconds, and addSecs wraps at midnight, so
          // 86400 would show as 00:00:00. Fractions are cut: 3725.8 shows as 01:02:05.
          s = std::clamp(s, 0.0, 86399.0);
          edit->setTime(QTime(0, 0).addSecs(int(s)));
        } else {
          const QTime t = QTime::fromString(stringOr(v), "HH:mm:ss");
          // Text that does not parse shows as midnight.
          edit->setTime(t.isValid() ? t : QTime(0, 0));
        }
      };
      QObject::connect(edit, &QTimeEdit::timeChanged, edit, [report, duration](const QTime& t) {
        // Converts back to the stored form: 01:02:05 is reported as 3725 for a Duration and as
        // "01:02:05" for a Time.
        if (duration)
          report(json(static_cast<long long>(t.msecsSinceStartOfDay() / 1000)));
        else
          report(t.toString("HH:mm:ss").toStdString());
      });
      e.widget = edit;
      break;
    }
    case Kind::DateTime: {
      auto* edit = new QDateTimeEdit;
      edit->setDisplayFormat("yyyy-MM-dd HH:mm:ss");
      edit->setCalendarPopup(true);
      edit->setMaximumWidth(180);
      e.set = [edit](const json& v) {
        if (edit->hasFocus()) return;
        QSignalBlocker block(edit);
        const QDateTime d = QDateTime::fromString(stringOr(v), Qt::ISODate);
        // A value that does not parse shows the current date and time. With signals blocked that
        // is display alone, and the stored value stays until the user edits it.
        edit->setDateTime(d.isValid() ? d : QDateTime::currentDateTime());
      };
      QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, edit,
                       [report](const QDateTime& d) {
                         // Written with the T separator that Qt::ISODate reads, so the setter can
                         // parse what is reported here.
                         report(d.toString("yyyy-MM-ddTHH:mm:ss").toStdString());
                       });
      e.widget = edit;
      break;
    }
  }
  // A null label tells buildForm to let the widget span both columns.
  if (f.kind != Kind::Check) e.label = new QLabel(f.label);
  return e;
}

}  // namespace

// Builds one group box per distinct field group, in the order the groups first appear, and places
// the boxes two to a row. The returned widget has no parent yet. The update function keeps the
// state alive but holds plain pointers to the widgets, so it must not be called after the form
// widget is destroyed.
Form buildForm(const std::vector<Field>& fields, const json& params, ChangeFn onChange,
               QWidget* side) {
  auto* widget = new QWidget;
  widget->setProperty("light", true);
  auto* outer = new QGridLayout(widget);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setHorizontalSpacing(10);
  outer->setVerticalSpacing(8);

  auto state = std::make_shared<FormState>();
  state->fields = fields;
  // Defaults are filled in before any editor is built, so the editors start from the completed
  // values and commit compares against them.
  state->params = withDefaults(fields, params);
  state->onChange = std::move(onChange);

  QStringList groups;
  for (const Field& f : fields)
    if (!groups.contains(f.group)) groups << f.group;
  // The side widget takes the right-hand cell of the first row, which the placement of the boxes
  // below has to skip.
  if (side) outer->addWidget(side, 0, 1, Qt::AlignTop);

  int n = 0;
  int lastRow = 0;
  for (const QString& title : groups) {
    auto* box = new QGroupBox(title);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(5);
    grid->setColumnMinimumWidth(0, 96);
    grid->setColumnStretch(1, 1);
    int row = 0;
    // Goes through all fields for each group, so the fields of one group need not be adjacent, and
    // i stays the index into the full list that FormState expects.
    for (std::size_t i = 0; i < state->fields.size(); ++i) {
      if (state->fields[i].group != title) continue;
      Editor editor = buildEditor(state, i);
      if (editor.label) {
        grid->addWidget(editor.label, row, 0);
        grid->addWidget(editor.widget, row, 1);
      } else {
        grid->addWidget(editor.widget, row, 0, 1, 2);
      }
      ++row;
      const auto it = state->params.find(state->fields[i].key);
      // A key that is still missing passes null, which each setter turns into its own empty or
      // fallback display. Nothing is reported, so building a form does not call onChange.
      editor.set(it == state->params.end() ? json() : *it);
      state->editors.emplace_back(i, std::move(editor));
    }
    // Boxes fill cells by n / 2 and n % 2. With a side widget cell 1 is taken, so the second box
    // moves to n = 2, which is row 1, column 0, and the third goes to row 1, column 1.
    if (n == 1 && side) n = 2;
    outer->addWidget(box, n / 2, n % 2, Qt::AlignTop);
    lastRow = n / 2;
    ++n;
  }
  outer->setColumnStretch(0, 1);
  outer->setColumnStretch(1, 1);
  // The empty row below the last box takes up spare height, so the boxes stay together at the top.
  outer->setRowStretch(lastRow + 1, 1);
  // Waits until all editors exist, because this sets the first visibility of each from the
  // complete values.
  state->refresh();

  Form form;
  form.widget = widget;
  form.update = [state](const json& incoming) {
    // Defaults are filled in here too, so a key absent from the incoming values goes back to its
    // default instead of keeping the old value.
    const json n = withDefaults(state->fields, incoming);
    for (auto& [index, editor] : state->editors) {
      const std::string& k = state->fields[index].key;
      const auto nv = n.find(k);
      if (nv == n.end()) continue;
      const auto cur = state->params.find(k);
      // Unchanged fields are skipped. When the form's own edit comes back through an update, the
      // stored value already matches and the widget is not touched.
      if (cur != state->params.end() && *cur == *nv) continue;
      // Stored directly and not through commit, so a change from outside does not call onChange.
      state->params[k] = *nv;
      editor.set(*nv);
    }
    // Runs once after the loop, so visibility is judged on the full set of new values and not on a
    // half-updated one.
    state->refresh();
  };
  return form;
}

}  // namespace brv::gen
