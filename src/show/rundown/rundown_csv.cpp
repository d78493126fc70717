// The rundown as a spreadsheet-friendly CSV file. The writer produces one
// fixed form (UTF-8 with a byte-order mark, commas, CR LF, twelve columns,
// and a thirteenth, "Origin", when a row has a remote caller as author);
// the reader also takes files of other programs: semicolons or tabs, header
// names in other words or cases, missing columns, colour names, loose yes/no
// words, blank lines and quoted cells with line breaks.
#include <QColor>
#include <QFile>
#include <QScopeGuard>
#include <QStringList>
#include <QStringTokenizer>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <unordered_map>

#include "app/atomic_file.h"
#include "app/preset_document.h"
#include "app/remote_read.h"
#include "app/safe_path.h"
#include "app/store.h"
#include "engine/catalog/function_catalog.h"
#include "show/rundown/rundown.h"
#include "show/rundown/rundown_import.h"
#include "show/rundown/rundown_texts.h"
#include "state/json_map.h"

namespace brv::show {

namespace {

enum Column {
  kName,
  kDuration,
  kInput,
  kTransition,
  kTransitionDuration,
  kOverlay,
  kOverlayInput,
  kOverlayOut,
  kAutoAdvance,
  kColour,
  kNotes,
  kSteps,
  kOrigin,
  kColumnCount
};

const std::array<QString, kColumnCount>& columnNames() {
  static const std::array<QString, kColumnCount> names{QStringLiteral("Name"),
                                                       QStringLiteral("Duration"),
                                                       QStringLiteral("Input"),
                                                       QStringLiteral("Transition"),
                                                       QStringLiteral("Transition Duration"),
                                                       QStringLiteral("Overlay"),
                                                       QStringLiteral("Overlay Input"),
                                                       QStringLiteral("Overlay Out"),
                                                       QStringLiteral("Auto Advance"),
                                                       QStringLiteral("Colour"),
                                                       QStringLiteral("Notes"),
                                                       QStringLiteral("Steps"),
                                                       QStringLiteral("Origin")};
  return names;
}

QString quoted(const QString& cell) {
  const bool needs = cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) ||
                     cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r')) ||
                     cell.startsWith(QLatin1Char(' ')) || cell.endsWith(QLatin1Char(' '));
  if (!needs) return cell;
  QString inner = cell;
  inner.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + inner + QLatin1Char('"');
}

// The title when it names this input alone (Store::resolve gives the input
// back), else the number; a key that names no input stays as it is.
QString exportLabel(const std::string& key) {
  if (key.empty()) return {};
  Store& store = Store::get();
  const InputState* in = std::as_const(store).resolve(key);
  if (!in) return QString::fromStdString(key);
  const QString title = QString::fromStdString(in->title);
  int same = 0;
  for (const InputState& other : std::as_const(store.production.inputs))
    if (QString::fromStdString(other.title).compare(title, Qt::CaseInsensitive) == 0) ++same;
  if (same == 1 && !title.isEmpty() && std::as_const(store).resolve(in->title) == in) return title;
  return QString::number(in->number);
}

QString generalNumber(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return QString::fromLatin1(buf);
}

// A cell's text as UTF-8; ASCII, as most cells are, without a detour.
std::string utf8(QStringView text) {
  std::string out(static_cast<std::size_t>(text.size()), '\0');
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c >= 0x80) return text.toString().toStdString();
    out[static_cast<std::size_t>(i)] = static_cast<char>(c);
  }
  return out;
}

// The keys of the inputs a file's references name, by the inputs of the
// show the import goes into; a reference that names none stays as it is.
// Each text is resolved once: a long file names few inputs many times.
class InputRefs {
 public:
  explicit InputRefs(const std::vector<InputState>& inputs) : inputs_(inputs) {}

