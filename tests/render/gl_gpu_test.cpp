// What only the OpenGL back end does: pixel-pack read-backs with fences, at
// most three frames in flight, row lengths taken from the stride, and the
// pixels a pass starts from given to OpenGL when the texture is read.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QThread>
#include <QWindow>
#include <thread>

#include "app/thread_handoff.h"
#include "gpu_fixture.h"
#include "screen_pixels.h"

using namespace brv;
using namespace brv::test;

namespace {

class GlGpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = GlGpu::make(&error);
    ASSERT_TRUE(device) << error;
    setGpu(device.get());
  }
  void TearDown() override {
    if (device) device->release();
    setGpu(nullptr);
  }
  std::unique_ptr<GlGpu> device;
};

TEST_F(GlGpuTest, NonWaitingSubmitsDeliverReadsAtMostThreeFramesLate) {
  RenderTarget rt;
  rt.create(4, 4, TexFormat::RGBA8);
  std::vector<int> delivered;  // the red byte of each frame, in arrival order
  for (int k = 1; k <= 6; ++k) {
    rt.bind(true, {k / 10.0f, 0, 0, 1});
    device->readBack(rt.tex, [&](const QByteArray& b) {
      delivered.push_back(static_cast<unsigned char>(b[0]));
    });
    EXPECT_EQ(device->submit(false), static_cast<quint64>(k));
    EXPECT_GE(static_cast<int>(delivered.size()), k - 3) << "after submit " << k;
    EXPECT_EQ(device->completedFrame.load(), delivered.size()) << "after submit " << k;
  }
  device->submit(true);  // nothing recorded: waits for every frame in flight
  ASSERT_EQ(delivered.size(), 6u);
  for (int k = 1; k <= 6; ++k) EXPECT_NEAR(delivered[k - 1], k * 25.5, 1) << "frame " << k;
  EXPECT_EQ(device->completedFrame.load(), 6u);
  EXPECT_FALSE(device->readsInFlight());
}

TEST_F(GlGpuTest, PollDeliversFinishedFramesWithoutWaiting) {
  RenderTarget rt;
  rt.create(2, 2, TexFormat::RGBA8);
  rt.bind(true, {0, 1, 0, 1});
  std::vector<std::string> order;
  device->readBack(rt.tex, [&](const QByteArray&) { order.push_back("read"); });
  device->afterFrame([&] { order.push_back("after"); });
  device->submit(false);
  QElapsedTimer timer;
  timer.start();
  while (device->readsInFlight() && timer.elapsed() < 2000) device->poll();
  EXPECT_EQ(order, (std::vector<std::string>{"read", "after"}));
  EXPECT_EQ(device->completedFrame.load(), 1u);
}

TEST_F(GlGpuTest, AReadBackSeesTheLastPassIntoItsTextureWhereverItWasAskedFor) {
  // Red, then green into another target, then blue again into the first;
  // the reads are asked for in between and in another order.
  RenderTarget first, second, untouched;
  first.create(2, 2, TexFormat::RGBA8);
  second.create(2, 2, TexFormat::RGBA8);
  untouched.create(2, 2, TexFormat::RGBA8);
  untouched.bind(true, {1, 1, 0, 1});
  device->submit(true);
  std::vector<std::string> got;
  const auto read = [&](const RenderTarget& t, const char* name) {
    device->readBack(t.tex, [&got, name](const QByteArray& b) {
      got.push_back(std::string(name) + " " + std::to_string(static_cast<unsigned char>(b[0])) +
                    "," + std::to_string(static_cast<unsigned char>(b[1])) + "," +
                    std::to_string(static_cast<unsigned char>(b[2])));
    });
  };
  first.bind(true, {1, 0, 0, 1});
  read(first, "first");
  second.bind(true, {0, 1, 0, 1});
  read(untouched, "untouched");
  read(second, "second");
  first.bind(true, {0, 0, 1, 1});
  device->submit(true);
  EXPECT_EQ(got, (std::vector<std::string>{"untouched 255,255,0", "second 0,255,0",
                                           "first 0,0,255"}));
}

TEST_F(GlGpuTest, StrideOf100BytesIsARowLengthOf25Pixels) {
  GpuTex* t = device->createTexture(20, 2, TexFormat::RGBA8, false);
  QByteArray rows(200, 0);
  QByteArray want(160, 0);
  for (int i = 0; i < 80; ++i) {
    rows[i] = want[i] = static_cast<char>(i);
    rows[100 + i] = want[80 + i] = static_cast<char>(200 - i);
  }
  device->upload(t, rows.constData(), 100, {});
  EXPECT_EQ(readNow(*device, t), want);
  device->destroyTexture(t);
}

