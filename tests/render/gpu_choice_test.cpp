// BRV_RHI picks the back end; the engine creates it through the factory.
#include "gpu_fixture.h"

using namespace brv;

TEST(GpuChoice, EnvironmentPicksTheBackEnd) {
  struct Case {
    const char* value;
    bool rhi;
    const char* api;
  };
  // Without an rhi value the plain OpenGL device is made and rhi() is null; "Metal" ends up there
  // too, while "metal-rhi" gives an rhi that runs on OpenGL. The upper-case "RHI-VULKAN" must be
  // recognised as well.
  const Case cases[] = {
      {nullptr, false, "(OpenGL)"},   {"opengl", false, "(OpenGL)"}, {"Metal", false, "(OpenGL)"},
      {"rhi-gl", true, "(OpenGL)"},   {"metal-rhi", true, "(OpenGL)"},
      {"RHI-VULKAN", true, "(Vulkan)"},
  };
  for (const Case& c : cases) {
    if (c.value)
      qputenv("BRV_RHI", c.value);
    else
      qunsetenv("BRV_RHI");
    std::string error;
    std::unique_ptr<Gpu> device = Gpu::create(&error);
    ASSERT_TRUE(device) << (c.value ? c.value : "unset") << ": " << error;
    EXPECT_EQ(device->rhi() != nullptr, c.rhi) << (c.value ? c.value : "unset");
    EXPECT_TRUE(device->description().endsWith(c.api))
        << (c.value ? c.value : "unset") << ": " << device->description().toStdString();
    device->release();
    device->release();  // twice is harmless
    EXPECT_FALSE(device->makeCurrent());
  }
  // The variable belongs to the whole process, so the last case's Vulkan choice would otherwise
  // carry over into later tests.
  qunsetenv("BRV_RHI");
}

TEST(GpuChoice, TheEngineCreatesTheDeviceThroughTheFactory) {
  installGpuFactory();
  std::string error;
  std::unique_ptr<GpuDevice> device = GpuDevice::create(&error);
  ASSERT_TRUE(device) << error;
  setGpuDevice(device.get());
  ASSERT_NE(gpu(), nullptr);
  EXPECT_FALSE(gpu()->isMetal());
  device->release();
  setGpuDevice(nullptr);
  EXPECT_EQ(gpu(), nullptr);
  // The factory is static state that outlives the device, so an empty one is put back for later
  // tests.
  GpuDevice::setFactory({});
}