  std::string operator()(QStringView cell) {
    const QStringView text = cell.trimmed();
    if (text.isEmpty()) return {};
    std::string ref = utf8(text);
    const auto [at, fresh] = keys_.try_emplace(ref);
    if (fresh) {
      const InputState* in = resolveInput(inputs_, ref);
      at->second = in ? in->key : std::move(ref);
    }
    return at->second;
  }

 private:
  const std::vector<InputState>& inputs_;
  std::unordered_map<std::string, std::string> keys_;
};

bool truthy(QStringView cell) {
  static const QStringList yes{"yes", "y", "true", "1", "x", "on"};
  const QStringView text = cell.trimmed();
  return !text.isEmpty() && yes.contains(text.toString().toLower());
}

std::string importColour(QStringView cell) {
  static const std::map<QString, QString> named{
      {"red", "#C0392B"},  {"orange", "#D35400"}, {"yellow", "#B7950B"}, {"green", "#1E8449"},
      {"teal", "#148F77"}, {"blue", "#1F5FAD"},   {"purple", "#7D3C98"}, {"pink", "#C2185B"},
      {"grey", "#5D6D7E"}, {"gray", "#5D6D7E"}};
  QString text = cell.trimmed().toString();
  if (text.isEmpty()) return {};
  if (const auto it = named.find(text.toLower()); it != named.end()) text = it->second;
  if (!QColor::isValidColorName(text)) return {};
  return QColor(text).name(QColor::HexRgb).toUpper().toStdString();
}

