/*
 * Checks the WebSocket helpers on exact bytes, without a socket. Frames built for the client side
 * are taken apart again, server frames go into a reader whose callbacks record what it reports,
 * and raw HTTP answers go through the upgrade check. Read buffers are passed by reference and lose
 * the bytes that were used, so what stays in them is part of the result.
 */
#include <gtest/gtest.h>

#include <QString>

#include "meetings/media/ws_frames.h"

namespace brv::media {
namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// A frame reader that records what it was told.
struct Reader {
  QList<QByteArray> texts, pings, closes;
  int failCode = 0;
  QString failReason;
  // The callbacks capture this, so a Reader has to stay where it was built: a copy's callbacks
  // would still fill the first one's lists.
  WsFrameReader reader{WsFrameReader::Handlers{
      [this](const QByteArray& m) { texts << m; }, [this](const QByteArray& p) { pings << p; },
      [this](const QByteArray& p) { closes << p; },
      [this](int code, const QString& reason) {
        failCode = code;
        failReason = reason;
      },
      [] { return true; }}};
};

TEST(MediaWsFrames, LengthFormsOfClientFrames) {
  struct Row {
    int size;
    int headerSize;
    int code;
  };
  // The sizes sit at the edges of each length form. A header is 2 bytes plus a 4-byte mask key, 6
  // in all; code 126 adds a 16-bit length (8) and code 127 a 64-bit one (14).
  const Row rows[] = {{0, 6, 0}, {125, 6, 125}, {126, 8, 126}, {65535, 8, 126}, {65536, 14, 127}};
  for (const Row& r : rows) {
    const QByteArray payload(r.size, 'x');
    const QByteArray f = wsFrame(1, payload, 0x01020304);
    ASSERT_EQ(f.size(), r.headerSize + r.size) << r.size;
    EXPECT_EQ(static_cast<unsigned char>(f[0]), 0x81);
    EXPECT_EQ(static_cast<unsigned char>(f[1]), 0x80 | r.code);
    if (r.code == 127) {
      EXPECT_EQ(f.mid(2, 8), hex("0000000000010000"));
    }
    // Unmasking gives the payload back.
    QByteArray body = f.mid(r.headerSize);
    const QByteArray key = f.mid(r.headerSize - 4, 4);
    for (int i = 0; i < body.size(); ++i) body[i] = static_cast<char>(body[i] ^ key[i % 4]);
    EXPECT_EQ(body, payload);
  }
  EXPECT_EQ(wsAccept("dGhlIHNhbXBsZSBub25jZQ=="), QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
}

TEST(MediaWsFrames, FragmentsWithAPingBetweenAreJoined) {
  Reader r;
  // A text in three fragments: 01 opens it unfinished, 00 goes on, 80 ends it. The ping (89) in
  // between is complete by itself and must not end up in the joined text.
  QByteArray buf = hex("0103") + "abc" + hex("8902") + "hi" + hex("0002") + "de" + hex("8001") + "f";
  // Bytes arrive in two halves; nothing is lost at the seam.
  QByteArray first = buf.left(5), second = buf.mid(5);
  r.reader.read(first);
  EXPECT_TRUE(r.texts.isEmpty());
  first.append(second);
  r.reader.read(first);
  EXPECT_TRUE(first.isEmpty());
  EXPECT_EQ(r.pings, QList<QByteArray>{"hi"});
  EXPECT_EQ(r.texts, QList<QByteArray>{"abcdef"});

  QByteArray binary = hex("8202") + "zz" + hex("8a00");
  r.reader.read(binary);
  EXPECT_EQ(r.texts.size(), 1);

  QByteArray close = hex("880503e8") + "bye";
  r.reader.read(close);
  EXPECT_EQ(r.closes, QList<QByteArray>{hex("03e8") + "bye"});
}

TEST(MediaWsFrames, ServerFramesThatBreakTheLimitsOrTheProtocol) {
  {
    Reader r;
    QByteArray huge = hex("817f8000000000000000");  // 2^63 bytes announced
    r.reader.read(huge);
    EXPECT_EQ(r.failCode, 1009);
    EXPECT_EQ(r.failReason, "WebSocket message too large");
  }
  {
    Reader r;
    // Only the header is in the buffer, so the announced length alone has to bring the failure.
    QByteArray over = hex("817f0000000004000001");  // 64 MiB + 1
    r.reader.read(over);
    EXPECT_EQ(r.failCode, 1009);
  }
  {
    Reader r;
    // The payload would unmask to "ab" (0x60 ^ 0x01, 0x60 ^ 0x02), but a server must not mask its
    // frames: a protocol error, 1002.
    QByteArray masked = hex("818201020304") + QByteArray("\x60\x60", 2);
    r.reader.read(masked);
    EXPECT_EQ(r.failCode, 1002);
    EXPECT_TRUE(r.texts.isEmpty());
  }
  {
    // Many fragments may not add up past the bound either.
    Reader r;
    // Two chunks make exactly 64 MiB, so the single byte of the last fragment takes the sum over,
    // though no frame is too large by itself.
    const QByteArray chunk(0x2000000, 'a');  // 32 MiB
    QByteArray buf = hex("017f0000000002000000") + chunk + hex("007f0000000002000000") + chunk +
                     hex("8001") + "b";
    r.reader.read(buf);
    EXPECT_EQ(r.failCode, 1009);
    EXPECT_TRUE(r.texts.isEmpty());
  }
}

TEST(MediaWsFrames, UpgradeAnswers) {
  const QByteArray key = "dGhlIHNhbXBsZSBub25jZQ==";
  struct Row {
    QByteArray answer;
    WsHandshake result;
    QString reason;
  };
  const QByteArray ok = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n";
  const Row rows[] = {
      {ok + "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n", WsHandshake::Accepted, ""},
      {ok + "SEC-websocket-ACCEPT: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n", WsHandshake::Accepted, ""},
      {ok + "Sec-WebSocket-Accept:  s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n", WsHandshake::Failed,
       "bad WebSocket handshake"},
      {ok + "Sec-WebSocket-Accept: AAAA\r\n\r\n", WsHandshake::Failed, "bad WebSocket handshake"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", WsHandshake::Failed, "WebSocket refused: HTTP/1.1 200 OK"},
      {ok, WsHandshake::Incomplete, ""},
      {QByteArray(70000, 'x'), WsHandshake::Failed, "bad WebSocket handshake"},
  };
  for (const Row& r : rows) {
    // A server's first frame can arrive in the same read as its answer. An accepted handshake has
    // to leave exactly these three bytes for the frame reader.
    QByteArray buf = r.answer + "\x81\x01z";
    QString reason;
    EXPECT_EQ(readWsHandshake(buf, key, &reason), r.result) << r.answer.left(60).toStdString();
    EXPECT_EQ(reason, r.reason);
    if (r.result == WsHandshake::Accepted) {
      EXPECT_EQ(buf, QByteArray("\x81\x01z"));
    }
  }
}

}  // namespace
}  // namespace brv::media
