/*
 * Logs the user in to Zoom with the help of the web service, keeps the tokens, and uses them to
 * read the Zoom API and collect join credentials. A login opens the browser and polls until tokens
 * arrive, which are then stored, saved and published before the profile is fetched. API reads go
 * through zoomGet, which takes its token from withAccess, where a stale one is refreshed first.
 * The functions share one State, and account() returns its published part. initAccount comes
 * before any request, because it creates the network manager and loads the saved login.
 */
#include "meetings/zoom/account.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <memory>

#include "app/bounded_network.h"
#include "app/credentials/credential_store.h"
#include "app/module_ext.h"
#include "app/paths.h"
#include "app/queued_call.h"
#include "updater/update/feed.h"
#include "updater/update/updater_request.h"
#include "updater/update/updater_state.h"

namespace brv::zoom {

namespace {

// The credential store item that holds {"access", "refresh"}; the store
// keeps items per data folder, so each data folder has its own login.
const char* kVaultItem = "zoom.login";

// A non-empty `refresh` is what counts as being logged in. `expiresAt` is in epoch seconds with
// the margin of staleAt already taken off. `waiting` holds the callers of the login in progress.
// `published` is a snapshot, so a changed name or token shows in account() only after publish().
struct State {
  QNetworkAccessManager* manager = nullptr;
  QString access, refresh;
  std::int64_t expiresAt = 0;
  QString name, email, userId;
  QPointer<QTimer> poll;
  std::vector<std::function<void(QString)>> waiting;
  Account published;
};

State& st() {
  static State s;
  return s;
}

std::int64_t now() { return QDateTime::currentSecsSinceEpoch(); }

QString accountFile() { return Paths::dataDir() + "/zoom-account.json"; }

// A text "apiBase" in the "zoom" settings replaces the public address; a missing or non-text value
// falls back to it. Paths starting with a slash are appended directly.
QString apiBase() {
  const nlohmann::json blob = settingsExt("zoom");
  if (blob.is_object() && blob.contains("apiBase") && blob["apiBase"].is_string())
    return QString::fromStdString(blob["apiBase"].get<std::string>());
  return "https://api.zoom.us/v2";
}

// Leaves `pending` and `error` alone: the login code sets those itself, so publishing does not
// wipe a message or end a running login.
void publish() {
  State& s = st();
  s.published.loggedIn = !s.refresh.isEmpty();
  s.published.name = s.name;
  s.published.email = s.email;
  s.published.userId = s.userId;
}

// A missing item or text that is not a JSON object gives an empty object, which initAccount reads
// as logged out.
QJsonObject vaultGet() {
  const std::optional<std::string> stored = CredentialStore::get().read(kVaultItem);
  if (!stored) return {};
  return QJsonDocument::fromJson(QByteArray::fromStdString(*stored)).object();
}

// Saves or erases, depending on the refresh token: without one, both the file and the stored item
// are removed. Forgetting a login for good is therefore forgetTokens() followed by this call.
void saveAccount() {
  State& s = st();
  if (!s.refresh.isEmpty()) {
    const QJsonObject secrets{{"access", s.access}, {"refresh", s.refresh}};
    if (!CredentialStore::get().write(
            kVaultItem, QJsonDocument(secrets).toJson(QJsonDocument::Compact).toStdString()))
      qWarning().noquote() << "Zoom: the credential store did not keep the login";
    const QJsonObject file{{"expiresAt", double(s.expiresAt)},
                           {"name", s.name},
                           {"email", s.email},
                           {"userId", s.userId}};
    QFile out(accountFile());
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      // Narrowed to the owner before the name and email are written.
      out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
      out.write(QJsonDocument(file).toJson(QJsonDocument::Indented));
    }
  } else {
    QFile::remove(accountFile());
    CredentialStore::get().remove(kVaultItem);
  }
}

// An answer may leave out the refresh token; the old one then stays, since an empty one would mean
// logged out. Only memory changes here, so callers go on to saveAccount().
void storeTokens(const QJsonObject& answer) {
  State& s = st();
  s.access = answer.value("access_token").toString();
  const QString refresh = answer.value("refresh_token").toString();
  if (!refresh.isEmpty()) s.refresh = refresh;
  s.expiresAt = staleAt(now(), answer);
}

// Ends the login for everyone waiting on it; an empty text is success. `pending` is cleared and
// the list swapped out before the callbacks run, so a callback that calls login() again starts a
// new login and does not alter the list being walked.
void finishLogin(const QString& text) {
  State& s = st();
  s.published.pending = false;
  if (!text.isEmpty()) s.published.error = text;
  std::vector<std::function<void(QString)>> callbacks;
  callbacks.swap(s.waiting);
  for (auto& callback : callbacks) callback(text);
}

void forgetTokens() {
  State& s = st();
  s.access.clear();
  s.refresh.clear();
  s.expiresAt = 0;
  s.name.clear();
  s.email.clear();
  s.userId.clear();
}

// Gives `done` either a token or an error text. It may do so before returning, when there is no
// login or the token is still fresh; otherwise the answer comes after the refresh.
void withAccess(std::function<void(QString, QString)> done) {
  State& s = st();
  if (s.refresh.isEmpty()) {
    done({}, "Not logged in to Zoom");
    return;
  }
  if (!s.access.isEmpty() && now() < s.expiresAt) {
    done(s.access, {});
    return;
  }
  serverCall("/api/v1/zoom/refresh", QJsonObject{{"refresh_token", s.refresh}},
             [done](int status, QJsonObject answer, QString transport) {
               if (status == 200 && !answer.value("access_token").toString().isEmpty()) {
                 storeTokens(answer);
                 saveAccount();
                 done(st().access, {});
                 return;
               }
               // These two statuses are taken as a refused refresh token, so the login is dropped.
               // Other failures, such as status 0 without a network, keep the tokens and a later
               // call can try again.
               if (status == 400 || status == 401) {
                 forgetTokens();
                 saveAccount();
                 publish();
                 st().published.error = "The Zoom login expired: log in again";
               }
               done({}, serverError(status, answer, transport));
             });
}

// On a failed HTTP answer `done` gets the parsed body as well as the error text, so callers must
// test the text and not the object.
void zoomGet(const QString& path, std::function<void(QJsonObject, QString)> done) {
  withAccess([path, done](QString token, QString error) {
    if (token.isEmpty()) {
      done({}, error);
      return;
    }
    const QUrl url(apiBase() + path);
    // Tested before the token is attached, because the base can come from the settings.
    if (!updater::addressAllowed(url)) {
      done({}, "Zoom: the Zoom API address must begin with https://");
      return;
    }
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setTransferTimeout(20000);
    QNetworkReply* reply = st().manager->get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
      reply->deleteLater();
      const QJsonObject o = QJsonDocument::fromJson(replyBody(reply)).object();
      const int status = replyStatus(reply);
      if (status == 200) {
        done(o, {});
        return;
      }
      // Zoom's own message is preferred; the network error text stands in when the body has none.
      done(o, "Zoom: " + (o.value("message").isString() ? o.value("message").toString()
                                                        : replyError(reply)));
    });
  });
}

