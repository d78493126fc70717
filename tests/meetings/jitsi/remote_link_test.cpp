// A remote caller's JitsiJoinMeeting whose server resolves to this machine
// is refused before anything connects, and leaves the meeting unset.
#include <gtest/gtest.h>

#include "app/host_lookup.h"
#include "app/remote_address.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "meetings/jitsi/jitsi_module.h"
#include "meetings/jitsi/jitsi_service.h"
#include "state/api_error.h"
#include "state/function_call.h"

namespace brv::jitsi {
namespace {

// Each of the three names resolves to an address of this machine in a different form: loopback
// second in a list, IPv6 loopback, and the unspecified address 0.0.0.0.
TEST(JitsiRemoteLink, AServerThatResolvesToThisMachineIsRefused) {
  brv::test::resetProduction();
  setHostResolverForTests([](const QString& name) {
    if (name == "rebind.brv.test")
      return QList<QHostAddress>{QHostAddress("10.0.0.7"), QHostAddress::LocalHost};
    if (name == "six.brv.test") return QList<QHostAddress>{QHostAddress::LocalHostIPv6};
    if (name == "zero.brv.test") return QList<QHostAddress>{QHostAddress("0.0.0.0")};
    return QList<QHostAddress>{};
  });
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start({{"jitsi", &init, &shutdown}}, context);
  brv::test::addInput("j", "Meeting", "Jitsi");
  for (const char* host : {"rebind.brv.test", "six.brv.test", "zero.brv.test"}) {
    SCOPED_TRACE(host);
    const std::string link = std::string("https://") + host + "/probe";
    // Stays in place when execute does not throw, so a link that was let through fails the
    // comparison below with a readable text.
    std::string error = "(no error)";
    try {
      // The Tcp origin is what makes this a remote caller's join.
      engine.functions().execute(makeCall("JitsiJoinMeeting", "j", link), CallOrigin::Tcp);
    } catch (const ApiError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, "Unable to open " + link + kRemoteAddressRule);
    EXPECT_EQ(setupOf("j").link, "");
  }
  modules.stop();
  // An empty function takes the place of the lambda, so these made-up answers do not reach later
  // tests in the same process.
  setHostResolverForTests({});
}

}  // namespace
}  // namespace brv::jitsi