TEST_F(GlGpuTest, PixelsAPassStartsFromAreThereWhenReadAndAtOnceForANamedTexture) {
  constexpr int kW = 8, kH = 4;
  // Rows padded past the picture, as a stride may be.
  constexpr int kStride = kW * 4 + 16;
  const auto pixels = std::make_shared<QByteArray>(kStride * kH, char(0));
  QByteArray want;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW * 4; ++x) want.append((*pixels)[y * kStride + x] = char(y * 40 + x));
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named to another context" : "the device's own");
    RenderTarget t;
    t.create(kW, kH, TexFormat::RGBA8);
    ASSERT_TRUE(t.tex);
    const quint64 name = named ? device->nativeTexture(t.tex) : 0;
    ASSERT_TRUE(device->beginPassFrom(t, pixels, kStride));
    device->submit(true);
    if (named) {
      // What another context reads of it, with nothing read by the device.
      ASSERT_TRUE(device->makeCurrent());
      auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(
          QOpenGLContext::currentContext());
      ASSERT_TRUE(gl);
      QByteArray held(kW * kH * 4, char(0));
      gl->glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
      gl->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, held.data());
      EXPECT_EQ(bytesOf(held), bytesOf(want));
    }
    EXPECT_EQ(bytesOf(readNow(*device, t.tex)), bytesOf(want));
    t.dispose();
  }
}

TEST_F(GlGpuTest, TheContextGoesToTheRenderThreadAndBack) {
  RenderTarget rt;
  rt.create(2, 2, TexFormat::RGBA8);
  QThread* gui = QThread::currentThread();
  QByteArray drawnThere;
  bool currentThere = false;
  std::unique_ptr<QThread> render(QThread::create([&] {
    currentThere = device->makeCurrent();
    rt.bind(true, {0, 0, 1, 1});
    drawnThere = readNow(*device, rt.tex);
    device->moveToThread(gui);
    // Its end is ordered before the wait's return by Qt's own code, which
    // the thread sanitizer cannot see.
    handOff(&drawnThere);
  }));
  device->moveToThread(render.get());
  EXPECT_TRUE(device->makeCurrent()) << "another thread's context: nothing to do";
  render->start();
  render->wait();
  takeOver(&drawnThere);
  EXPECT_TRUE(currentThere);
  EXPECT_EQ(bytesOf(drawnThere), (std::vector<int>{0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255,
                                                   255, 0, 0, 255, 255}));
  ASSERT_TRUE(device->makeCurrent());
  rt.bind(true, {1, 0, 0, 1});
  EXPECT_EQ(static_cast<unsigned char>(readNow(*device, rt.tex)[0]), 255);
  rt.dispose();
}

TEST_F(GlGpuTest, ScreensButNoCaptureSurfacesOrDeviceUploads) {
  constexpr unsigned k420v = ('4' << 24) | ('2' << 16) | ('0' << 8) | 'v';
  EXPECT_FALSE(device->newSurface(k420v, 64, 64));
  EXPECT_FALSE(device->surfacesSupported());
  EXPECT_FALSE(device->deviceUploadSupported());
  EXPECT_TRUE(device->screensSupported());
  EXPECT_FALSE(device->createScreen(nullptr));
  EXPECT_FALSE(device->retain(nullptr));
  EXPECT_FALSE(device->present(nullptr, nullptr, 16, 9, false, 0));
  EXPECT_TRUE(device->description().endsWith(" (OpenGL)"));
  EXPECT_GE(device->maxTextureSize(), 4096);
}

}  // namespace