// The steps of a cell, one a line as "Function|Input|Value|Delay"; nullopt
// when it holds more than `maxSteps`.
std::optional<std::vector<Step>> importSteps(QStringView cell, std::size_t maxSteps,
                                             InputRefs& importRef) {
  std::vector<Step> steps;
  for (const QStringView line : cell.tokenize(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    std::array<QStringView, 4> parts;
    std::size_t count = 0;
    for (const QStringView part : line.tokenize(QLatin1Char('|'))) {
      if (count == parts.size()) break;
      parts[count++] = part;
    }
    const QStringView fn = parts[0].trimmed();
    if (fn.isEmpty()) continue;
    if (steps.size() == maxSteps) return std::nullopt;
    Step s;
    s.function = canonicalFunction(utf8(fn));
    if (count > 1) s.input = importRef(parts[1]);
    if (count > 2) s.value = utf8(parts[2]);
    if (count > 3) {
      bool ok = false;
      const int d = parts[3].trimmed().toInt(&ok, 10);
      s.delay = ok && d > 0 ? d : 0;
    }
    steps.push_back(std::move(s));
  }
  return steps;
}

// The rows of a text, and how the text ended: inside a quoted cell, or
// with its last row not closed by a line end. The cells are runs of one
// buffer (the text with the quotes and line-end CRs taken out), so a file of
// many rows is not a list of strings for every row.
class SplitText {
 public:
  bool openQuote = false;
  bool lastRowOpen = false;
  bool tooManyRows = false;  // stopped after `maxRows` rows

  std::size_t rows() const { return rowStarts_.size() - 1; }
  int cells(std::size_t row) const {
    return static_cast<int>(rowStarts_[row + 1] - rowStarts_[row]);
  }
  // The cell's text; empty past the row's last cell.
  QStringView cell(std::size_t row, int column) const {
    if (column < 0 || column >= cells(row)) return {};
    const Span& span = spans_[rowStarts_[row] + static_cast<std::size_t>(column)];
    return QStringView(buffer_).mid(span.at, span.size);
  }

  // Splits the text; lines with nothing but a line end give no row. Stops
  // after `maxRows` rows, so a file of millions of short lines never becomes
  // millions of rows. Linear in the text's length.
  SplitText(QString text, QChar sep, std::size_t maxRows);

 private:
  struct Span {
    qsizetype at;
    qsizetype size;
  };
  QString buffer_;
  std::vector<Span> spans_;
  std::vector<std::size_t> rowStarts_{0};  // each row's first span, and the end
};

SplitText::SplitText(QString text, QChar sep, std::size_t maxRows) : buffer_(std::move(text)) {
  // Each cell's characters are moved down over what the reading took out;
  // what is written never passes what is read.
  QChar* out = buffer_.data();
  const QChar* in = out;
  const qsizetype n = buffer_.size();
  qsizetype written = 0;
  qsizetype cellAt = 0;
  bool inQuotes = false;
  bool content = false;
  const auto copy = [&](qsizetype from, qsizetype count) {
    if (from != written) std::memmove(out + written, in + from, sizeof(QChar) * count);
    written += count;
  };
  const auto endCell = [&] {
    spans_.push_back({cellAt, written - cellAt});
    cellAt = written;
  };
  // False when the row would pass `maxRows`.
  const auto endRow = [&] {
    if (!content) {
      spans_.resize(rowStarts_.back());
      return true;
    }
    if (rows() == maxRows) {
      tooManyRows = true;
      return false;
    }
    rowStarts_.push_back(spans_.size());
    return true;
  };
  // Runs of plain characters are moved whole.
  const auto special = [sep](QChar c) {
    return c == sep || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
  };
  for (qsizetype i = 0; i < n;) {
    if (inQuotes) {
      const qsizetype quote = buffer_.indexOf(QLatin1Char('"'), i);
      if (quote < 0) {
        copy(i, n - i);
        break;
      }
      copy(i, quote - i);
      if (quote + 1 < n && in[quote + 1] == QLatin1Char('"')) {
        out[written++] = QLatin1Char('"');
        i = quote + 2;
      } else {
        inQuotes = false;
        i = quote + 1;
      }
      continue;
    }
    const QChar c = in[i];
    if (c == QLatin1Char('"')) {
      inQuotes = true;
      content = true;
    } else if (c == sep) {
      endCell();
      content = true;
    } else if (c == QLatin1Char('\r')) {
    } else if (c == QLatin1Char('\n')) {
      endCell();
      if (!endRow()) return;
      content = false;
    } else {
      qsizetype end = i + 1;
      while (end < n && !special(in[end])) ++end;
      copy(i, end - i);
      content = true;
      i = end;
      continue;
    }
    ++i;
  }
  if (content) {
    endCell();
    if (!endRow()) return;
    lastRowOpen = true;
  }
  openQuote = inQuotes;
}

// UTF-8 bytes whose last character lacks some of its bytes.
bool endsInsideCharacter(const QByteArray& bytes) {
  const qsizetype n = bytes.size();
  for (qsizetype back = 1; back <= 4 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(bytes[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back;
  }
  return false;
}

QChar separatorOf(const QString& text) {
  const qsizetype end = text.indexOf(QLatin1Char('\n'));
  const QStringView first = QStringView(text).left(end < 0 ? text.size() : end);
  const auto commas = first.count(QLatin1Char(','));
  const auto semis = first.count(QLatin1Char(';'));
  const auto tabs = first.count(QLatin1Char('\t'));
  if (tabs > commas && tabs > semis) return QLatin1Char('\t');
  if (semis > commas) return QLatin1Char(';');
  return QLatin1Char(',');
}

// The column a header cell names, or -1.
int columnOf(const QString& cell) {
  const QString name = cell.trimmed().toLower();
  for (int c = 0; c < kColumnCount; ++c)
    if (name == columnNames()[c].toLower()) return c;
  if (name == "color") return kColour;
  if (name == "planned") return kDuration;
  if (name == "segment" || name == "title") return kName;
  if (name == "auto") return kAutoAdvance;
  return -1;
}

}  // namespace

QByteArray Rundown::csvText(CallOrigin writer) const {
  // A remote caller's file is its own, whoever made its segments.
  const auto authorOf = [writer](const Segment& s) { return writer.remote() ? writer : s.origin; };
  const bool withOrigin = std::any_of(data.segments.begin(), data.segments.end(),
                                      [&](const Segment& s) { return authorOf(s).remote(); });
  QString text = QStringLiteral("\uFEFF");
  QStringList header;
  for (int c = 0; c < kColumnCount; ++c)
    if (c != kOrigin || withOrigin) header << quoted(columnNames()[c]);
  text += header.join(QLatin1Char(',')) + QStringLiteral("\r\n");
  for (const Segment& s : data.segments) {
    QStringList steps;
    for (const Step& st : s.steps)
      steps << QStringLiteral("%1|%2|%3|%4")
                   .arg(QString::fromStdString(st.function), exportLabel(st.input),
                        QString::fromStdString(st.value))
                   .arg(st.delay);
    QStringList cells{QString::fromStdString(s.name),
                      fmtDuration(std::fabs(s.duration) * 1000.0, false),
                      exportLabel(s.input),
                      QString::fromStdString(s.transition),
                      generalNumber(s.transitionDuration),
                      s.overlay < 1 ? QString() : QString::number(s.overlay),
                      exportLabel(s.overlayInput),
                      s.overlayOut ? QStringLiteral("Yes") : QStringLiteral("No"),
                      s.autoAdvance ? QStringLiteral("Yes") : QStringLiteral("No"),
                      QString::fromStdString(s.colour),
                      QString::fromStdString(s.notes),
                      steps.join(QLatin1Char('\n'))};
    if (withOrigin)
      cells << (authorOf(s).remote() ? QString::fromLatin1(authorOf(s).name()) : QString());
    QStringList out;
    for (const QString& c : cells) out << quoted(c);
    text += out.join(QLatin1Char(',')) + QStringLiteral("\r\n");
  }
  return text.toUtf8();
}

bool Rundown::exportCsv(const QString& path, QString* error, CallOrigin writer) const {
  if (writeFileAtomically(path, csvText(writer)) != AtomicWriteResult::Written) {
    if (error) *error = QStringLiteral("Unable to write ") + path;
    return false;
  }
  return true;
}

bool Rundown::importCsv(const QString& path, bool append, QString* error, CallOrigin author,
                        std::size_t* kept) {
  const std::optional<QByteArray> bytes = readRundownCsv(path, rundownCsvFolders(author), error);
  if (!bytes) return false;
  return importCsvBytes(*bytes, append, error, author, kept);
}

bool Rundown::importCsvBytes(const QByteArray& bytes, bool append, QString* error,
                             CallOrigin author, std::size_t* kept) {
  return installImport(parseRundownCsv(bytes, rundownImportBase(*this, append, author)), error,
                       kept);
}

RundownImport parseRundownCsv(const QByteArray& bytes, RundownImportBase base) {
  QString text = QString::fromUtf8(bytes);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  const QChar sep = separatorOf(text);
  // The header and the rows a rundown may hold; one more tells of a file
  // that holds more.
  const SplitText rows(std::move(text), sep, Rundown::kMaxSegments + 2);
  RundownImport out;
  out.revision = base.revision;
  out.append = base.append;
  out.author = base.author;
  const auto fail = [&out](QString why) {
    out.error = std::move(why);
    return std::move(out);
  };
  const auto none = [&fail] { return fail(QStringLiteral("The file contains no segments")); };
  // A file cut short (a copy or a save that did not finish) imports nothing.
  const auto cut = [&fail](const QString& where) {
    return fail(QStringLiteral("The file is cut short: ") + where);
  };
  if (rows.openQuote) return cut(QStringLiteral("it ends inside a quoted cell"));
  if (endsInsideCharacter(bytes)) return cut(QStringLiteral("it ends inside a character"));
  if (rows.rows() == 0) return none();
  const auto tooLarge = [&fail](const QString& why) {
    return fail(QStringLiteral("The file is too large for a rundown: ") + why);
  };
  const auto tooManyRows = [&] {
    return tooLarge(QStringLiteral("it has more than %1 rows").arg(Rundown::kMaxSegments));
  };
  if (rows.tooManyRows) return tooManyRows();

  std::array<int, kColumnCount> at;
  at.fill(-1);
  bool header = false;
  for (int i = 0; i < rows.cells(0); ++i)
    if (const int c = columnOf(rows.cell(0, i).toString()); c >= 0) {
      at[c] = i;
      header = true;
    }
  if (!header)
    for (int c = 0; c < kColumnCount; ++c) at[c] = c;
  // Below a header, a last row without its line end and with fewer cells
  // than the header was cut in the middle.
  const std::size_t last = rows.rows() - 1;
  if (header && rows.lastRowOpen && last > 0 && rows.cells(last) < rows.cells(0))
    return cut(QStringLiteral("its last row has %1 of the header's %2 cells")
                   .arg(rows.cells(last))
                   .arg(rows.cells(0)));

  if (rows.rows() - (header ? 1 : 0) > Rundown::kMaxSegments) return tooManyRows();
  const CallOrigin author = base.author;
  const std::size_t held = base.held.size();
  InputRefs importRef(base.show.inputs.list());
  std::size_t steps = 0;
  std::vector<Segment> imported;
  imported.reserve(rows.rows());
  for (std::size_t r = header ? 1 : 0; r < rows.rows(); ++r) {
    bool blank = true;
    for (int i = 0; i < rows.cells(r); ++i)
      if (!rows.cell(r, i).trimmed().isEmpty()) {
        blank = false;
        break;
      }
    if (blank) continue;
    const auto cell = [&](int column) { return rows.cell(r, at[column]); };
    Segment s;
    s.id = newId();
    const QStringView name = cell(kName).trimmed();
    s.name = name.isEmpty() ? "Segment " + std::to_string(imported.size() + 1) : utf8(name);
    s.duration = std::max(parseDuration(cell(kDuration).toString()), 0.0);
    s.input = importRef(cell(kInput));
    if (const QStringView t = cell(kTransition).trimmed(); !t.isEmpty()) {
      s.transition = utf8(t);
      bool matched = false;
      for (const TransitionChoice& choice : transitionChoices())
        if (choice.label.compare(t, Qt::CaseInsensitive) == 0) {
          s.transition = choice.value;
          matched = true;
          break;
        }
      if (!matched)
        for (const TransitionChoice& choice : transitionChoices())
          if (QString::fromStdString(choice.value).compare(t, Qt::CaseInsensitive) == 0) {
            s.transition = choice.value;
            break;
          }
    }
    bool ok = false;
    const double td = cell(kTransitionDuration).trimmed().toDouble(&ok);
    if (ok && std::isfinite(td)) s.transitionDuration = td;
    const int overlay = cell(kOverlay).trimmed().toInt(&ok, 10);
    s.overlay = ok && overlay >= 0 ? std::min(overlay, 8) : 0;
    s.overlayInput = importRef(cell(kOverlayInput));
    if (!cell(kOverlayOut).trimmed().isEmpty()) s.overlayOut = truthy(cell(kOverlayOut));
    s.autoAdvance = truthy(cell(kAutoAdvance));
    s.colour = importColour(cell(kColour));
    s.notes = utf8(cell(kNotes));
    std::optional<std::vector<Step>> read =
        importSteps(cell(kSteps), Rundown::kMaxSegmentSteps, importRef);
    if (!read)
      return tooLarge(QStringLiteral("row %1 has more than %2 steps")
                          .arg(r + 1)
                          .arg(Rundown::kMaxSegmentSteps));
    steps += read->size();
    if (steps > Rundown::kMaxSteps)
      return tooLarge(QStringLiteral("it has more than %1 steps").arg(Rundown::kMaxSteps));
    s.steps = std::move(*read);
    // The author a file names; any text but "local" is a remote caller's.
    // What a remote caller brings is its own.
    if (author.remote())
      s.origin = author;
    else if (const QStringView origin = cell(kOrigin).trimmed(); !origin.isEmpty())
      s.origin = CallOrigin::fromName(utf8(origin));
    imported.push_back(std::move(s));
  }
  if (imported.empty()) return none();
  if (held + imported.size() > Rundown::kMaxSegments)
    return tooLarge(QStringLiteral("the rundown would hold %1 segments, more than %2")
                        .arg(held + imported.size())
                        .arg(Rundown::kMaxSegments));

  // The segments kept, then the imported ones, all moved in.
  RundownData& next = out.next;
  next.title = std::move(base.title);
  if (held > 0) {
    next.segments = std::move(base.held);
    next.segments.reserve(held + imported.size());
    std::move(imported.begin(), imported.end(), std::back_inserter(next.segments));
  } else {
    next.segments = std::move(imported);
  }
  // A show that no preset can hold is not brought back after a crash: the
  // import that would make one changes nothing. It is measured by the
  // stored form the install writes, one segment at a time; the segments the
  // stored form has no member for are kept for the install.
  nlohmann::json blob = nlohmann::json::object();
  blob["segments"] = nlohmann::json::array();
  blob["title"] = next.title;
  PresetBytesWithList measured(std::move(base.show), kRundownBlobKey, blob);
  out.builtFrom = std::min(base.storedSegments, next.segments.size());
  out.built.reserve(next.segments.size() - out.builtFrom);
  for (std::size_t i = 0; i < next.segments.size(); ++i) {
    nlohmann::json segment = storedSegment(next.segments[i]);
    measured.add(segment);
    // Each row the import brings is written in its compact form into a
    // part of the way back of its own.
    if (i >= held) out.broughtBytes += static_cast<std::int64_t>(dumpJson(segment, -1).size());
    if (i >= out.builtFrom) out.built.push_back(std::move(segment));
  }
  if (const std::optional<std::string> refusal = presetBytesRefusal(measured.bytes()))
    return fail(QStringLiteral("Unable to import the rundown: ") +
                QString::fromStdString(*refusal));
  if (!base.append) out.kept = held;
  return out;
}

RundownImportBase rundownImportBase(const Rundown& rundown, bool append, CallOrigin author) {
  RundownImportBase base;
  base.append = append;
  base.author = author;
  base.title = rundown.data.title;
  base.revision = rundown.dataRevision();
  std::copy_if(rundown.data.segments.begin(), rundown.data.segments.end(),
               std::back_inserter(base.held), [append, author](const Segment& s) {
                 return append || (author.remote() && !s.origin.remote());
               });
  // The show is copied without the rundown's stored form, which the import
  // replaces: the blobs are moved aside for the copy, which takes the
  // others, and put back as they were.
  ProductionState& production = Store::get().production;
  if (const nlohmann::json& stored = production.ext[kRundownBlobKey]; stored.is_object())
    if (const auto list = stored.find("segments"); list != stored.end() && list->is_array())
      base.storedSegments = list->size();
  ProductionBlobs blobs = std::move(production.ext);
  const auto putBack = qScopeGuard([&] { production.ext = std::move(blobs); });
  production.ext = blobs.without(kRundownBlobKey);
  base.show = production;
  return base;
}

std::optional<QStringList> rundownCsvFolders(CallOrigin author) {
  // A remote caller's file is read from the descriptor it was judged by:
  // it lies in the folders every remote file read is held to.
  return author.remote() ? std::optional(remoteDefaultFolders()) : std::nullopt;
}

std::optional<QByteArray> readRundownCsv(const QString& path,
                                         const std::optional<QStringList>& folders,
                                         QString* error) {
  QString reason;
  auto bytes = readCallersFile(path, folders, Rundown::kMaxCsvBytes, &reason);
  if (!bytes) {
    if (!reason.isEmpty())
      qWarning("Rundown import of %s refused: %s", qPrintable(path), qPrintable(reason));
    if (error) *error = QStringLiteral("Unable to open ") + path;
  }
  return bytes;
}

}  // namespace brv::show
