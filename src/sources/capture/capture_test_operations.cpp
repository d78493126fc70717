// The harness operations of the capture sources: the camera list and the
// camera choice, for test scripts.
#include <QVariant>
#include "state/json_reader.h"

#include "sources/capture/camera_choice.h"
#include "sources/capture/camera_source.h"
#include "sources/capture/capture_test_operations.h"
#include "state/json_map.h"
#include "state/test_hooks.h"

namespace brv::capture {

namespace {

// The cameras as [{"formats":[...],"id":...,"name":...}, ...].
QVariant camerasJson(const QVariantList&) {
  json list = json::array();
  for (const CaptureDeviceInfo& d : listCameras())
    list.push_back({{"formats", d.formats}, {"id", d.id}, {"name", d.name}});
  return QString::fromStdString(list.dump());
}

// pickCamera on a list of [id, name] pairs (an array, or the values of an
// object) with the saved id and label and the taken ids; -1 for input it
// cannot read.
QVariant pickCameraOf(const QVariantList& args) {
  const json devices = brv::readJson(args.value(0).toString().toStdString());
  const json taken = brv::readJson(args.value(3).toString().toStdString());
  if (!(devices.is_array() || devices.is_object()) || !taken.is_array()) return -1;
  std::vector<CaptureDeviceInfo> list;
  for (const json& d : devices) {
    if (!d.is_array() || d.size() < 2 || !d[0].is_string() || !d[1].is_string()) return -1;
    list.push_back({d[0].get<std::string>(), d[1].get<std::string>(), {}});
  }
  std::set<std::string> claimed;
  for (const json& id : taken) {
    if (!id.is_string()) return -1;
    claimed.insert(id.get<std::string>());
  }
  return pickCamera(list, args.value(1).toString().toStdString(),
                    args.value(2).toString().toStdString(), claimed);
}

}  // namespace

void registerTestOperations() {
  TestOperations::add("cameras", &camerasJson);
  TestOperations::add("pickCamera", &pickCameraOf);
}

}  // namespace brv::capture
