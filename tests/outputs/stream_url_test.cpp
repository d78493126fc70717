#include <gtest/gtest.h>

#include <tuple>

#include <QTemporaryDir>

#include "outputs/enc/secrets.h"
#include "outputs/stream/server_url_check.h"
#include "outputs/stream/stream_url.h"
#include "state/api_error.h"

using namespace brv;
using namespace brv::out;

namespace {

StreamDestination dest(std::string url, std::string key = "", std::string user = "", std::string pass = "") {
  StreamDestination d;
  d.destination = "Custom RTMP Server";
  d.url = std::move(url);
  d.key = std::move(key);
  d.username = std::move(user);
  d.password = std::move(pass);
  return d;
}

ProtocolSupport support(bool ffmpegSrt, bool libsrt, std::string folder = "/nonexistent") {
  ProtocolSupport s;
  s.ffmpegOutput = [ffmpegSrt](const std::string& p) { return p != "srt" || ffmpegSrt; };
  s.srtLibrary = [libsrt] { return libsrt; };
  s.recordingFolder = std::move(folder);
  return s;
}

ResolvedQuality rates(int video, int audio) {
  ResolvedQuality r;
  r.videoKbps = video;
  r.audioKbps = audio;
  return r;
}

}  // namespace

TEST(StreamUrl, FullUrlAndTarget) {
  struct Case {
    StreamDestination d;
    std::string url, target;
  } cases[] = {
      {dest("rtmp://host/app/", "k"), "rtmp://host/app/k", "rtmp://host/app/****"},
      {dest("rtmp://host/app///", "k"), "rtmp://host/app/k", "rtmp://host/app/****"},
      {dest(""), "", ""},
      {dest("", "key-only"), "", ""},
      {dest("rtmps://h/app", "", "a b@c", "p:w"), "rtmps://a%20b%40c:p%3Aw@h/app", "rtmps://h/app"},
      {dest("rtmp://h/app", "", "u", ""), "rtmp://u:@h/app", "rtmp://h/app"},
      {dest("srt://h:9000", "", "u", "p"), "srt://h:9000", "srt://h:9000"},
      {dest("udp://239.0.0.1:5000", "", "u", "p"), "udp://239.0.0.1:5000", "udp://239.0.0.1:5000?pkt_size=1316"},
      {dest("RTMP://h/app", "", "u", "p"), "RTMP://h/app", "rtmp://h/app"},
      {dest("srt://h:9000?passphrase=verysecret&streamid=abc123&mode=caller"),
       "srt://h:9000?passphrase=verysecret&streamid=abc123&mode=caller",
       "srt://h:9000?passphrase=****&streamid=****&mode=caller"},
  };
  for (const auto& c : cases) {
    const std::string url = streamTargetUrl(c.d);
    EXPECT_EQ(url, c.url);
    if (url.empty()) continue;
    const auto setup = streamSinkSpec(url, c.d, 0, {}, rates(2500, 128), support(true, false));
    EXPECT_EQ(setup.target, c.target) << url;
    EXPECT_EQ(setup.label, "Stream 1");
  }
}

// A remote caller's stream goes to the address its check approved: the
// host is replaced, the rest of the address kept as it was.
TEST(StreamUrl, AnApprovedAddressReplacesTheHost) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"rtmp://ingest.example/live/KEY", "10.0.0.7", "rtmp://10.0.0.7/live/KEY"},
      {"rtmp://u:p%40w@ingest.example:1936/live", "10.0.0.7", "rtmp://u:p%40w@10.0.0.7:1936/live"},
      {"srt://cam.example:9000?streamid=#!::r=live/KEY,m=publish", "10.0.0.7",
       "srt://10.0.0.7:9000?streamid=#!::r=live/KEY,m=publish"},
      {"udp://[fe80::1]:5000", "[fd00::2]", "udp://[fd00::2]:5000"},
      {"udp://h:5000?x=a@b", "10.0.0.7", "udp://10.0.0.7:5000?x=a@b"},
      {"/media/out.ts", "10.0.0.7", "/media/out.ts"},
  };
  for (const auto& [url, host, pinned] : cases) EXPECT_EQ(withHost(url, host), pinned) << url;
  EXPECT_EQ(defaultPort("rtmp"), 1935);
  EXPECT_EQ(defaultPort("srt"), -1);
}

