// The production going back into the MTS Link meeting while the service is
// connected: the output chosen as the setup's video source (the meeting
// kit's frame hook, at most 30 pictures a second, at most 1280 x 720) and a
// mix-minus of its audio bus without the MTS Link inputs (the kit's pump).
#pragma once

namespace brv {
class AudioEngine;
class Engine;
}  // namespace brv

namespace brv::mtslink {

// Fills the service's return paths; once, with the service.
void installReturnFeed(Engine& engine, AudioEngine* audio);
void removeReturnFeed();

}  // namespace brv::mtslink
