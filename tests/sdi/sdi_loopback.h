// A fake DeckLink pair in threads: a playout thread builds frames with
// the output path and sends their packets as ST 291 words; a capture
// thread reads the words back and hands them to the capture log, as a
// card looped from its output to its input would.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdi/codec/anc_words.h"
#include "sdi/codec/scte104.h"
#include "sdi/data/capture_log.h"
#include "sdi/data/output_path.h"
#include "sdi/data/records.h"

namespace brv::test {

struct WireFrame {
  std::vector<std::vector<uint16_t>> lines;  // one packet's words each
  std::vector<uint32_t> lineNumbers;
  sdidata::CapturedTimecode timecode;
  bool hasTimecode = false;
  bool last = false;
};

// Runs `frames` frames through output 0 into the capture log under
// `inputKey`; `gui` runs on the calling thread meanwhile, as the GUI
// thread reads and fills the layer.
// `tick` runs on the playout thread before every frame (a paced clock).
inline void runLoopback(const std::string& inputKey, double fps, int frames,
                        const std::function<void()>& gui = {},
                        const std::function<void()>& tick = {}) {
  std::mutex m;
  std::condition_variable cv;
  std::deque<WireFrame> wire;
  std::thread capture([&] {
    for (;;) {
      WireFrame f;
      {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return !wire.empty(); });
        f = std::move(wire.front());
        wire.pop_front();
      }
      if (f.last) return;
      sdidata::Capture c;
      c.packetsRead = true;
      for (size_t i = 0; i < f.lines.size(); ++i) {
        sdi::AncWordsRead r = sdi::readAncWords(f.lines[i], f.lineNumbers[i], 0);
        c.packetsRefused += r.refused();
        for (sdi::Anc& a : r.packets) c.packets.push_back(std::move(a));
      }
      if (f.hasTimecode) c.timecodes.push_back(f.timecode);
      sdidata::captured(inputKey, std::move(c), fps);
    }
  });
  std::thread playout([&] {
    sdidata::OutView view;
    view.fps = fps;
    view.kind = 3;  // passes nothing: no echo of our own packets
    for (int n = 0; n <= frames; ++n) {
      WireFrame f;
      if (n == frames) {
        f.last = true;
      } else {
        if (tick) tick();
        const sdidata::OutFrame out = sdidata::outputFrame(0, view, static_cast<uint64_t>(n), n);
        for (const sdi::Anc& p : out.packets) {
          f.lines.push_back(sdi::ancWords(p));
          f.lineNumbers.push_back(p.line);
        }
        f.hasTimecode = out.hasTimecode;
        f.timecode.kind = "RP188 VITC1";
        f.timecode.timecode = out.timecode;
        sdidata::outputFrameDone(0, static_cast<uint64_t>(n), false);
      }
      std::lock_guard lock(m);
      wire.push_back(std::move(f));
      cv.notify_one();
    }
  });
  if (gui) gui();
  playout.join();
  capture.join();
}

}  // namespace brv::test
