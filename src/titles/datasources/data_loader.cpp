#include "titles/datasources/data_loader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "app/bounded_get.h"
#include "app/give_back_memory.h"
#include "app/one_thread_pool.h"
#include "app/queued_call.h"
#include "app/remote_address.h"
#include "app/remote_import.h"
#include "app/remote_read.h"
#include "app/remote_requests.h"
#include "app/safe_path.h"
#include "state/masked_address.h"
#include "titles/datasources/content_readers.h"
#include "titles/datasources/delimited_text.h"
#include "titles/datasources/table_shaping.h"
#include "titles/datasources/xlsx_reader.h"
#include "titles/datasources/xml_tables.h"

namespace brv::datasources {
namespace {

// The online sheet service; BRV_SHEETS_BASE replaces it (read once), so
// tests can point it at a loopback server.
const QString& sheetsBase() {
  static const QString base = [] {
    const QString set = qEnvironmentVariable("BRV_SHEETS_BASE");
    return set.isEmpty() ? QStringLiteral("https://docs.google.com") : set;
  }();
  return base;
}

QString lastComponent(const QString& location) {
  return location.mid(location.lastIndexOf('/') + 1);
}

// "larger than 20 MiB".
QString largerThan(qint64 bytes) { return QStringLiteral("larger than %1 MiB").arg(bytes >> 20); }

// A source's content refused for its size, as it stood then: while it
// stands so (a file of the same size and time, an answer its server says is
// unchanged) its next loads read none of it and are refused again at once,
// so a reload does not fetch again what was refused. By source and
// location; any thread (a remote caller's file is read on the parsing
// thread).
struct SizeRefusal {
  QString error;
  qint64 fileSize = -1, fileModifiedMs = -1;
  QByteArray etag, lastModified;
};

std::mutex& refusalsLock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, SizeRefusal>& refusals() {
  static std::map<std::string, SizeRefusal> kept;
  return kept;
}

// The most refusals kept: a show's sources, and those of a few shows before.
constexpr std::size_t kMostRefusalsKept = 1000;

// The source's kind and options are part of it: another delimiter may make
// the same file fit.
std::string refusalKey(const DataSource& source, const QString& location) {
  return source.id + '\n' + source.type + '\n' + location.toStdString() + '\n' +
         source.options.dump();
}

bool isSizeRefusal(const QString& error) {
  return error.startsWith(QLatin1String("Content larger than ")) ||
         error.contains(QLatin1String(": larger than ")) ||
         error.startsWith(QLatin1String("The data source has more than "));
}

std::optional<SizeRefusal> keptRefusal(const std::string& key) {
  std::lock_guard hold(refusalsLock());
  const auto it = refusals().find(key);
  if (it == refusals().end()) return std::nullopt;
  return it->second;
}

// `done` that keeps a refusal for its size with what it was refused as
// (`as`, the error set by the load), and forgets it on any other outcome.
LoadDone keepingRefusal(const std::string& key, SizeRefusal as, LoadDone done) {
  return [key, as = std::move(as), done = std::move(done)](std::vector<DataTable> tables,
                                                           QString error) {
    {
      std::lock_guard hold(refusalsLock());
      auto& kept = refusals();
      const bool checkable = as.fileSize >= 0 || !as.etag.isEmpty() || !as.lastModified.isEmpty();
      if (isSizeRefusal(error) && checkable) {
        if (kept.size() >= kMostRefusalsKept) kept.clear();
        SizeRefusal refusal = as;
        refusal.error = error;
        kept[key] = std::move(refusal);
      } else {
        kept.erase(key);
      }
    }
    done(std::move(tables), std::move(error));
  };
}

QString decode(const QByteArray& content) {
  QByteArray bytes = content;
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  return QString::fromUtf8(bytes);
}

void parseAndFinish(const DataSource& source, const QByteArray& content, const QString& location,
                    const LoadDone& done) {
  std::vector<DataTable> tables;
  try {
    tables = parseDataSource(source, content, location);
  } catch (const std::exception& e) {
    done({}, QString::fromUtf8(e.what()));
    return;
  }
  done(std::move(tables), QString());
}

// One thread reads and parses remote callers' sources: a long file is never
// read on the GUI thread, and two are never held parsed at once.
QThreadPool& parsingPool() {
  static OneThreadPool pool(10000);
  return pool;
}

// Runs `load` (what parseAndFinish does, given a `done` of its own) on the
// parsing thread, and hands its outcome to `done` on the GUI thread, unless
// `receiver` is gone by then. The parse reads the source's kind, address
// and options; what it holds (its tables) stays behind.
// What a load reads of a source: its kind, address and options, without
// the tables it holds, which a load that waits for an answer or a parse
// would otherwise hold a copy of until it ends.
DataSource shapeOf(const DataSource& source) {
  DataSource shape;
  shape.id = source.id;
  shape.name = source.name;
  shape.type = source.type;
  shape.url = source.url;
  shape.options = source.options;
  shape.origin = source.origin;
  return shape;
}

void loadOffThread(QObject* receiver, const DataSource& source, const LoadDone& done,
                   std::function<void(const DataSource&, const LoadDone&)> load) {
  DataSource shape = shapeOf(source);
  std::function<void()> task = [shape = std::move(shape), done, load = std::move(load),
                                receiver = QPointer<QObject>(receiver)] {
    takeOver(&parsingPool());
    auto tables = std::make_shared<std::vector<DataTable>>();
    QString error;
    load(shape, [&tables, &error](std::vector<DataTable> read, QString why) {
      *tables = std::move(read);
      error = std::move(why);
    });
    // The file's bytes and the parser's own blocks were freed here.
    giveBackFreedMemory();
    queueCall(QCoreApplication::instance(), [receiver, done, tables, error] {
      if (receiver) done(std::move(*tables), error);
    });
  };
  handOff(&parsingPool());
  parsingPool().start(std::move(task));
}

// The most redirects a source follows.
constexpr int kMostRedirects = 10;

// Loads `address` over a socket of its own (app/bounded_get.h), so that
// the bound holds however loaded the machine. Each redirect is followed
// here with a request of its own, judged by the same rules as the address
// it came from. A remote caller's source (`pinned`) connects only to an
// address the rule approves for its host as each request is made.
void fetch(QObject* receiver, const DataSource& source, const QString& address,
           const QString& location, const LoadDone& done, int waitMs, bool pinned, int hops = 0) {
  const QUrl target(address, QUrl::TolerantMode);
  QNetworkRequest request(target);
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Brivane/1.0"));
  request.setTransferTimeout(waitMs);
  if (pinned)
    if (const QString why = pinRequest(request, currentRemoteAddressRule()); !why.isEmpty()) {
      qWarning("data sources: %s is not loaded for a remote caller: %s", qPrintable(target.host()),
               qPrintable(why));
      return done({}, location + QStringLiteral(": ") + why);
    }
  const QString base = location.left(location.indexOf('?'));
  const qint64 most = maxContentBytes(source, base);
  // What was refused for its size is asked for only if it changed since.
  const std::string key = refusalKey(source, location);
  const std::optional<SizeRefusal> refused = keptRefusal(key);
  if (refused) {
    if (!refused->etag.isEmpty()) request.setRawHeader("If-None-Match", refused->etag);
    if (!refused->lastModified.isEmpty())
      request.setRawHeader("If-Modified-Since", refused->lastModified);
  }
  boundedGet(receiver, request, most,
             [source, base, done, waitMs, location, receiver, target, pinned, hops, most, key,
              refused](BoundedAnswer answer) {
               if (answer.status >= 300 && answer.status < 400 && !answer.location.isEmpty()) {
                 const QUrl to = target.resolved(answer.location);
                 if (const QString why = webRedirectRefusal(target, to); !why.isEmpty())
                   return done({}, location + QStringLiteral(": ") + why);
                 if (hops >= kMostRedirects)
                   return done({}, location + QStringLiteral(": too many redirects"));
                 return fetch(receiver, source, to.toString(QUrl::FullyEncoded), location, done,
                              waitMs, pinned, hops + 1);
               }
               // Unchanged since it was refused for its size: refused again, unread.
               if (refused && answer.status == 304) return done({}, refused->error);
               SizeRefusal as;
               as.etag = answer.etag;
               as.lastModified = answer.lastModified;
               const LoadDone finish = keepingRefusal(key, std::move(as), done);
               if (answer.cutOff) {
                 finish({}, QStringLiteral("Content ") + largerThan(most));
               } else if (answer.timedOut) {
                 finish({}, QStringLiteral("No answer within %1 ms (timeout)").arg(waitMs));
               } else if (!answer.error.isEmpty()) {
                 finish({}, answer.error);
               } else if (source.origin.remote()) {
                 // A remote caller's reply is parsed off the GUI thread.
                 loadOffThread(
                     receiver, source, finish,
                     [body = answer.body, base](const DataSource& shape, const LoadDone& finish) {
                       parseAndFinish(shape, body, base, finish);
                     });
               } else {
                 parseAndFinish(source, answer.body, base, finish);
               }
             });
}

}  // namespace

qint64 maxContentBytes(const DataSource& source, const QString& location) {
  const bool delimited =
      (source.type == "Excel/CSV" && !location.endsWith(".xlsx", Qt::CaseInsensitive)) ||
      source.type == "Google Sheets" || source.type == "Text";
  return delimited ? kMaxTextContentBytes : kMaxContentBytes;
}

QString sheetExportAddress(const QString& location) {
  static const QRegularExpression docPattern(QStringLiteral("/d/([\\w-]+)"));
  static const QRegularExpression gidPattern(QStringLiteral("gid=(\\d+)"));
  static const QRegularExpression bareId(QStringLiteral("^[\\w-]+$"));
  const auto doc = docPattern.match(location);
  const QString id = doc.hasMatch() ? doc.captured(1) : location;
  if (!bareId.match(id).hasMatch()) return {};
  QString address = sheetsBase() + "/spreadsheets/d/" + id + "/export?format=csv";
  const auto gid = gidPattern.match(location);
  if (gid.hasMatch()) address += "&gid=" + gid.captured(1);
  return address;
}

std::vector<DataTable> parseDataSource(const DataSource& source, const QByteArray& content,
                                       const QString& location) {
  std::vector<DataTable> tables;
  const std::string& type = source.type;
  if (type == "Excel/CSV") {
    if (location.endsWith(".xlsx", Qt::CaseInsensitive)) {
      tables = readXlsx(content, optionFlag(source, "header", true));
    } else {
      const std::string fallback = location.endsWith(".tsv", Qt::CaseInsensitive) ? "\t" : ",";
      const std::string delimiter = optionText(source, "delimiter", fallback);
      const QChar split = delimiter.empty() ? QChar(u',') : QChar(static_cast<uchar>(delimiter[0]));
      tables.push_back(makeTable(lastComponent(location).toStdString(),
                                 parseDelimited(decode(content), split),
                                 optionFlag(source, "header", true)));
    }
  } else if (type == "Google Sheets") {
    tables.push_back(makeTable("Sheet1", parseDelimited(decode(content), u','), true));
  } else if (type == "JSON") {
    tables = readJson(source, content);
  } else if (type == "RSS") {
    tables.push_back(readRss(content));
  } else if (type == "Text") {
    tables.push_back(readText(decode(content)));
  } else if (type == "XML") {
    tables = readXml(source, content);
  } else if (type == "ZoomChat") {
    tables.push_back(chatTable());
  }
  // Every reader's tables, padded and flattened, within one source's share.
  TableBudget().addTables(tables);
  if (optionFlag(source, "rowsToColumns", false))
    for (DataTable& table : tables) transposeTable(table);
  return tables;
}

namespace {

// Marked by a remote caller's open (app/remote_import.h).
bool openedRemotely(const DataSource& source) { return source.origin.remote(); }

}  // namespace

void loadDataSource(QObject* receiver, const DataSource& source, LoadDone done, int waitMs) {
  const QString location = QString::fromStdString(source.url).trimmed();
  if (source.type == "ZoomChat") return parseAndFinish(source, {}, location, done);
  if (source.type == "ScoreboardOCR") return done(source.tables, QString());
  if (location.isEmpty()) return done({}, QStringLiteral("No file or URL specified"));
  QString address = location;
  if (source.type == "Google Sheets") {
    address = sheetExportAddress(location);
    if (address.isEmpty()) return done({}, QStringLiteral("Not a sheet link or document id: ") + location);
  }
  const bool web = address.startsWith("http://", Qt::CaseInsensitive) ||
                   address.startsWith("https://", Qt::CaseInsensitive);
  // A remote caller's address of this machine would reach what only local
  // programs reach; the sheet service's address is the application's own.
  if (web && openedRemotely(source) && source.type != "Google Sheets")
    if (const QString why = remoteAddressRefusal(address); !why.isEmpty())
      return done({}, QString::fromStdString(maskedAddress(location.toStdString())) +
                          QStringLiteral(": not an address a remote caller may open"));
  if (web)
    return fetch(receiver, shapeOf(source), address, location, done, std::max(waitMs, 1),
                 openedRemotely(source) && source.type != "Google Sheets");
  // A local file: only a regular file is read (never a FIFO or a device,
  // which would block), and only up to the size cap.
  const QString path = location.startsWith("file://")
                           ? QUrl(location, QUrl::TolerantMode).toLocalFile()
                           : location;
  // A source a remote caller brought in (a preset it opened) reads only the
  // files a remote caller may read.
  if (openedRemotely(source) &&
      !checkRemotePath(path, PathAccess::Read, remoteDefaultFolders()).ok())
    return done({}, path + QStringLiteral(": not a file a remote caller may read"));
  // And reads it from the descriptor it was judged by as it was opened.
  const auto readAndParse = [path, location](const std::optional<QStringList>& folders,
                                             const DataSource& shape, const LoadDone& loaded) {
    // A file refused for its size is read again only once it changed.
    const std::string key = refusalKey(shape, location);
    const QFileInfo file(path);
    SizeRefusal as;
    if (file.isFile()) {
      as.fileSize = file.size();
      as.fileModifiedMs = file.lastModified().toMSecsSinceEpoch();
    }
    if (const std::optional<SizeRefusal> refused = keptRefusal(key);
        refused && as.fileSize >= 0 && refused->fileSize == as.fileSize &&
        refused->fileModifiedMs == as.fileModifiedMs)
      return loaded({}, refused->error);
    const LoadDone finish = keepingRefusal(key, std::move(as), loaded);
    QString reason;
    const qint64 most = maxContentBytes(shape, location);
    const auto content = readCallersFile(path, folders, most, &reason);
    if (!content) {
      if (reason.startsWith("too large")) reason = largerThan(most);
      return finish({}, path + ": " + reason);
    }
    parseAndFinish(shape, *content, location, finish);
  };
  // A remote caller's file is read and parsed off the GUI thread; the
  // operator's completes at once.
  if (openedRemotely(source))
    return loadOffThread(receiver, source, done,
                         [readAndParse, folders = remoteDefaultFolders()](const DataSource& shape,
                                                                          const LoadDone& finish) {
                           readAndParse(folders, shape, finish);
                         });
  readAndParse(std::nullopt, source, done);
}

}  // namespace brv::datasources