TEST(StreamUrl, SinkSettingsByScheme) {
  StreamingQualitySettings q;
  q.delay = 3;
  q.networkBuffer = 1;
  struct Case {
    std::string url, format, sendBuffer, whitelist;
    bool network;
  } cases[] = {
      {"rtmp://h/app", "flv", "262144", "rtmp,tcp", true},
      {"RTMP://h/app", "flv", "262144", "rtmp,tcp", true},
      {"rtmps://h/app", "flv", "262144", "rtmps,tls,tcp", true},
      {"rtmpt://h/app", "flv", "", "rtmpt,http,tcp", true},
      {"udp://239.0.0.1:5000", "mpegts", "", "udp", true},
      {"srt://h:1", "mpegts", "", "srt", true},
  };
  for (const auto& c : cases) {
    const auto s = streamSinkSpec(c.url, dest(c.url), 2, q, rates(500, 128), support(true, false));
    EXPECT_EQ(s.format, c.format) << c.url;
    EXPECT_EQ(s.network, c.network);
    EXPECT_EQ(s.reconnect, c.network);
    EXPECT_EQ(s.ioOptions.count("send_buffer_size") ? s.ioOptions.at("send_buffer_size") : "", c.sendBuffer) << c.url;
    EXPECT_EQ(s.ioOptions.at("protocol_whitelist"), c.whitelist) << c.url;
    EXPECT_EQ(s.delaySeconds, 3);
    EXPECT_EQ(s.maxLatencySeconds, 2);
    EXPECT_EQ(s.tag, 2);
    EXPECT_EQ(s.label, "Stream 3");
    if (c.format == "flv") {
      EXPECT_EQ(s.muxerOptions.at("flvflags"), "no_duration_filesize");
      EXPECT_EQ(s.ioOptions.at("rtmp_flashver"), "FMLE/3.0");
    }
  }
  const auto big = streamSinkSpec("rtmp://h/a", dest("rtmp://h/a"), 0, q, rates(6000, 128), support(true, false));
  EXPECT_EQ(big.ioOptions.at("send_buffer_size"), std::to_string((6000 + 128) * 250));
  EXPECT_EQ(big.ioOptions.at("rw_timeout"), "15000000");

  EXPECT_EQ(streamSinkSpec("udp://h:1?ttl=2", dest(""), 0, q, {}, support(true, false)).url, "udp://h:1?ttl=2&pkt_size=1316");
  EXPECT_EQ(streamSinkSpec("udp://h:1?pkt_size=188", dest(""), 0, q, {}, support(true, false)).url,
            "udp://h:1?pkt_size=188");
}

TEST(StreamUrl, SrtOverTheLibraryReadsTheQuery) {
  const std::string url =
      "srt://recv.example:9001?mode=Listener&latency=120000&passphrase=pass%20phrase"
      "&pbkeylen=x&streamid=s";
  const auto s = streamSinkSpec(url, dest(url), 0, {}, {}, support(false, true));
  EXPECT_TRUE(s.useSrt);
  EXPECT_EQ(s.srt.host, "recv.example");
  EXPECT_EQ(s.srt.port, 9001);
  EXPECT_EQ(s.srt.mode, "listener");
  EXPECT_EQ(s.srt.latencyMs, 120);
  EXPECT_EQ(s.srt.passphrase, "pass phrase");
  EXPECT_EQ(s.srt.keyLength, 0);
  EXPECT_EQ(s.srt.streamId, "s");
  EXPECT_EQ(s.target.find("pass%20phrase"), std::string::npos);
  struct L {
    std::string q;
    int ms;
  } latencies[] = {{"latency=5000", 20}, {"latency=abc", 20}, {"latency=99999999999", 20}, {"", 200}};
  for (const auto& l : latencies) EXPECT_EQ(srtParamsFromUrl("srt://h?" + l.q).latencyMs, l.ms) << l.q;
  EXPECT_EQ(srtParamsFromUrl("srt://h").port, 10000);

  try {
    streamSinkSpec("srt://h:1", dest(""), 0, {}, {}, support(false, false));
    FAIL();
  } catch (const ApiError& e) {
    EXPECT_STREQ(e.what(),
                 "SRT is not supported by the installed FFmpeg. Install an FFmpeg build with libsrt (or libsrt) to "
                 "stream over SRT.");
  }
  ProtocolSupport none = support(true, false);
  none.ffmpegOutput = [](const std::string&) { return false; };
  try {
    streamSinkSpec("rtmps://h/a", dest(""), 0, {}, {}, none);
    FAIL();
  } catch (const ApiError& e) {
    EXPECT_STREQ(e.what(), "RTMPS is not supported by the installed FFmpeg.");
  }
}

