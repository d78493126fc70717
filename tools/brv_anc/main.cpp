// brv-anc: writes what our caption coders send, as files outside tools read.
//   brv-anc scc <out.scc> <line>...        CEA-608 field-1 pairs as Scenarist SCC
//   brv-anc cdp <out.cdp> <out.cc> <fps> <line>...
//                                          one caption distribution packet per
//                                          frame, and the frames' cc triples
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sdi/codec/caption_encoder.h"
#include "sdi/codec/cdp.h"
#include "sdi/codec/timecode.h"

using namespace brv::sdi;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: brv-anc scc <out.scc> <line>...\n"
               "       brv-anc cdp <out.cdp> <out.cc> <fps> <line>...\n");
  return 2;
}

// One SCC line per frame that carries a pair; frames with only null pairs
// are left out, as SCC files do.
int writeScc(const std::string& path, const std::vector<std::string>& lines) {
  CaptionEncoder enc;
  for (const std::string& l : lines) enc.addLine(l);
  std::ofstream out(path);
  if (!out) return 1;
  out << "Scenarist_SCC V1.0\n\n";
  // 29.97 drop-frame labels starting one second in, one pair per frame.
  const int64_t start = 30;
  int64_t frame = 0;
  std::string words;
  int64_t first = -1;
  while (!enc.pairs.empty()) {
    const uint16_t p = enc.pairs.front();
    enc.pairs.pop_front();
    char w[8];
    std::snprintf(w, sizeof w, "%02x%02x", p & 0xFF, p >> 8);
    if (first < 0) first = frame;
    if (!words.empty()) words += ' ';
    words += w;
    ++frame;
  }
  if (first >= 0)
    out << fromFrames(start + first, 30, true).str() << '\t' << words << "\n\n";
  // A final erase some seconds later ends the last caption's display.
  out << fromFrames(start + frame + 90, 30, true).str() << "\t942c 942c\n\n";
  return out ? 0 : 1;
}

int writeCdp(const std::string& cdpPath, const std::string& ccPath, double fps,
             const std::vector<std::string>& lines) {
  const int code = cdpRateCode(fps);
  if (code == 0) {
    std::fprintf(stderr, "no caption frame rate for %g fps\n", fps);
    return 2;
  }
  CaptionEncoder enc;
  for (const std::string& l : lines) enc.addLine(l);
  std::ofstream cdp(cdpPath, std::ios::binary), cc(ccPath, std::ios::binary);
  if (!cdp || !cc) return 1;
  uint16_t seq = 0;
  for (uint64_t frame = 0; enc.queued() || frame < 10; ++frame) {
    const std::vector<CcTriple> triples = enc.next(code, frame);
    for (const CcTriple& t : triples) cc.write(reinterpret_cast<const char*>(t.data()), 3);
    const std::vector<uint8_t> packet = buildCdp(triples, code, seq++, nullptr);
    cdp.write(reinterpret_cast<const char*>(packet.data()), static_cast<std::streamsize>(packet.size()));
  }
  return cdp && cc ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  if (mode == "scc" && argc >= 4)
    return writeScc(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  if (mode == "cdp" && argc >= 6)
    return writeCdp(argv[2], argv[3], std::atof(argv[4]), std::vector<std::string>(argv + 5, argv + argc));
  return usage();
}
