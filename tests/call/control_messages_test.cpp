/*
 * Checks what a call accepts from the other side before acting on it: control messages, chat text
 * and SDP offers. The two gates refuse differently. parseControl does not throw on bad text but
 * returns a message with an empty type, while checkOffer returns nothing and throws an exception
 * whose text is the reason.
 */
#include <gtest/gtest.h>

#include "call/control_messages.h"
#include "call/offer_check.h"

namespace brv::call {
namespace {

TEST(CallControl, ReceivedMessagesTable) {
  struct Case {
    std::string text;
    const char* type;
  } cases[] = {
      {"not json", ""},
      {"[1,2]", ""},
      {R"({"type":5})", ""},
      {R"({"text":"hi"})", ""},
      {R"({"type":"bye"})", "bye"},
      {R"({"type":"chat","text":"hi"})", "chat"},
      {"{\"type\":\"chat\",\"text\":\"" + std::string(70000, 'x') + "\"}", ""},
  };
  // The last case is valid JSON and fails on its length alone.
  for (const Case& c : cases) EXPECT_EQ(parseControl(c.text).type, c.type) << c.text.substr(0, 40);
}

TEST(CallControl, RemoteSettingsAreClamped) {
  const ControlMessage m = parseControl(
      R"({"type":"settings","video":{"width":99999,"height":5,"fps":120,"maxKbps":30}})");
  ASSERT_TRUE(m.video);
  // 99999 and 120 come down to 3840 and 60; 5 and 30 go up to 90 and 50.
  EXPECT_EQ(*m.video, (RemoteVideo{3840, 90, 60, 50}));
  const ControlMessage odd =
      parseControl(R"({"type":"settings","video":{"width":1279,"height":0,"fps":"x"}})");
  // An odd width drops to the even number below. A zero height stays 0 instead of rising to 90,
  // and a missing or non-numeric field also reads as 0.
  EXPECT_EQ(*odd.video, (RemoteVideo{1278, 0, 0, 0}));
  EXPECT_FALSE(parseControl(R"({"type":"settings","video":7})").video);
}

TEST(CallControl, ChatIsCutOnACharacterBoundary) {
  // 999 bytes, then a two-byte character across the 1000-byte limit.
  std::string text(999, 'a');
  text += "\xC3\xA9";
  text += std::string(9000, 'b');
  const ControlMessage m = parseControl(R"({"type":"chat","text":")" + text + "\"}");
  EXPECT_EQ(m.text, std::string(999, 'a'));
  // Each character takes three bytes, so byte 4 falls inside the second one and the cut goes back
  // to byte 3.
  EXPECT_EQ(cutUtf8("\xE2\x82\xAC\xE2\x82\xAC", 4), "\xE2\x82\xAC");
  EXPECT_EQ(cutUtf8("abc", 3), "abc");
  EXPECT_EQ(chatMessage("Ann", "a \"b\" ü"), R"({"from":"Ann","text":"a \"b\" ü","type":"chat"})");
  EXPECT_EQ(byeMessage(), R"({"type":"bye"})");
}

TEST(CallOffer, WhatAnOfferMustHold) {
  const std::string audio = "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=rtpmap:111 opus/48000/2\r\n";
  const std::string h264 = "m=video 9 UDP/TLS/RTP/SAVPF 102\r\na=rtpmap:102 H264/90000\r\n";
  const std::string vp8 = "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=rtpmap:96 VP8/90000\r\n";
  std::string many = "v=0\r\n";
  // About 12 KB in total, so the count of sections refuses this offer, not its size.
  for (int i = 0; i < 200; ++i) many += audio;
  struct Case {
    std::string sdp;
    const char* error;  // empty: accepted
  } cases[] = {
      {"v=0\r\n" + audio + h264, ""},
      {"v=0\r\n" + audio + vp8, "This browser cannot send H.264 video (required by Brivane Call)"},
      {"v=0\r\n" + audio + "m=video 0 UDP/TLS/RTP/SAVPF 96\r\na=rtpmap:96 VP8/90000\r\n", ""},
      {"v=0\r\n" + h264 + vp8, ""},  // only the first video section is taken
      {"v=0\r\nm=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n",
       "The offer contains no audio or video"},
      {many, "The offer has too many media sections"},
      {"v=0\r\n" + audio + "a=x:" + std::string(1 << 20, 'y') + "\r\n", "The offer is too large"},
  };
  for (const Case& c : cases) {
    std::string error;
    try {
      checkOffer(c.sdp);
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error) << c.sdp.substr(0, 80);
  }
  // Only the password value is masked; the ufrag stays readable.
  EXPECT_EQ(redactSdp("a=ice-ufrag:u\r\na=ice-pwd:secret\r\n"), "a=ice-ufrag:u\r\na=ice-pwd:****\r\n");
}

}  // namespace
}  // namespace brv::call