TEST(StreamUrl, LocalResourcesAndFilesOutsideTheRecordingFolderAreRefused) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  for (const std::string url : {"pipe:1", "fd:3", "unix:///tmp/x.sock", "concat:a|b", "subfile:,,start,0,end,0,,:/x",
                                "PIPE:1"})
    EXPECT_THROW(streamSinkSpec(url, dest(url), 0, {}, {}, support(true, false, folder)), ApiError) << url;
  EXPECT_THROW(streamSinkSpec("/tmp/out.mkv", dest(""), 0, {}, {}, support(true, false, folder)), ApiError);
  EXPECT_THROW(streamSinkSpec(folder + "/../out.mkv", dest(""), 0, {}, {}, support(true, false, folder)), ApiError);

  struct F {
    std::string name, format;
  } files[] = {{"out.MKV", "matroska"}, {"out", "mpegts"}, {"a.mp4", "mp4"}, {"a.mov", "mov"}, {"a.flv", "flv"}};
  for (const auto& f : files) {
    const std::string path = folder + "/" + f.name;
    const auto s = streamSinkSpec(path, dest(path), 0, {}, {}, support(true, false, folder));
    EXPECT_EQ(s.format, f.format) << f.name;
    EXPECT_FALSE(s.network);
    EXPECT_FALSE(s.reconnect);
    EXPECT_EQ(s.ioOptions.at("protocol_whitelist"), "file");
    if (f.format == "mp4") {
      EXPECT_EQ(s.muxerOptions.at("movflags"), "+frag_keyframe+empty_moov+default_base_moof");
    }
  }
  // An existing file is never overwritten.
  QFile existing(dir.filePath("taken.ts"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();
  EXPECT_THROW(streamSinkSpec(folder + "/taken.ts", dest(""), 0, {}, {}, support(true, false, folder)), ApiError);
}

// A server address is refused as it is set when no stream can be sent to
// it, with the reason; the addresses streams are sent to pass, listeners
// and files by their full path included.
TEST(StreamUrl, ServerAddressesThatNoStreamCanBeSentToAreRefused) {
  QTemporaryDir recordings;
  ASSERT_TRUE(recordings.isValid());
  const std::string folder = recordings.path().toStdString();
  ProtocolSupport machine = support(false, false, folder);
  machine.ffmpegOutput = [](const std::string& p) {
    return p == "rtmp" || p == "rtmps" || p == "udp" || p == "tcp" || p == "file" || p == "pipe";
  };
  const std::string notOne = "The server URL is not an address to stream to";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"rtmp://a.example/live", ""},
      {"RTMPS://a.example:443/app", ""},
      {"udp://239.0.0.1:5000", ""},
      {"tcp://:9000?listen=1", ""},
      {folder + "/out.ts", ""},
      {"file:" + folder + "/out.ts", ""},
      {"not a url at all", notOne},
      {"live/key", notOne},
      {"rtmp:/a.example/live", notOne},
      {"a b://host", notOne},
      {"rtmp://", "The server URL names no server after rtmp://"},
      {"pipe://1", "PIPE is not allowed as a stream destination."},
      {"gopher://host/x", "GOPHER is not supported by the installed FFmpeg."},
      {"srt://10.0.0.9:9000", "SRT is not supported by the installed FFmpeg."},
      {"rtmp://a/b\r\nX: 1", "The server URL cannot contain line breaks."},
      // Shorter than "file:" or only that: the reason, never a throw.
      {"file", notOne},
      {"FILE", notOne},
      {"fil", notOne},
      {"file:", notOne},
      {"file:relative/out.ts", notOne},
      // What a stream's start would refuse: no address, no server, no file.
      {":", notOne},
      {":x", notOne},
      {"::", notOne},
      {"//", "The server URL names no file"},
      {"/", "The server URL names no file"},
      {"file://", "The server URL names no file"},
      {"file:/", "The server URL names no file"},
      {"file:///", "The server URL names no file"},
      {"rtmp:///", "The server URL names no server after rtmp://"},
      {"rtmp:////", "The server URL names no server after rtmp://"},
      {"file://" + folder + "/out.ts", ""},
      {"rtmp://a.example/", ""},
      // What a stream's start would refuse later: a file outside the
      // recording folder (named, with what to type), a port past 65535,
      // a host with a blank.
      {"/tmp/out.flv",
       "The server URL names a file where streams are not written: files are written "
       "only inside the recording folder " +
           folder + ": give the full path"},
      {"file:/srv/out.ts", "The server URL names a file where streams are not written"},
      {folder + "/no such folder/out.ts",
       "The server URL names a file where streams are not written"},
      {"rtmp://127.0.0.1:99999/live",
       "The server URL's port 99999 is not a port: give a number from 1 to 65535"},
      {"rtmp://127.0.0.1:1x/live", "The server URL's port 1x is not a port"},
      {"udp://[::1]:700000", "The server URL's port 700000 is not a port"},
      {"rtmp://my server/live", "The server URL's host \"my server\" has a blank"},
      {"rtmp://user:p w@host/live", ""},
      {"rtmp://127.0.0.1:65535/live", ""},
      {"udp://[::1]:5000", ""},
  };
  for (const auto& [url, said] : cases)
    EXPECT_EQ(serverUrlRefusal(url, machine).rfind(said, 0), 0u)
        << url << ": " << serverUrlRefusal(url, machine);
  for (const auto& [url, said] : cases) {
    if (said.empty()) {
      EXPECT_EQ(serverUrlRefusal(url, machine), "") << url;
    }
  }
  // With no recording folder, or one that is gone, no file is taken.
  EXPECT_EQ(serverUrlRefusal(folder + "/out.ts", support(false, false, "")),
            "The server URL names a file where streams are not written: files are written only "
            "inside the recording folder, and none is set: set it in Settings ▸ Recording");
  EXPECT_NE(serverUrlRefusal("/tmp/out.ts", support(false, false, folder + "/gone"))
                .find("/gone does not exist"),
            std::string::npos);
  // An SRT pass phrase SRT would refuse, never quoted.
  const std::string shortPhrase =
      serverUrlRefusal("srt://10.0.0.9:9000?passphrase=abc", support(false, true));
  EXPECT_EQ(shortPhrase.rfind(
                "The server URL's SRT pass phrase has 3 characters: SRT takes one of 10 to 79", 0),
            0u)
      << shortPhrase;
  EXPECT_EQ(shortPhrase.find("abc"), std::string::npos);
  EXPECT_EQ(serverUrlRefusal("srt://10.0.0.9:9000?passphrase=ten-chars!", support(false, true)),
            "");
  // An address stored before it was refused where set is refused at the
  // start with the reason, not retried.
  try {
    streamSinkSpec("rtmp://127.0.0.1:99999/live/key", dest("rtmp://127.0.0.1:99999/live"), 0, {},
                   rates(500, 128), machine);
    ADD_FAILURE() << "a port past 65535 was sent to";
  } catch (const ApiError& e) {
    EXPECT_STREQ(
        e.what(),
        "Stream 1: The server URL's port 99999 is not a port: give a number from 1 to 65535");
  }
  // SRT through the run-time library when FFmpeg has none.
  EXPECT_EQ(serverUrlRefusal("srt://:9000?mode=listener", support(false, true)), "");
}

