/*
 * Resolves a camera spec to a device, starts the camera decoder on it and feeds its frames into
 * the slot from a thread of its own. Open fixes the device and size and starts the reader only
 * once the decoder has started. Read loops: it waits out pauses, reads a frame, stamps it with the
 * time since the first frame and publishes it. Stop sets the flag and aborts the decoder under
 * `stopping`, then stops the slot and joins. That lock keeps the reader's final failure report and
 * Stop's abort apart, so a requested stop is never reported as the camera failing.
 */
#include "tools/plughost/sources/CameraSource.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "tools/plughost/sources/DefaultSize.h"

namespace plughost {

namespace {

// Compared as a prefix only, so /dev/video0 and /dev/video12 both match, here and in NamesCamera.
constexpr const char* kCameraPrefix = "/dev/video";

#ifndef _WIN32
// The video devices present, sorted; empty when there are none.
std::vector<std::string> CameraDevices() {
  std::vector<std::string> devices;
  std::error_code code;
  // A /dev that cannot be opened sets `code` and yields no entries instead of throwing, which then
  // reads as no cameras.
  for (const auto& entry : std::filesystem::directory_iterator("/dev", code)) {
    const std::string path = entry.path().string();
    if (path.rfind(kCameraPrefix, 0) == 0) devices.push_back(path);
  }
  // Sorted as strings, so /dev/video10 comes before /dev/video2, and "camera" picks the first in
  // this order.
  std::sort(devices.begin(), devices.end());
  return devices;
}

std::string DeviceList(const std::vector<std::string>& devices) {
  if (devices.empty()) return "there are no video devices (/dev/video*) on this machine";
  std::string list = "video devices present: ";
  // Two devices give "video devices present: /dev/video0, /dev/video1".
  for (std::size_t i = 0; i < devices.size(); ++i) list += (i ? ", " : "") + devices[i];
  return list;
}
#endif

// The device `spec` names, or false with the reason.
bool FindDevice(const std::string& spec, std::string* device, std::string* error) {
#ifdef _WIN32
  // Nothing is listed or checked here: any other spec, such as video=NAME, goes to ffmpeg as
  // given.
  if (spec == "camera") {
    *error =
        "name the camera as video=NAME (ffmpeg -list_devices true -f dshow -i dummy "
        "lists them)";
    return false;
  }
  *device = spec;
#else
  const std::vector<std::string> devices = CameraDevices();
  *device = spec;
  if (spec == "camera") {
    if (devices.empty()) {
      *error = "no camera: " + DeviceList(devices);
      return false;
    }
    *device = devices.front();
  }
  // An explicit path that is not listed, such as /dev/video7 when only /dev/video0 exists, fails
  // here with the list, before ffmpeg starts.
  if (std::find(devices.begin(), devices.end(), *device) == devices.end()) {
    *error = "no camera at '" + *device + "': " + DeviceList(devices);
    return false;
  }
#endif
  return true;
}

}  // namespace

bool NamesCamera(const std::string& spec) {
  return spec == "camera" || spec.rfind(kCameraPrefix, 0) == 0 || spec.rfind("video=", 0) == 0;
}

bool CameraSource::Open(const SourceRequest& request, std::string* error) {
  if (!FindDevice(request.spec, &device, error)) return false;
  // Each side falls back on its own, so a request with only a width still gets a height of 720.
  width = request.width ? request.width : kDefaultWidth;
  height = request.height ? request.height : kDefaultHeight;
  name = "camera " + device;
  CameraRequest asked;
  asked.device = device;
  asked.width = width;
  asked.height = height;
  // Keyed on the width alone: a size the user gave is asked of the device, the default size is
  // not.
  asked.askDeviceForSize = request.width != 0;
  asked.inputFormat = request.cameraFormat;
  if (!camera.Start(asked, error)) return false;
  // A failed Start returns before this line, so Stop finds no thread to join.
  thread = std::thread([this] { Read(); });
  return true;
}

void CameraSource::Stop() {
  {
    std::lock_guard<std::mutex> lock(stopping);
    stopRequested = true;
    camera.Abort();
  }
  slot.Stop();
  if (thread.joinable()) thread.join();
}

void CameraSource::Read() {
  using Clock = std::chrono::steady_clock;
  // Cast before multiplying so that a large width and height do not wrap in 32 bits; 1280x720
  // gives 3,686,400 bytes.
  const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 4;
  SourceFrame frame;
  Clock::time_point first;
  bool started = false;
  while (true) {
    const Clock::time_point beforeWait = Clock::now();
    bool waited = false;
    if (!slot.WaitWhilePaused(&waited)) return;
    // Moves the origin forward by the pause: a frame at 3 s followed by a 5 s pause is followed by
    // a frame near 3 s, not 8 s.
    if (waited) first += Clock::now() - beforeWait;  // paused time is not on the clock
    // Publish hands back the slot's previous buffer, which starts out empty, so it is resized
    // before each read.
    frame.rgba.resize(frameBytes);
    if (!camera.ReadFrame(frame.rgba.data())) break;
    const Clock::time_point now = Clock::now();
    if (!started) first = now;
    started = true;
    frame.seconds = std::chrono::duration<double>(now - first).count();
    frame.topRowFirst = false;
    slot.Publish(&frame);
  }
  // Under the lock, so that Stop does not kill the ffmpeg being waited for.
  std::lock_guard<std::mutex> lock(stopping);
  // Finish's text becomes what the GL thread reads from Failure; it is skipped when Stop already
  // asked for the end.
  if (!stopRequested) slot.Fail("the camera '" + device + "' stopped: " + camera.Finish());
}

}  // namespace plughost