// A screen shows its picture as it stands where it fills the window pixel
// for pixel (copied, with nothing around it to clear), and centred between
// bars of the view's black where the window is wider or taller, an odd row
// of bar below the picture; either way every pixel of the picture arrives
// unchanged, bottom row of memory at the bottom. On a software renderer a
// CPU picture filling the window is put on it without OpenGL, and where
// that is refused drawn through OpenGL all the same.
TEST_F(GlGpuTest, AScreenShowsItsPicturePixelForPixelWithOrWithoutBars) {
  // A width the present's sixteen-pixel steps leave a few pixels of.
  constexpr int kW = 70, kH = 36;
  std::vector<std::uint8_t> pixels(std::size_t(kW) * kH * 4);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      std::uint8_t* p = &pixels[(std::size_t(y) * kW + x) * 4];
      p[0] = std::uint8_t(x * 4), p[1] = std::uint8_t(y * 7), p[2] = std::uint8_t(128 + x),
      p[3] = 255;
    }
  RenderTarget picture;
  picture.create(kW, kH, TexFormat::RGBA8);
  ASSERT_TRUE(picture.tex);
  // Uploaded, or the pixels a pass started from, which the screen takes
  // before the device was given them.
  struct Window {
    int width, height, barLevel;
  };
  struct Way {
    bool fromCpu, putsAllowed;
  };
  for (const auto [fromCpu, putsAllowed] : {Way{false, true}, Way{true, true}, Way{true, false}})
    for (const auto [windowWidth, windowHeight, barLevel] :
         {Window{kW, kH, 0}, Window{kW + 32, kH, 0}, Window{kW, kH + 5, 16}}) {
      SCOPED_TRACE(std::to_string(windowWidth) + "x" + std::to_string(windowHeight) +
                   (fromCpu ? ", started from the CPU's pixels" : "") +
                   (putsAllowed ? "" : ", puts on the window refused"));
      device->setWindowPuts(putsAllowed);
      if (fromCpu) {
        ASSERT_TRUE(device->beginPassFrom(
            picture,
            std::make_shared<QByteArray>(reinterpret_cast<const char*>(pixels.data()),
                                         qsizetype(pixels.size())),
            kW * 4));
        device->submit(true);
      } else {
        device->upload(picture.tex, pixels.data(), kW * 4, nullptr);
      }
      QWindow window;
      window.setSurfaceType(QSurface::OpenGLSurface);
      window.setGeometry(0, 0, windowWidth, windowHeight);
      window.create();
      // The window's own picture: other tests' windows on the shared
      // display may stand over it.
      test::WindowPixels own(std::uint32_t(window.winId()));
      ASSERT_TRUE(own.error().isEmpty()) << own.error().toStdString();
      window.show();
      QElapsedTimer exposing;
      exposing.start();
      while (!window.isExposed() && exposing.elapsed() < 10000) {
        QGuiApplication::processEvents();
        QThread::msleep(5);
      }
      ASSERT_TRUE(window.isExposed());
      void* screen = device->createScreen(&window);
      ASSERT_TRUE(screen);
      const std::shared_ptr<void> retained = device->retain(picture.tex);
      ASSERT_TRUE(retained);
      const std::uint64_t putsBefore = device->windowPuts();
      // Presented from a thread of its own, as the screens' present threads do.
      bool presented = false;
      std::thread([&] {
        presented = device->present(screen, retained, kW, kH, false, barLevel);
        device->releaseScreen(screen);
      }).join();
      device->makeCurrent();
      device->destroyScreen(screen);
      ASSERT_TRUE(presented);
      const bool put =
          device->software() && fromCpu && putsAllowed && windowWidth == kW && windowHeight == kH;
      EXPECT_EQ(device->windowPuts() - putsBefore, put ? 1u : 0u);
      const int left = (windowWidth - kW) / 2;
      const int below = windowHeight - kH - (windowHeight - kH) / 2;  // rows of bar under it
      // The window's pixels, once the display has them.
      int wrong = -1;
      QElapsedTimer waited;
      waited.start();
      while (wrong != 0 && waited.elapsed() < 10000) {
        QGuiApplication::processEvents();
        QThread::msleep(20);
        const QImage shown = own.read();
        if (shown.width() != windowWidth || shown.height() != windowHeight) continue;
        wrong = 0;
        for (int row = 0; row < windowHeight; ++row)
          for (int x = 0; x < windowWidth; ++x) {
            const QRgb got = shown.pixel(x, windowHeight - 1 - row);
            const int px = x - left, y = row - below;
            QRgb want = qRgb(barLevel, barLevel, barLevel);
            if (px >= 0 && px < kW && y >= 0 && y < kH) {
              const std::uint8_t* p = &pixels[(std::size_t(y) * kW + px) * 4];
              want = qRgb(p[0], p[1], p[2]);
            }
            if (got != want) ++wrong;
          }
      }
      EXPECT_EQ(wrong, 0);
    }
  picture.dispose();
}