// Runs once the login already stands: a failure here only sets the error text, and the user stays
// logged in without a fresh name.
void fetchProfile() {
  zoomGet("/users/me", [](QJsonObject o, QString error) {
    State& s = st();
    if (!error.isEmpty()) {
      s.published.error = error;
      return;
    }
    s.name = (o.value("first_name").toString() + " " + o.value("last_name").toString()).trimmed();
    // Used only when first and last name are both empty; a first name alone is kept, with the
    // joining space trimmed.
    if (s.name.isEmpty()) s.name = o.value("display_name").toString();
    s.email = o.value("email").toString();
    s.userId = o.value("id").toString();
    saveAccount();
    publish();
  });
}

// Handles one poll's answer: "pending" leaves the timer running for the next tick, a token
// completes the login, and everything else ends it with an error, including a 200 without a token.
void tokenAnswer(const QString& state, const QString& verifier, std::shared_ptr<bool> inFlight,
                 int status, const QJsonObject& answer, const QString& transport) {
  *inFlight = false;
  State& s = st();
  // A stopped timer means the login was cancelled or ended while this request was under way.
  // Dropping the late answer keeps logout() from being undone by it.
  if (!s.poll || !s.poll->isActive()) return;
  if (status == 200) {
    if (answer.value("pending").toBool()) return;
    s.poll->stop();
    if (!answer.value("access_token").toString().isEmpty()) {
      storeTokens(answer);
      saveAccount();
      publish();
      fetchProfile();
      qInfo().noquote() << "Zoom: logged in, scopes:" << answer.value("scope").toString();
      finishLogin({});
      return;
    }
  } else {
    s.poll->stop();
  }
  finishLogin(serverError(status, answer, transport));
}

}  // namespace

