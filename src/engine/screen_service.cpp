/*
 * Hands out the process's single ScreenService, made with empty slots on first use.
 */
#include "engine/screen_service.h"

namespace brv {

ScreenService& screenService() {
  static ScreenService service;
  return service;
}

}  // namespace brv
