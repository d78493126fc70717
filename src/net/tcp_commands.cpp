#include "net/tcp_commands.h"

#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>

#include "app/door_wait.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/write_ahead.h"
#include "net/api.h"
#include "net/read_snapshot.h"
#include "net/request_params.h"

namespace brv::net::tcp {

namespace {

QByteArray utf8(const std::string& s) {
  return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

void reply(GuiAnswer& answer, const QByteArray& line) { answer.replies += line + "\r\n"; }

}  // namespace

QByteArray oneLine(QByteArray text) {
  text.replace('\r', ' ');
  text.replace('\n', ' ');
  return text;
}

Command parseCommand(const QString& line) {
  Command c;
  const qsizetype space = line.indexOf(QLatin1Char(' '));
  c.name = (space < 0 ? line : line.left(space)).trimmed().toUpper();
  c.arg = space < 0 ? QString() : line.mid(space + 1).trimmed();
  // A function's query keeps the blanks at its end: they are its last
  // value's, as an HTTP caller's are.
  if (c.name == QLatin1String("FUNCTION") && space >= 0) {
    const QString rest = line.mid(space + 1);
    qsizetype start = 0;
    while (start < rest.size() && rest[start].isSpace()) ++start;
    c.arg = rest.mid(start);
  }
  if (c.name == QLatin1String("XML") || c.name == QLatin1String("TALLY"))
    c.where = Where::Snapshot;
  else if (c.name == QLatin1String("XMLTEXT"))
    c.where = Where::Query;
  else if (c.name == QLatin1String("FUNCTION") || c.name == QLatin1String("SUBSCRIBE") ||
           c.name == QLatin1String("ACTS"))
    c.where = Where::Gui;
  return c;
}

namespace {

// A character of an HTTP token (a method or a header name).
bool tokenChar(QChar c) {
  if (c.unicode() > 0x7E || c.unicode() <= 0x20) return false;
  return c.isLetterOrNumber() || QStringView(u"!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QStringView text) {
  return !text.isEmpty() && std::all_of(text.begin(), text.end(), tokenChar);
}

// "HTTP/1.1", "HTTP/1.0", "HTTP/2" and the like.
bool isHttpVersion(QStringView text) {
  if (!text.startsWith(u"HTTP/") || text.size() < 6) return false;
  const QStringView number = text.mid(5);
  return std::all_of(number.begin(), number.end(),
                     [](QChar c) { return c.isDigit() || c == QLatin1Char('.'); }) &&
         number.front().isDigit() && number.back().isDigit();
}

}  // namespace

std::optional<QString> httpLineKind(const QString& line) {
  const QStringList words = line.split(QLatin1Char(' '));
  if (words.size() == 3 && isToken(words[0]) && !words[1].isEmpty() && isHttpVersion(words[2]))
    return QStringLiteral("an HTTP request line");
  const qsizetype colon = line.indexOf(QLatin1Char(':'));
  if (colon > 0 && isToken(QStringView(line).left(colon)))
    return QStringLiteral("the HTTP header ") + line.left(std::min<qsizetype>(colon, 64));
  return std::nullopt;
}

GuiAnswer runOnGuiThread(const std::vector<Command>& commands, int sliceMs) {
  QElapsedTimer clock;
  clock.start();
  GuiAnswer answer;
  for (const Command& c : commands) {
    if (answer.done > 0 && sliceMs > 0 && clock.elapsed() >= sliceMs) break;
    if (c.name == QLatin1String("FUNCTION")) {
      // The client waits its turn while the operator's work before its
      // change is written (written ahead when the operator acted since the
      // last checkpoint); past the bound the function is refused.
      const auto now = std::chrono::steady_clock::now();
      if (remoteChangeWaits(CallOrigin::Tcp)) {
        // Its wait ends the doors' bound after the door took it, however
        // late the GUI thread came to it.
        const auto until = c.heldUntil.value_or(c.takenAt.value_or(now) + doorsWholeWait());
        if (now < until) {
          answer.heldUntil = until;
          break;
        }
        // Past the bound the change is refused and never runs before the
        // operator's work is kept.
        ++answer.done;
        reply(answer, QByteArray("FUNCTION ER ") + kCheckpointBusy);
        continue;
      }
      const qsizetype sep = c.arg.indexOf(QLatin1Char(' '));
      FunctionCall call((sep < 0 ? c.arg : c.arg.left(sep)).trimmed().toStdString());
      if (sep >= 0) {
        QString query = c.arg.mid(sep + 1);
        qsizetype start = 0;
        while (start < query.size() && query[start].isSpace()) ++start;
        parseQuery(query.mid(start).toStdString(), call);
      }
      if (!c.turn && isHeavyCall(call.function())) {
        answer.needsTurn = true;
        break;
      }
      if (!c.prepared)
        if (std::shared_ptr<PreparedCall> work = api::prepareFunction(call, CallOrigin::Tcp)) {
          answer.preparing = std::move(work);
          break;
        }
      ++answer.done;
      api::Reply r;
      // Readers keep reading a fresh snapshot through what is left of a
      // readied function's work, however long it holds the GUI thread.
      if (c.prepared) publishSnapshotForReaders();
      std::shared_ptr<LaterAnswer> later;
      {
        const RunPrepared readied(c.prepared);
        LaterAnswers answers(call.function());
        r = api::function(call, CallOrigin::Tcp);
        later = answers.take();
      }
      if (c.prepared) publishSnapshotForReaders();
      // The next heavy call's turn waits for what this one left the
      // background writers.
      if (!later || !later->keepsTurn()) keepTurnUntilWritten(c.turn, call.function());
      if (later && r.status == 200) {
        // Answered when its work is over; the commands after it wait.
        if (later->keepsTurn()) answer.laterTurn = c.turn;
        answer.later = std::move(later);
        break;
      }
      if (r.status == 200)
        reply(answer, r.nothingMatched ? "FUNCTION OK " + oneLine(utf8(r.body))
                                       : QByteArray("FUNCTION OK Completed"));
      else
        reply(answer, "FUNCTION ER " + oneLine(utf8(r.body)));
      continue;
    }
    ++answer.done;
    if (c.name == QLatin1String("SUBSCRIBE")) {
      const QString what = c.arg.toUpper();
      if (what == QLatin1String("TALLY")) {
        answer.tally = true;
        answer.tallySent = "TALLY OK " + utf8(api::tally());
        reply(answer, "SUBSCRIBE OK TALLY");
        reply(answer, answer.tallySent);
      } else if (what == QLatin1String("ACTS")) {
        answer.acts = true;
        reply(answer, "SUBSCRIBE OK ACTS");
      } else {
        reply(answer, "SUBSCRIBE ER");
      }
    } else {  // ACTS
      const QStringList parts = c.arg.split(QLatin1Char(' '), Qt::SkipEmptyParts);
      if (parts.isEmpty()) {
        reply(answer, "ACTS ER");
        continue;
      }
      bool ok = false;
      int index = parts.size() > 1 ? parts[1].toInt(&ok, 10) : 0;
      if (!ok) index = 0;
      if (const auto value = api::activatorValue(parts[0].toStdString(), index)) {
        QByteArray line = "ACTS OK " + parts[0].toUtf8();
        if (index != 0) line += ' ' + QByteArray::number(index);
        reply(answer, line + ' ' + utf8(*value));
      } else {
        reply(answer, "ACTS ER " + oneLine(c.arg.toUtf8()));
      }
    }
  }
  return answer;
}

}  // namespace brv::net::tcp
