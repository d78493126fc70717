// The service's return feeds: the program picture and a bus sent back
// into the meeting while it is connected.
#include "meet/telemost/return_feed.h"
#include "meet/telemost/service.h"

namespace brv::telemost {

void Service::startFeeds() {}
void Service::stopFeeds() {}
void Service::refreshAudioTap() {}

}  // namespace brv::telemost
