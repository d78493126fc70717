/*
 * The list is a function's static, created on first use, so providers can register during static
 * initialisation too.
 */
#include "app/registries/camera_device_registry.h"

namespace brv {

std::vector<CameraDeviceRegistry::Provider>& CameraDeviceRegistry::list() {
  static std::vector<Provider> providers;
  return providers;
}

bool CameraDeviceRegistry::add(Provider provider) {
  list().push_back(std::move(provider));
  return true;
}

}  // namespace brv