// The text is longer than n: 24 bytes give 32 characters and 48 bytes give 64.
QString randomToken(int n) {
  QByteArray bytes(n, 0);
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), n) != 1) bytes.fill(0);
  return QString::fromLatin1(
      bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Hashes the verifier's text, not the bytes it encodes. The 32 byte digest always becomes 43
// characters.
QString pkceChallenge(const QString& verifier) {
  return QString::fromLatin1(
      QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Takes 60 seconds off so that a token is renewed before it really ends. With t = 1000, a lifetime
// of 3600 gives 4540; a lifetime of 30 is raised to 60 and gives 1000, stale at once. A value that
// is not a whole number counts as 3600.
std::int64_t staleAt(std::int64_t t, const QJsonObject& answer) {
  const QJsonValue value = answer.value("expires_in");
  std::int64_t e = 3600;
  if (value.isDouble() && value.toDouble() == std::floor(value.toDouble()))
    e = static_cast<std::int64_t>(value.toDouble());
  return t + std::max<std::int64_t>(e, 60) - 60;
}

bool browserAddressAllowed(const QString& url) { return updater::addressAllowed(QUrl(url)); }

// Prefers the service's own text, then the HTTP status, then the transport error.
QString serverError(int status, const QJsonObject& answer, const QString& transport) {
  const QString error = answer.value("error").toString();
  if (!error.isEmpty()) return error;
  if (status != 0) return QString("Brivane server: HTTP %1").arg(status);
  return "Brivane server: " + (transport.isEmpty() ? QString("no answer") : transport);
}

void serverCall(const QString& path, const QJsonObject& body,
                std::function<void(int, QJsonObject, QString)> done) {
  const QString base = updater::baseUrl();
  const QUrl url(base + path);
  if (base.isEmpty() || !updater::addressAllowed(url)) {
    // Posted rather than called here, so `done` does not run before serverCall returns, just as
    // with a real request.
    QTimer::singleShot(0, qApp, [done, base] {
      done(0, {},
           base.isEmpty() ? "no server address is set (updater.baseUrl)"
                          : "the server address must begin with https://");
    });
    return;
  }
  const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
  QThread* thread = QThread::create([url, payload, done] {
    int status = 0;
    QJsonObject answer;
    QString transport;
    {
      // The manager and its reply belong to the worker thread, so this block destroys both there
      // before the result is queued.
      BoundedNetworkAccess manager;
      QNetworkRequest request = updater::updaterRequest(url, 20000);
      request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
      QNetworkReply* reply = manager.post(request, payload);
      updater::guardRedirects(reply);
      QEventLoop loop;
      QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
      // If the reply had already finished, no signal would come to end the loop.
      if (!reply->isFinished()) loop.exec();
      status = replyStatus(reply);
      answer = QJsonDocument::fromJson(replyBody(reply)).object();
      if (status == 0) transport = replyError(reply);
      delete reply;
    }
    queueCall(qApp, [done, status, answer, transport] { done(status, answer, transport); });
  });
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
}

void initAccount() {
  State& s = st();
  // The manager doubles as the mark that loading is done, which makes repeated calls cheap.
  if (s.manager) return;
  s.manager = new BoundedNetworkAccess(qApp);
  QFile file(accountFile());
  if (file.open(QIODevice::ReadOnly)) {
    const QJsonObject f = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    // Tokens found in the file win over the credential store. The expiry and profile come from the
    // file either way, and without the file the store is not read.
    const bool inFile = f.contains("refresh");
    const QJsonObject t = inFile ? f : vaultGet();
    s.access = t.value("access").toString();
    s.refresh = t.value("refresh").toString();
    s.expiresAt = static_cast<std::int64_t>(f.value("expiresAt").toDouble());
    s.name = f.value("name").toString();
    s.email = f.value("email").toString();
    s.userId = f.value("userId").toString();
    // Tokens left in the file move into the credential store.
    if (inFile && !s.refresh.isEmpty()) saveAccount();
  }
  publish();
}

Account account() { return st().published; }

void login(std::function<void(QString)> done) {
  initAccount();
  State& s = st();
  if (done) s.waiting.push_back(std::move(done));
  // A second caller only joins the login in progress and hears the same result.
  if (s.published.pending) return;
  // The service first sees only the challenge; the verifier follows with the polls and ties them
  // to this login.
  const QString state = randomToken(24);
  const QString verifier = randomToken(48);
  s.published.pending = true;
  s.published.error.clear();
  serverCall(
      "/api/v1/zoom/login", QJsonObject{{"state", state}, {"challenge", pkceChallenge(verifier)}},
      [state, verifier](int status, QJsonObject answer, QString transport) {
        State& s = st();
        if (!s.published.pending) return;  // signed out meanwhile
        const QString url = answer.value("url").toString();
        if (status != 200 || url.isEmpty()) {
          finishLogin(serverError(status, answer, transport));
          return;
        }
        if (!browserAddressAllowed(url)) {
          finishLogin("The Zoom login address must begin with https://");
          return;
        }
        qInfo().noquote() << "Zoom: authorisation opened in the browser";
        QDesktopServices::openUrl(QUrl(url));
        // Removes an earlier login's timer along with the state and verifier its handler holds.
        delete s.poll;
        s.poll = new QTimer(qApp);
        const std::int64_t deadline = now() + 300;
        // Shared by the ticks and the answers: a tick is skipped while a request is still out, so
        // slow answers do not pile up requests.
        auto inFlight = std::make_shared<bool>(false);
        QObject::connect(s.poll, &QTimer::timeout, [state, verifier, deadline, inFlight] {
          if (*inFlight) return;
          if (now() > deadline) {
            st().poll->stop();
            finishLogin("Zoom login timed out: click Connect or Log In to try again");
            return;
          }
          *inFlight = true;
          serverCall(
              "/api/v1/zoom/token", QJsonObject{{"state", state}, {"verifier", verifier}},
              [state, verifier, inFlight](int status, QJsonObject answer, QString transport) {
                tokenAnswer(state, verifier, inFlight, status, answer, transport);
              });
        });
        s.poll->start(2000);
      });
}

// Stops the timer first so that a late token answer is ignored. Waiting callers hear of the
// cancellation through finishLogin, which also records it as an error; clearing that comes last,
// so a logout leaves no message.
void logout() {
  initAccount();
  State& s = st();
  if (s.poll) s.poll->stop();
  forgetTokens();
  saveAccount();
  publish();
  if (s.published.pending) finishLogin("Zoom login cancelled");
  s.published.pending = false;
  s.published.error.clear();
}

void resetAccountForTests() {
  State& s = st();
  delete s.poll;
  delete s.manager;
  s = State{};
}

// ---- the web API and join credentials ----

void listMeetings(std::function<void(std::vector<HostedMeeting>, QString)> done) {
  initAccount();
  zoomGet("/users/me/meetings?type=upcoming_meetings&page_size=100",
          [done](QJsonObject o, QString error) {
            if (!error.isEmpty()) {
              done({}, error);
              return;
            }
            std::vector<HostedMeeting> list;
            for (const QJsonValue& v : o.value("meetings").toArray()) {
              const QJsonObject m = v.toObject();
              HostedMeeting h;
              // JSON numbers arrive as doubles; the cast makes to_string write plain digits,
              // without a decimal part.
              h.id = std::to_string(static_cast<long long>(m.value("id").toDouble()));
              h.topic = m.value("topic").toString().toStdString();
              h.startTime = m.value("start_time").toString().toStdString();
              list.push_back(std::move(h));
            }
            done(std::move(list), {});
          });
}

void accountTokens(const std::string& meetingId, const QString& jwt,
                   std::function<void(JoinAuth, QString)> done) {
  // Without this token the join fails with the error, whereas a refused recording token further
  // down only leaves that field empty.
  zoomGet("/users/me/zak", [meetingId, jwt, done](QJsonObject o, QString error) {
    if (!error.isEmpty()) {
      done({}, error);
      return;
    }
    const QString zak = o.value("token").toString();
    // fetchAuth passes an empty id for a host, who needs no recording token.
    if (meetingId.empty()) {
      done({jwt, zak, {}}, {});
      return;
    }
    zoomGet(
        QString("/meetings/%1/jointoken/local_recording").arg(QString::fromStdString(meetingId)),
        [jwt, zak, done](QJsonObject r, QString refused) {
          QString token;
          if (!refused.isEmpty())
            qInfo().noquote() << "Zoom: no local recording token for this meeting (" << refused
                              << "): the host is asked instead";
          else
            token = r.value("token").toString();
          done({jwt, zak, token}, {});
        });
  });
}

void fetchAuth(const MeetingSetup& setup, std::function<void(JoinAuth, QString)> done) {
  initAccount();
  const bool host = setup.type == "Host";
  const std::string number = meetingNumber(setup);
  // With a login, the signature comes first and accountTokens adds the rest. Without one, login()
  // runs and this function is called again with a copy of `setup`; the check for a refresh token
  // there keeps it from going round in circles.
  if (!st().refresh.isEmpty()) {
    serverCall("/api/v1/zoom/signature",
               QJsonObject{{"meeting", QString::fromStdString(number)}, {"role", host ? 1 : 0}},
               [host, number, done](int status, QJsonObject answer, QString transport) {
                 const QString jwt = answer.value("jwt").toString();
                 if (status == 200 && !jwt.isEmpty()) {
                   accountTokens(host ? std::string() : number, jwt, done);
                   return;
                 }
                 done({}, serverError(status, answer, transport));
               });
    return;
  }
  qInfo().noquote() << "Zoom: Connect needs the Zoom login first";
  login([setup, done](QString text) {
    if (!text.isEmpty()) {
      done({}, text);
    } else if (st().refresh.isEmpty()) {
      done({}, "Not logged in to Zoom");
    } else {
      fetchAuth(setup, done);
    }
  });
}

}  // namespace brv::zoom
