// What Syphon texture sharing needs of the platform: the directory of
// running servers, the liveness of a server's port, the announce request,
// clients that receive a server's pictures and servers that publish ours.
// The platform in use is chosen once per process: this system's own
// answer is that Syphon is not available; an in-process loopback platform
// (BRV_SYPHON_LOOPBACK=1, and tests) connects this process's Syphon outputs
// to its Syphon inputs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brv::syphon {

// One server description.
struct Server {
  std::string uuid;  // also the name of the server's port
  std::string app;   // the publishing application
  std::string name;  // the server's own name; may be empty
  bool operator==(const Server&) const = default;
};

constexpr std::uint32_t kPixelFormatBgra = 0x42475241;  // 'BGRA'

// A picture as a server holds it: four bytes a pixel, rows `bytesPerRow`
// apart, the bottom row first (the way servers publish).
struct Surface {
  int width = 0, height = 0, bytesPerRow = 0;
  std::uint32_t pixelFormat = kPixelFormatBgra;
  std::vector<std::uint8_t> pixels;
};

class Client {
 public:
  virtual ~Client() = default;
  // False once the server went away.
  virtual bool valid() const = 0;
  // The server's newest picture, or null.
  virtual std::shared_ptr<const Surface> newFrameImage() = 0;
  // No frame handler runs after this returns; one running is waited for.
  virtual void stop() = 0;
};

class PublishedServer {
 public:
  virtual ~PublishedServer() = default;
  // Rows of `bytesPerRow` bytes, the top row first.
  virtual void publish(const std::uint8_t* bgra, int width, int height, int bytesPerRow) = 0;
  virtual bool hasClients() const = 0;
  virtual void stop() = 0;
};

class Platform {
 public:
  using FrameHandler = std::function<void(Client&)>;
  virtual ~Platform() = default;
  // The directory's descriptions in its own order (some may lack a UUID).
  virtual std::vector<Server> directory() = 0;
  virtual bool portAlive(const std::string& uuid) = 0;
  // Asks every server to announce itself again.
  virtual void postAnnounceRequest() = 0;
  // A client of the described server; `onFrame` runs on the platform's
  // thread for every new picture. Null when none can be made.
  virtual std::unique_ptr<Client> connect(const Server& description, FrameHandler onFrame) = 0;
  // Whether servers can be published; the reason when not.
  virtual bool available(std::string* error) = 0;
  // A server named `name` published by this application; null on failure.
  virtual std::unique_ptr<PublishedServer> createServer(const std::string& name) = 0;
};

// The platform of this process (made on first use).
Platform& platform();
// Replaces the platform (tests); returns the previous one.
std::unique_ptr<Platform> setPlatform(std::unique_ptr<Platform> next);
// Whether an announcement may be asked of the platform now: true at most
// once every 8 s, counted afresh for a replaced platform.
bool takeAnnounceTurn();

extern const char* const kUnavailableText;

}  // namespace brv::syphon
