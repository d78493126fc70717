// Failed logins are throttled per client: the client that keeps failing
// waits, while another program on the same address, the operator's browser
// beside a page of another site and the application's own processes each
// keep their own count, so a right password is never refused for what
// others did.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFileInfo>
#include <QProcess>
#include <atomic>
#include <functional>
#include <future>
#include <optional>

#include "http_test_env.h"
#include "net/http/login_throttle.h"
#include "net/http/route_registry.h"
#include "net/http/shared_guess_limit.h"

using namespace brv;
using test::HttpTest;

namespace {

const std::string kGood = "Basic " + test::base64("admin:pw");
const std::string kBad = "Basic " + test::base64("admin:wrong");

// The status of one GET / over a connection of this process (the server's
// own process, as the application's pages and stream requests are).
int ownGet(int port, const std::string& authorization) {
  return std::async(
             std::launch::async,
             [=] {
               const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
               sockaddr_in address{};
               address.sin_family = AF_INET;
               address.sin_port = htons(static_cast<uint16_t>(port));
               address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
               int status = 0;
               if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                 const std::string head =
                     "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + authorization +
                     "\r\nConnection: close\r\n\r\n";
                 ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
                 char buffer[64] = {};
                 if (::recv(fd, buffer, sizeof buffer - 1, MSG_WAITALL) >= 12)
                   status = std::atoi(buffer + 9);
               }
               ::close(fd);
               return status;
             })
      .get();
}

// What `run()` of the Python `code` returns, run by a program that is no
// process of this one's: it is started through a process that exits at
// once, so it is the operator's program, not one this test started.
std::string detachedPython(const QString& code) {
  QProcess p;
  p.start("/usr/bin/python3", {"-c", "import base64, http.client, os, subprocess\n" + code +
                                         "r, w = os.pipe()\n"
                                         "if os.fork() == 0:\n"
                                         "    if os.fork() == 0:\n"
                                         "        os.close(r)\n"
                                         "        os.write(w, run().encode())\n"
                                         "        os._exit(0)\n"
                                         "    os._exit(0)\n"
                                         "os.close(w)\n"
                                         "os.wait()\n"
                                         "print(os.fdopen(r).read())\n"});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toStdString();
}

// The statuses another program gets for `wrong` failed logins and then one
// with the right password, comma-separated.
std::string programLogins(int port, int wrong) {
  return detachedPython(
      QString("def get(pw):\n"
              "    c = http.client.HTTPConnection('127.0.0.1', %1, timeout=20)\n"
              "    auth = base64.b64encode(('admin:' + pw).encode()).decode()\n"
              "    c.request('GET', '/', headers={'Authorization': 'Basic ' + auth})\n"
              "    return str(c.getresponse().status)\n"
              "def run():\n"
              "    return ','.join([get('wrong') for _ in range(%2)] + [get('pw')])\n")
          .arg(port)
          .arg(wrong));
}

// The status curl, the operator's program, gets with the right password.
std::string curlWithPassword(int port) {
  return detachedPython(
      QString("def run():\n"
              "    return subprocess.run(['curl', '-s', '-o', '/dev/null', '-w',\n"
              "        '%{http_code}', '--max-time', '20', '-u', 'admin:pw',\n"
              "        'http://127.0.0.1:%1/'], capture_output=True,\n"
              "        text=True).stdout\n")
          .arg(port));
}

}  // namespace

