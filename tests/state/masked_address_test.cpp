#include "state/masked_address.h"

#include <gtest/gtest.h>

namespace brv {
namespace {

// Every form of secret an address carries is masked, and the rest of the
// address stays as it was written.
TEST(MaskedAddress, SecretForms) {
  const std::pair<const char*, const char*> cases[] = {
      {"srt://h:9000?streamid=#!::r=live/SECRET,m=request", "srt://h:9000?streamid=***"},
      {"srt://h:9000?mode=caller&streamid=#!::r=live/SECRET,m=publish&latency=200000",
       "srt://h:9000?mode=caller&streamid=***&latency=200000"},
      {"srt://h:9000?streamid=plain&passphrase=pp", "srt://h:9000?streamid=***&passphrase=***"},
      {"https://cdn/x.m3u8?access_token=AT&v=1", "https://cdn/x.m3u8?access_token=***&v=1"},
      {"https://cdn/x.m3u8?v=1&auth=AU", "https://cdn/x.m3u8?v=1&auth=***"},
      {"https://cdn/x.m3u8?Sig=SG&e=99", "https://cdn/x.m3u8?Sig=***&e=99"},
      {"https://cdn/x?api_key=AK#frag", "https://cdn/x?api_key=***#frag"},
      {"rtmp://host/live?streamkey=SK", "rtmp://host/live?streamkey=***"},
      {"https://cdn/x?Token=t1&key=k", "https://cdn/x?Token=***&key=***"},
      {"rtsp://admin:pw@10.0.0.5/live", "rtsp://***@10.0.0.5/live"},
      {"rtmp://u:pw@host/live/KEY", "rtmp://***@host/live/***"},
      // A password may hold "@": the user information ends at the last.
      {"rtsp://admin:pa@ss-SECRET-5@10.0.0.5/live", "rtsp://***@10.0.0.5/live"},
      {"rtsp://cam/a@b", "rtsp://cam/a@b"},
      // A stream id in any case runs to the next item, "#" included.
      {"srt://h:9000?STREAMID=#!::r=live/SECRET,m=request&latency=1",
       "srt://h:9000?STREAMID=***&latency=1"},
      // Every name that holds a secret's word, in any case.
      {"https://b.s3/o?X-Amz-Credential=C&X-Amz-Signature=S&X-Amz-Security-Token=T&X-Amz-Date=1",
       "https://b.s3/"
       "o?X-Amz-Credential=***&X-Amz-Signature=***&X-Amz-Security-Token=***&X-Amz-Date=1"},
      {"https://cdn/x?signature=S&apikey=A&secret=SE&client_secret=CS&sessionid=SI&pwd=1",
       "https://cdn/x?signature=***&apikey=***&secret=***&client_secret=***&sessionid=***&pwd=***"},
      {"https://cdn/x?apiKey=A&authToken=B&passwd=C",
       "https://cdn/x?apiKey=***&authToken=***&passwd=***"},
      {"https://meet/room?jwt=J&lang=en", "https://meet/room?jwt=***&lang=en"},
      {"https://cdn/x?a%70ikey=A", "https://cdn/x?a%70ikey=***"},
      // Items of the fragment, as a sign-in hands a token over.
      {"https://app/cb#access_token=AT&expires_in=3600",
       "https://app/cb#access_token=***&expires_in=3600"},
      {"https://app/cb?v=1#state=s&id_token=IT", "https://app/cb?v=1#state=s&id_token=***"},
      // Names that only look like a secret's are no secret.
      {"https://cdn/x?signal=1&authority=2&author=3&pbkeylen=16&keyint=5",
       "https://cdn/x?signal=1&authority=2&author=3&pbkeylen=16&keyint=5"},
      {"/media/clip.mp4", "/media/clip.mp4"},
  };
  for (const auto& [address, shown] : cases) EXPECT_EQ(maskedAddress(address), shown) << address;
}

TEST(MaskedAddress, AddressesInsideATextAreMasked) {
  EXPECT_EQ(maskedAddresses("Stream|rtmp://h/live/KEY"), "Stream|rtmp://h/live/***");
  EXPECT_EQ(maskedAddresses("0,srt://h:1?streamid=#!::r=live/S,m=request"),
            "0,srt://h:1?streamid=***");
  EXPECT_EQ(maskedAddresses("open https://a/x?sig=1 and rtsp://u:p@b/c"),
            "open https://a/x?sig=*** and rtsp://***@b/c");
  EXPECT_EQ(maskedAddresses("no address here"), "no address here");
}

TEST(MaskedAddress, SecretQueryItemsInAnyCase) {
  EXPECT_TRUE(isSecretQueryItem("ACCESS_TOKEN"));
  EXPECT_TRUE(isSecretQueryItem("streamid"));
  EXPECT_TRUE(isSecretQueryItem("StreamId"));
  EXPECT_TRUE(isSecretQueryItem("X-Amz-Signature"));
  EXPECT_FALSE(isSecretQueryItem("latency"));
}

// The stream key of an address of every RTMP protocol FFmpeg speaks is
// masked like a password.
TEST(MaskedAddress, EveryRtmpVariantHidesItsStreamKey) {
  for (const char* scheme : {"rtmp", "rtmps", "rtmpt", "rtmpe", "rtmpte", "rtmpts", "RTMPTE"}) {
    const std::string s(scheme);
    EXPECT_EQ(maskedAddress(s + "://host:1935/live/KEY"), s + "://host:1935/live/***") << s;
    EXPECT_EQ(maskedAddress(s + "://u:pw@host/app/inst/KEY?x=1"),
              s + "://***@host/app/inst/***?x=1")
        << s;
  }
}

}  // namespace
}  // namespace brv
