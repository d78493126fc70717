/*
 * Runs the modal dialog that edits the settings of one data source. The constructor builds only
 * the fields that the record's type uses, and confirm() reads them into a copy and starts a trial
 * load with it. The load's result comes back to report(), which writes settings and tables to the
 * store in one update, or leaves the dialog open when the operator declines to save after an
 * error. editDataSource() wraps this and returns the saved id, empty when nothing was saved.
 */
#include "titles/datasources/ui/data_source_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <cmath>
#include <memory>

#include "app/store.h"
#include "titles/datasources/data_loader.h"
#include "titles/datasources/data_source_records.h"
#include "titles/datasources/data_source_services.h"
#include "titles/datasources/data_sources.h"
#include "titles/datasources/table_shaping.h"
#include "ui/kit/button.h"
#include "ui/kit/gone_watch.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"

namespace brv::datasources {
namespace {

const QString kReloadTip =
    "Reload interval: 0 = no automatic reload; the shortest interval is 1000 ms";

// `text` is what the combo box shows; `value` is what goes into the source's "delimiter" option.
struct Delimiter {
  const char* text;
  const char* value;
};
constexpr Delimiter kDelimiters[] = {
    {"Comma (,)", ","}, {"Semicolon (;)", ";"}, {"Tab", "\t"}, {"Pipe (|)", "|"}};

// Types without an entry, such as Google Sheets, get the plain all-files filter; the others offer
// it second, after the ";;" that separates filters in Qt.
QString browseFilter(const std::string& type) {
  static const std::map<std::string, QString> filters{
      {"Excel/CSV", "Excel / CSV (*.xlsx *.csv *.tsv *.txt)"},
      {"JSON", "JSON (*.json *.txt)"},
      {"RSS", "RSS (*.xml *.rss *.atom)"},
      {"Text", "Text (*.txt *.csv)"},
      {"XML", "XML (*.xml)"}};
  const auto it = filters.find(type);
  return it == filters.end() ? QStringLiteral("All Files (*)") : it->second + ";;All Files (*)";
}

class EditorDialog : public Window {
 public:
  EditorDialog(QWidget* parent, DataSource record, bool isNew)
      : Window("Edit Data Source", 540, 0, parent, false), record_(std::move(record)), isNew_(isNew) {
    // confirm() assigns options by key, which throws on a JSON array, string or number, so
    // anything but an object is replaced here.
    if (!record_.options.is_object()) record_.options = json::object();
    const std::string& type = record_.type;
    // These two types are filled from inside the program, so they get no URL, no Browse button and
    // no row conversion.
    const bool fed = type == "ZoomChat" || type == "ScoreboardOCR";
    auto* grid = new QGridLayout;
    grid->setColumnMinimumWidth(0, 130);
    grid->setVerticalSpacing(6);
    int row = 0;
    // Puts a label and its widget on the next grid line. The check boxes carry their own text, so
    // they go into column 1 directly and advance `row` themselves.
    auto addRow = [&](const QString& label, QWidget* widget) {
      grid->addWidget(new QLabel(label), row, 0);
      grid->addWidget(widget, row++, 1);
    };
    auto* typeLabel = new QLabel(QString::fromStdString(type));
    typeLabel->setStyleSheet("font-weight:700;");
    addRow("Type", typeLabel);
    name_ = new QLineEdit(QString::fromStdString(record_.name));
    addRow("Name", name_);
    if (!fed) {
      const bool sheets = type == "Google Sheets";
      auto* line = new QWidget;
      auto* lineRow = row_(line);
      url_ = new QLineEdit(QString::fromStdString(record_.url));
      url_->setPlaceholderText(sheets ? QString::fromUtf8("https://docs.google.com/spreadsheets/d/\u2026")
                                      : QStringLiteral("File path or http(s):// URL"));
      lineRow->addWidget(url_, 1);
      auto* browse = new QPushButton("Browse");
      browse->setVisible(!sheets);
      lineRow->addWidget(browse);
      connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = chooseOpenFile(this, "Browse", QString(), browseFilter(record_.type));
        if (!path.isEmpty()) url_->setText(path);
      });
      addRow(sheets ? "URL" : "URL/Filename", line);
    }
    if (type == "Excel/CSV") {
      delimiter_ = new QComboBox;
      const std::string current = optionText(record_, "delimiter", ",");
      for (const Delimiter& d : kDelimiters) {
        delimiter_->addItem(d.text, QString::fromLatin1(d.value));
        // The first item added becomes current by itself, so a stored delimiter outside the list
        // shows as the comma.
        if (current == d.value) delimiter_->setCurrentIndex(delimiter_->count() - 1);
      }
      addRow("Delimiter", delimiter_);
      header_ = new QCheckBox("First row contains column names");
      header_->setChecked(optionFlag(record_, "header", true));
      grid->addWidget(header_, row++, 1);
    }
    if (type == "JSON") {
      path_ = new QLineEdit(QString::fromStdString(optionText(record_, "path", "")));
      path_->setPlaceholderText("e.g. data.items (blank = root)");
      addRow("JSON Path", path_);
    }
    if (type == "XML") {
      // The default path selects every child element of the document's root element.
      xpath_ = new QLineEdit(QString::fromStdString(optionText(record_, "xpath", "/*/*")));
      addRow("XPath", xpath_);
    }
    if (!fed) {
      rowsToColumns_ = new QCheckBox("Convert rows to columns");
      rowsToColumns_->setChecked(optionFlag(record_, "rowsToColumns", false));
      grid->addWidget(rowsToColumns_, row++, 1);
    }
    reload_ = new QSpinBox;
    reload_->setRange(0, 86400000);
    reload_->setSingleStep(1000);
    // The special text stands in for the minimum, so 0 reads "Off".
    reload_->setSpecialValueText("Off");
    reload_->setToolTip(kReloadTip);
    if (type == "ScoreboardOCR") {
      // The spin box exists for this type too, though hidden, because confirm() reads it without a
      // null check; the interval saved is then 0.
      reload_->setValue(0);
      reload_->hide();
    } else {
      reload_->setValue(spinBoxValue(record_.updateMs, 86400000));
      auto* line = new QWidget;
      auto* lineRow = row_(line);
      lineRow->addWidget(reload_);
      lineRow->addWidget(new QLabel("Milliseconds (0 = never)"));
      lineRow->addStretch(1);
      addRow("Update data every", line);
    }
    bodyLayout->addLayout(grid);
    auto grey = [](const QString& text) {
      auto* label = new QLabel(text);
      label->setWordWrap(true);
      label->setStyleSheet("color:#AEB4BA;");
      return label;
    };
    if (type == "ScoreboardOCR") {
      bodyLayout->addWidget(grey(QString::fromUtf8(
          "Values come from Tools \u25B8 Scoreboard OCR while its reader is started (Start): one "
          "column per region, updated as they are read.")));
      const FedSourceNote note = fedSourceNote(record_);
      if (note.attention) {
        auto* warn = new QLabel(QString::fromStdString(note.text));
        warn->setWordWrap(true);
        warn->setStyleSheet("color:#FFB300;font-weight:600;");
        bodyLayout->addWidget(warn);
      }
    }
    if (type == "ZoomChat")
      bodyLayout->addWidget(grey("ZoomChat collects chat messages from Zoom inputs (Name | Message)."));
    status_ = grey(QString());
    status_->setWordWrap(false);
    bodyLayout->addWidget(status_);
    ok_ = addFooterButton("OK", true);
    Btn* cancel = addFooterButton("Cancel");
    connect(ok_, &QPushButton::clicked, this, [this] { confirm(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    // The height can only be taken here, once all rows, notes and footer buttons for this type are
    // in place.
    resize(540, sizeHint().height());
  }

  QString savedId() const { return savedId_; }

 private:
  static QHBoxLayout* row_(QWidget* host) {
    auto* layout = new QHBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    return layout;
  }

  // Checks the name, gathers the fields into a copy of the record and starts the load. Nothing is
  // stored yet: report() does that, so after a failed load the operator can correct the fields and
  // press OK again.
  void confirm() {
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
      showError("Please enter a name for the Data Source.");
      return;
    }
    DataSource copy = record_;
    copy.name = name.toStdString();
    if (url_) copy.url = url_->text().trimmed().toStdString();
    copy.updateMs = reload_->value();
    // A null widget means that the type has no such option, and the key is left as it was. header_
    // is created together with delimiter_, so one test covers both.
    if (delimiter_) {
      copy.options["delimiter"] = delimiter_->currentData().toString().toStdString();
      copy.options["header"] = header_->isChecked();
    }
    if (path_) copy.options["path"] = path_->text().toStdString();
    if (xpath_) copy.options["xpath"] = xpath_->text().toStdString();
    if (rowsToColumns_) copy.options["rowsToColumns"] = rowsToColumns_->isChecked();
    // Keeps a second press from starting another load while this one runs; report() enables the
    // button again if the dialog stays open.
    ok_->setEnabled(false);
    status_->setText(QString::fromUtf8("Loading data\u2026"));
    // A report that arrives after the dialog closed is dropped: the
    // receiver (this dialog) is gone, or `closed_` is set.
    QPointer<EditorDialog> self(this);
    // The callback holds its own `copy`, so report() saves the settings that were loaded even if
    // the fields have been changed since.
    loadDataSource(this, copy, [self, copy](std::vector<DataTable> tables, QString error) {
      if (self && !self->closed_) self->report(copy, std::move(tables), error);
    });
  }

  // Ends an OK press. A good load is stored at once; a failed one is stored only if the operator
  // agrees, and a "no" returns to the open dialog with the store untouched.
  void report(DataSource copy, std::vector<DataTable> tables, const QString& error) {
    const bool loaded = error.isEmpty();
    if (!loaded) {
      const bool needsUrl = copy.type != "ZoomChat" && copy.type != "ScoreboardOCR";
      // A source that needs a URL but has none yet cannot load, so it is saved without the
      // question. ZoomChat and ScoreboardOCR have no URL field, so their errors are always asked
      // about.
      const bool silent = copy.url.empty() && needsUrl;
      if (!silent && !askYesNo(QString("Unable to load data: %1\n\nSave the Data Source anyway?").arg(error))) {
        ok_->setEnabled(true);
        status_->clear();
        return;
      }
    }
    const std::string id = copy.id;
    const bool isNew = isNew_;
    Store::get().update(
        [&](ProductionState& p) {
          bool updated = false;
          if (!isNew) {
            for (DataSource& s : p.dataSources) {
              // The loop does not stop at the first match: each source with this id takes the
              // edit.
              if (s.id != id) continue;
              mergeEditedSource(s, copy, loaded, tables);
              updated = true;
            }
          }
          // Reached for a new source, and for an edited one whose id is no longer in the store,
          // which is then appended again. After a failed load it starts without tables.
          if (!updated) {
            DataSource fresh = copy;
            fresh.tables = loaded ? tables : std::vector<DataTable>{};
            p.dataSources.push_back(std::move(fresh));
          }
        },
        true);
    // Comes after the update because bound fields are filled from the stored source, which must
    // already hold the new tables.
    DataSources::instance().apply(id);
    savedId_ = QString::fromStdString(id);
    accept();
  }

  // accept() and reject() both end up here, so a load reporting after either one finds `closed_`
  // set, even while the dialog object still exists.
  void done(int result) override {
    closed_ = true;
    Window::done(result);
  }

  // The settings as the dialog was opened with; after the constructor they stay unchanged, and
  // each OK starts from them again.
  DataSource record_;
  bool isNew_;
  bool closed_ = false;
  // Stays empty until report() has stored the source, so a cancelled dialog returns an empty id.
  QString savedId_;
  QLineEdit* name_ = nullptr;
  // From here to rowsToColumns_, a pointer stays null when the source's type has no such field.
  QLineEdit* url_ = nullptr;
  QComboBox* delimiter_ = nullptr;
  QCheckBox* header_ = nullptr;
  QLineEdit* path_ = nullptr;
  QLineEdit* xpath_ = nullptr;
  QCheckBox* rowsToColumns_ = nullptr;
  QSpinBox* reload_ = nullptr;
  QLabel* status_ = nullptr;
  Btn* ok_ = nullptr;
};

}  // namespace

QString editDataSource(QWidget* parent, DataSource record, bool isNew) {
  // Id and name are taken first, because the record is moved into the dialog below.
  const std::string id = record.id;
  const QString name = QString::fromStdString(record.name);
  EditorDialog dialog(parent, std::move(record), isNew);
  // The source edited may go while its settings are open (a controller's
  // or a script's change, another show opened): OK would bring it back.
  if (!isNew)
    endWhenGone(
        dialog,
        [id] {
          for (const DataSource& s : std::as_const(Store::get()).production.dataSources)
            if (s.id == id) return true;
          // A new record is not in the store before OK, so this test would fail from the start;
          // hence it is set up for existing sources only.
          return false;
        },
        QStringLiteral("The data source %1 is gone: its settings closed").arg(name));
  runModal(dialog);
  return dialog.savedId();
}

}  // namespace brv::datasources