TEST_F(HttpTest, FailedLoginsOfOneProgramLeaveTheOthersIn) {
  if (!QFileInfo::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  HttpRouteRegistry::freeze();
  settings.password = "pw";
  settings.allowLocal = false;
  apply();
  const std::string thirteenWrong = "401,401,401,401,401,401,401,401,401,401,429,429,429";

  // The application's own processes fail (its browser inputs led to a
  // wrong login): they wait, the operator's programs do not.
  std::string own;
  for (int i = 0; i < 13; ++i)
    own += (own.empty() ? "" : ",") + std::to_string(ownGet(settings.port, kBad));
  EXPECT_EQ(own, thirteenWrong);
  EXPECT_EQ(ownGet(settings.port, kGood), 429) << "the failing client itself waits";
  EXPECT_EQ(curlWithPassword(settings.port), "200");

  // Another program on this machine fails: it waits, right password too;
  // the operator's program is not held up by it.
  EXPECT_EQ(programLogins(settings.port, 13), thirteenWrong + ",429");
  EXPECT_EQ(curlWithPassword(settings.port), "200");
}

TEST_F(HttpTest, PagesOfOtherSitesFailApartFromTheOperatorsBrowser) {
  auto now = std::chrono::steady_clock::now();
  server.loginThrottle().setClock([&] { return now; });
  settings.password = "pw";
  apply();
  const httplib::Headers foreignBad{{"Authorization", kBad}, {"Sec-Fetch-Site", "cross-site"}};
  const httplib::Headers foreignGood{{"Authorization", kGood}, {"Sec-Fetch-Site", "cross-site"}};
  const httplib::Headers typedGood{{"Authorization", kGood}, {"Sec-Fetch-Site", "none"}};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(get("/", foreignBad).status, 401) << i;
  EXPECT_EQ(get("/", foreignGood).status, 429);
  EXPECT_EQ(get("/", typedGood).status, 200) << "the operator's typed address";
  EXPECT_EQ(get("/", {{"Authorization", kGood}}).status, 200) << "a program on that address";

  using net::http::loginClient;
  EXPECT_EQ(loginClient("127.0.0.1", 42, false, false), "127.0.0.1 process 42");
  EXPECT_EQ(loginClient("127.0.0.1", 42, true, false), loginClient("127.0.0.1", 43, true, false))
      << "the application's own processes count as one";
  EXPECT_NE(loginClient("127.0.0.1", 42, true, false), loginClient("127.0.0.1", 0, false, false));
  EXPECT_NE(loginClient("10.0.0.2", 0, false, true), loginClient("10.0.0.2", 0, false, false));
}

// A guesser with many addresses passes every address's count: over all
// clients together, once 30 logins failed within the window, a client that
// failed waits before its next login, longer after each further failure,
// and the clients that have not logged in before take one turn a second
// between them, so fresh addresses buy no faster guessing. A client that
// logged in before and this machine's own programs log in throughout, a
// newcomer with the right password gets in on its turn, and once the
// guessing stops everyone gets in within 30 s.
TEST_F(HttpTest, FiveThousandGuessingAddressesShutNoControllerOutForLong) {
  // The test's clock is read on the server's worker too (the login over
  // loopback below) while this thread moves it.
  std::atomic<std::chrono::steady_clock::time_point> now{std::chrono::steady_clock::now()};
  server.loginThrottle().setClock([&] { return now.load(); });
  const auto pass = [&](std::chrono::steady_clock::duration d) { now.store(now.load() + d); };
  HttpRouteRegistry::freeze();
  settings.password = "pw";
  settings.allowLocal = false;
  apply();
  const httplib::Headers bad{{"Authorization", kBad}};
  const httplib::Headers good{{"Authorization", kGood}};
  const auto address = [](const char* prefix, int i) {
    return prefix + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
  };
  EXPECT_EQ(call("GET", "/", good, "192.168.7.200").status, 200);
  int refused = 0, throttled = 0, newcomersIn = 0;
  // One wrong login from each of 5,000 addresses in 10 s.
  for (int i = 0; i < 5000; ++i) {
    const int status = call("GET", "/", bad, address("10.1.", i)).status;
    refused += status == 401;
    throttled += status == 429;
    pass(std::chrono::milliseconds(2));
    if (i % 500 == 250) {
      EXPECT_EQ(call("GET", "/", good, "192.168.7.200").status, 200) << "a client that logged in";
      EXPECT_EQ(call("GET", "/", good, "127.0.0.1").status, 200) << "a program of this machine";
      // A newcomer that asks when the turn is free gets in; one that asks
      // after a guesser took it is told to come back within a second.
      const test::HttpReplyView late = call("GET", "/", good, address("10.2.", i));
      if (late.status == 429) {
        EXPECT_EQ(late.header("Retry-After"), "1");
      }
      pass(std::chrono::seconds(1));
      newcomersIn += call("GET", "/", good, address("10.3.", i)).status == 200;
    }
  }
  EXPECT_EQ(newcomersIn, 10) << "each newcomer on its turn";
  // The 30 the window allows, then about one a second.
  EXPECT_GE(refused, 31);
  EXPECT_LE(refused, 30 + 20 + 1);
  EXPECT_EQ(refused + throttled, 5000);
  EXPECT_EQ(curlWithPassword(settings.port), "200") << "a program of this machine, over loopback";
  // A guesser that failed waits, with the right password too.
  const test::HttpReplyView held = call("GET", "/", good, address("10.1.", 0));
  EXPECT_EQ(held.status, 429);
  EXPECT_GE(std::atoi(held.header("Retry-After").c_str()), 1);

  // The guesses stop: eight new controllers, each retrying as told, and the
  // guesser with the right password are all in within 30 s.
  const auto stopped = now.load();
  std::vector<std::string> clients;
  for (int i = 0; i < 8; ++i) clients.push_back(address("10.4.", i));
  clients.push_back(address("10.1.", 0));
  for (const std::string& client : clients) {
    SCOPED_TRACE(client);
    test::HttpReplyView r;
    while ((r = call("GET", "/", good, client)).status == 429 &&
           now.load() - stopped < std::chrono::minutes(5))
      pass(std::chrono::seconds(std::max(1, std::atoi(r.header("Retry-After").c_str()))));
    EXPECT_EQ(r.status, 200);
    EXPECT_LE(now.load() - stopped, std::chrono::seconds(30));
  }
}

// A newcomer with the right password gets in while the guessing goes on,
// however fast the guesser asks: the turn goes to the client whose network,
// then whose address, guessed least recently. Two guessers, each as fast
// as it can: one wrong login from each of 50,000 addresses of a /16 in
// 26.6 s, and 40 addresses of the controllers' own LAN in turn for 90 s;
// new controllers arrive during it, each trying once a second, as the
// server's logins do (the throttle asked first, then the password).
TEST(LoginThrottle, NewcomersWithThePasswordGetInWhileTheGuessingGoesOn) {
  using namespace std::chrono;
  struct Attack {
    const char* name;
    int guesses;
    steady_clock::duration every;
    std::function<std::string(int)> guesser;
    std::vector<std::string> newcomers;
    steady_clock::duration arriveEvery;
  };
  const auto numbered = [](const std::string& prefix, int i) {
    return prefix + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
  };
  std::vector<std::string> lan, routed;
  for (int i = 0; i < 16; ++i) lan.push_back("192.168.1." + std::to_string(200 + i));
  for (int i = 0; i < 8; ++i) routed.push_back("172.20.0." + std::to_string(10 + i));
  const Attack attacks[] = {
      {"50,000 addresses of a /16", 50000, microseconds(532),
       [&](int i) { return numbered("10.1.", i % 62500); }, routed, seconds(2)},
      {"40 addresses of the LAN in turn", 45000, milliseconds(2),
       [](int i) { return "192.168.1." + std::to_string(100 + i % 40); }, lan, seconds(5)},
  };
  for (const Attack& attack : attacks) {
    SCOPED_TRACE(attack.name);
    net::http::LoginThrottle throttle;
    auto now = steady_clock::now();
    const auto start = now;
    throttle.setClock([&] { return now; });
    const auto login = [&](const std::string& client, bool right) {
      if (throttle.blocked(client)) return 429;
      if (!right) {
        throttle.recordFailure(client);
        return 401;
      }
      throttle.recordSuccess(client);
      return 200;
    };
    struct Newcomer {
      std::string address;
      steady_clock::time_point arrives, nextTry;
      std::optional<steady_clock::duration> waited;
    };
    std::vector<Newcomer> newcomers;
    for (std::size_t k = 0; k < attack.newcomers.size(); ++k) {
      const auto arrives = start + seconds(5) + attack.arriveEvery * int(k);
      newcomers.push_back({attack.newcomers[k], arrives, arrives, {}});
    }
    int refusedGuesses = 0;
    for (int i = 0; i < attack.guesses; ++i, now += attack.every) {
      for (Newcomer& n : newcomers)
        if (!n.waited && now >= n.nextTry) {
          if (login(n.address, true) == 200) n.waited = now - n.arrives;
          n.nextTry = now + seconds(1);
        }
      refusedGuesses += login(attack.guesser(i), false) == 401;
    }
    for (const Newcomer& n : newcomers) {
      SCOPED_TRACE(n.address);
      ASSERT_TRUE(n.waited) << "still out when the guessing stopped";
      EXPECT_LE(*n.waited, seconds(10));
    }
    // The guesser still gets about one guess a second checked, no more.
    const auto lasted = duration_cast<seconds>(now - start).count();
    EXPECT_LE(refusedGuesses, 31 + lasted) << lasted << " s";
  }
}

// Failing clients wait a doubling time while the guessing goes on; the
// clients not known take one turn between them; the hold ends once the
// failures have stopped for the quiet time, and the failing clients
// remembered stay within their bound.
TEST(SharedGuessLimit, FailingClientsWaitAndNewcomersTakeTurns) {
  auto now = std::chrono::steady_clock::now();
  net::http::SharedGuessLimit limit({.allowed = 3, .knownClients = 8});
  limit.setClock([&] { return now; });
  limit.recordSuccess("known");
  for (int i = 0; i < 5; ++i) limit.recordFailure("guesser " + std::to_string(i));
  EXPECT_EQ(limit.waitSeconds("guesser 0"), 2);
  EXPECT_EQ(limit.waitSeconds("known"), 0);
  // One newcomer's turn: asking takes nothing, admitting takes it.
  EXPECT_EQ(limit.waitSeconds("newcomer"), 0);
  EXPECT_EQ(limit.admit("newcomer"), 0);
  EXPECT_EQ(limit.admit("another newcomer"), 1);
  EXPECT_EQ(limit.admit("known"), 0);
  // Each failure after a wait doubles the next.
  now += std::chrono::seconds(2);
  EXPECT_EQ(limit.admit("guesser 0"), 0) << "its wait is over and the turn is free";
  limit.recordFailure("guesser 0");
  EXPECT_EQ(limit.waitSeconds("guesser 0"), 4);
  // More guessers than are remembered buy no more turns.
  for (int i = 5; i < 40; ++i) limit.recordFailure("guesser " + std::to_string(i));
  now += std::chrono::seconds(1);
  int admitted = 0;
  for (int i = 0; i < 40; ++i) admitted += limit.admit("guesser " + std::to_string(i)) == 0;
  EXPECT_EQ(admitted, 1);
  // The failures stop: the hold ends after the quiet time.
  now += std::chrono::seconds(18);
  EXPECT_GT(limit.waitSeconds("guesser 39"), 0);
  now += std::chrono::seconds(1);
  EXPECT_EQ(limit.waitSeconds("guesser 39"), 0);
  EXPECT_EQ(limit.admit("guesser 38"), 0);
  EXPECT_EQ(limit.admit("guesser 37"), 0);
}

// While the limit holds, a guesser's fresh addresses rank behind a
// newcomer for the free turn though they asked first and came back: their
// network has guessed, the newcomer's has not. So do they behind a client
// of a clean network that mistyped once, within the window but longer ago
// than its own wait lasts, before the guessing began: its network guessed
// long before theirs, though its own address guessed and theirs never did.
TEST(SharedGuessLimit, AGuessersFreshAddressesRankBehindANewcomer) {
  using namespace std::chrono;
  for (const bool mistypedOnce : {false, true}) {
    SCOPED_TRACE(mistypedOnce ? "a client that mistyped once" : "a newcomer");
    auto now = steady_clock::now();
    net::http::SharedGuessLimit limit({.allowed = 3});
    limit.setClock([&] { return now; });
    if (mistypedOnce) {
      limit.recordFailure("172.20.0.10");
      now += seconds(25);
    }
    for (int i = 1; i <= 5; ++i) limit.recordFailure("10.1.0." + std::to_string(i));
    ASSERT_EQ(limit.admit("10.1.0.50"), 0) << "the free turn, taken";
    limit.recordFailure("10.1.0.50");
    // Before the next turn is free the guesser's fresh addresses ask, and
    // again; then the other client does.
    for (const char* fresh : {"10.1.7.1", "10.1.7.2"}) EXPECT_EQ(limit.admit(fresh), 1);
    now += milliseconds(200);
    for (const char* fresh : {"10.1.7.1", "10.1.7.2"}) EXPECT_EQ(limit.admit(fresh), 1);
    now += milliseconds(200);
    EXPECT_EQ(limit.admit("172.20.0.10"), 1);
    now += milliseconds(200);
    EXPECT_EQ(limit.admit("172.20.0.10"), 1);
    now += milliseconds(500);
    EXPECT_EQ(limit.admit("10.1.7.1"), 1) << "the free turn waits for the other network's client";
    EXPECT_EQ(limit.admit("10.1.7.2"), 1);
    EXPECT_EQ(limit.admit("172.20.0.10"), 0);
  }
}

// Newcomers who arrive in the same second during a flood of guesses from
// fresh addresses are all in on their next tries: a right password gives
// back the turn it was let in on, so the next newcomer in line takes it at
// once, rather than the Nth waiting N turns. The guesses are still checked
// no faster than one a turn.
TEST(LoginThrottle, NewcomersArrivingTogetherAreAllInOnTheirNextTries) {
  using namespace std::chrono;
  net::http::LoginThrottle throttle;
  auto now = steady_clock::now();
  const auto start = now;
  throttle.setClock([&] { return now; });
  const auto login = [&](const std::string& client, bool right) {
    if (throttle.blocked(client)) return 429;
    if (!right) {
      throttle.recordFailure(client);
      return 401;
    }
    throttle.recordSuccess(client);
    return 200;
  };
  struct Newcomer {
    std::string address;
    steady_clock::time_point nextTry;
    int tries = 0;
    bool in = false;
  };
  // Twelve controllers arrive within one second, 80 ms apart, five seconds
  // into the guessing, and each tries again a second after a refusal.
  std::vector<Newcomer> newcomers;
  for (int k = 0; k < 12; ++k)
    newcomers.push_back(
        {"172.20.0." + std::to_string(10 + k), start + seconds(5) + milliseconds(80) * k});
  int checkedGuesses = 0;
  const auto every = microseconds(532);
  for (int i = 0; i < 20000; ++i, now += every) {
    for (Newcomer& n : newcomers)
      if (!n.in && now >= n.nextTry) {
        ++n.tries;
        n.in = login(n.address, true) == 200;
        n.nextTry = now + seconds(1);
      }
    checkedGuesses +=
        login("10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1), false) == 401;
  }
  for (const Newcomer& n : newcomers) {
    SCOPED_TRACE(n.address);
    EXPECT_TRUE(n.in);
    // A newcomer's first try only puts it in line, and its second may come
    // before the turn is free; however many arrived with it, the third is
    // in (one a turn, the last would need twelve).
    EXPECT_LE(n.tries, 3);
  }
  const auto lasted = duration_cast<seconds>(now - start).count();
  EXPECT_LE(checkedGuesses, 31 + lasted) << lasted << " s";
}