TEST(Secrets, MaskedEverywhere) {
  brv::enc::addSecret("sekret-7");
  EXPECT_EQ(brv::enc::maskSecrets("open rtmp://h/live/sekret-7 failed"), "open rtmp://h/live/**** failed");
  EXPECT_EQ(brv::enc::maskSecrets("srt://h:1?mode=caller&passphrase=zz%20y&pbkeylen=16"),
            "srt://h:1?mode=caller&passphrase=****&pbkeylen=16");
  EXPECT_EQ(brv::enc::maskSecrets("rtmp://user:pw@h/app"), "rtmp://h/app");
  EXPECT_EQ(brv::enc::maskSecrets("open rtsp://u:pa@ss-S5@h/x failed"), "open rtsp://h/x failed");
  EXPECT_EQ(brv::enc::maskSecrets("srt://h:1?STREAMID=#!::r=live/S,m=publish&latency=1"),
            "srt://h:1?STREAMID=****&latency=1");
  EXPECT_EQ(brv::enc::maskSecrets("https://h/x?X-Amz-Signature=S&v=1#access_token=T"),
            "https://h/x?X-Amz-Signature=****&v=1#access_token=****");
  EXPECT_EQ(brv::enc::maskUrl("http://h/x?token=abc&a=1"), "http://h/x?token=****&a=1");
  // A key with characters a URL escapes reaches FFmpeg's messages escaped.
  brv::enc::addSecret("live key/9+x");
  EXPECT_EQ(brv::enc::maskSecrets("open rtmp://h/app/live%20key%2F9%2Bx failed"), "open rtmp://h/app/**** failed");
  EXPECT_EQ(brv::enc::maskSecrets("key live key/9+x"), "key ****");
}
