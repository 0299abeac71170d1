/*
 * Turns a source spec into frames for the live loop: the test picture and picture files are
 * decoded once into the slot, while a video file (through a VideoDecoder) or a camera (through an
 * ffmpeg child process) is decoded on the thread that Start launches. Those threads hand frames
 * over through Publish, which swaps buffers with the slot under the mutex, and the GL loop takes
 * them with TakeNewest. The condition variable wake carries pause, stop and frame-shown changes
 * between the two sides. The threads capture this, so Stop has to set stopping, abort the decoder
 * or kill the camera, and join before the object goes.
 */
#include "tools/plughost/live/LiveSource.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "tools/plughost/Picture.h"

namespace plughost {

namespace {

using Clock = std::chrono::steady_clock;

// These are used for the test picture and for cameras when the request leaves width or height at
// 0.
constexpr std::uint32_t kDefaultWidth = 1280;
constexpr std::uint32_t kDefaultHeight = 720;
constexpr const char* kCameraPrefix = "/dev/video";

bool IsCamera(const std::string& spec) {
  // rfind at position 0 is a prefix test, so "/dev/video2" and "video=Name" count as cameras, and
  // so does plain "camera", which StartCamera resolves to a device.
  return spec == "camera" || spec.rfind(kCameraPrefix, 0) == 0 || spec.rfind("video=", 0) == 0;
}

#ifndef _WIN32
// The video devices present, sorted; empty when there are none.
std::vector<std::string> CameraDevices() {
  std::vector<std::string> devices;
  std::error_code code;
  // With the error_code overload, a /dev that cannot be opened gives an empty list instead of
  // throwing.
  for (const auto& entry : std::filesystem::directory_iterator("/dev", code)) {
    const std::string path = entry.path().string();
    if (path.rfind(kCameraPrefix, 0) == 0) devices.push_back(path);
  }
  // Sorting makes "camera" pick the lowest name; the order is by string, so /dev/video10 comes
  // before /dev/video2.
  std::sort(devices.begin(), devices.end());
  return devices;
}

std::string DeviceList(const std::vector<std::string>& devices) {
  if (devices.empty()) return "there are no video devices (/dev/video*) on this machine";
  std::string list = "video devices present: ";
  // For two devices this gives "video devices present: /dev/video0, /dev/video1".
  for (std::size_t i = 0; i < devices.size(); ++i) list += (i ? ", " : "") + devices[i];
  return list;
}
#endif

// The last line ffmpeg wrote on its error output.
std::string LastLine(const std::string& text) {
  std::istringstream lines(text);
  std::string last;
  for (std::string line; std::getline(lines, line);) {
    // Blank lines are skipped, so a trailing newline does not leave the result empty.
    if (!line.empty()) last = line;
  }
  return last.empty() ? "no message" : last;
}

}  // namespace

bool LiveSource::Start(const SourceRequest& request, std::string* error) {
  // The raw spec is the name until one of the branches below replaces it.
  name = request.spec;
  if (request.spec == "test") {
    // A zero width or height in the request means the default, so the test picture is 1280x720
    // unless --size is given.
    width = request.width ? request.width : kDefaultWidth;
    height = request.height ? request.height : kDefaultHeight;
    name = "test picture";
    Picture picture = MakeTestPicture(width, height);
    // kind stays kStill here, so TakeNewest copies this picture rather than giving its buffer
    // away.
    slot = std::move(picture.rgba);
    slotTopRowFirst = true;
    slotFresh = true;
    return true;
  }
  // Cameras are checked before the file test, because a device such as /dev/video0 is not a
  // regular file and would be refused there.
  if (IsCamera(request.spec)) return StartCamera(request, error);

  path = request.spec;
  std::error_code code;
  // Directories and missing paths are both refused here; exists only chooses which of the two
  // reasons is reported.
  if (!std::filesystem::is_regular_file(path, code)) {
    *error = "cannot read source '" + path +
             "': " + (std::filesystem::exists(path, code) ? "it is not a file" : "no such file");
    return false;
  }
  name = std::filesystem::path(path).filename().string();
  Picture picture;
  std::string pictureError;
  // The file is first tried as a picture, and only when that fails is it probed as video; when
  // both fail, both reasons go into the error.
  if (ReadPicture(path, PictureLimits{}, &picture, &pictureError)) {
    width = picture.width;
    height = picture.height;
    slot = std::move(picture.rgba);
    slotTopRowFirst = true;
    slotFresh = true;
    return true;
  }
  std::string videoError;
  if (!ProbeVideo(path, &info, &videoError)) {
    *error = "source '" + path + "' is neither a picture (" + pictureError + ") nor a video (" +
             videoError + ")";
    return false;
  }
  kind = Kind::kVideo;
  width = info.width;
  height = info.height;
  frameRate = info.frameRate;
  // Audio is switched off in the info the decoder starts with, and DecodeVideo reuses the same
  // info each time it restarts the clip.
  info.hasAudio = false;
  decoder = std::make_unique<VideoDecoder>();
  if (!decoder->Start(path, info, error)) return false;
  // The thread captures this, so Stop, which the destructor calls, must join it before any member
  // is destroyed.
  thread = std::thread([this] { DecodeVideo(); });
  return true;
}

bool LiveSource::StartCamera(const SourceRequest& request, std::string* error) {
  kind = Kind::kCamera;
  width = request.width ? request.width : kDefaultWidth;
  height = request.height ? request.height : kDefaultHeight;
#ifdef _WIN32
  // On Windows no device list is gathered, so plain "camera" is refused, and a spec such as
  // "video=NAME" goes to ffmpeg's -i unchanged.
  std::string device = request.spec == "camera" ? "" : request.spec;
  if (device.empty()) {
    *error =
        "name the camera as video=NAME (ffmpeg -list_devices true -f dshow -i dummy "
        "lists them)";
    return false;
  }
  cameraArguments = {"-f", "dshow"};
#else
  // The named device must be one of those found in /dev, so a mistyped path fails here with the
  // real devices listed, instead of failing later inside ffmpeg.
  const std::vector<std::string> devices = CameraDevices();
  std::string device = request.spec;
  if (device == "camera") {
    if (devices.empty()) {
      *error = "no camera: " + DeviceList(devices);
      return false;
    }
    device = devices.front();
  }
  if (std::find(devices.begin(), devices.end(), device) == devices.end()) {
    *error = "no camera at '" + device + "': " + DeviceList(devices);
    return false;
  }
  cameraArguments = {"-f", "v4l2"};
#endif
  name = "camera " + device;
  if (!request.cameraFormat.empty()) {
    // The format is added before -i, where ffmpeg applies options to the input.
    cameraArguments.insert(cameraArguments.end(), {"-input_format", request.cameraFormat});
  }
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // The device is asked for a size only when the user gave one. The scale filter below brings
  // whatever the device delivers to width x height either way, for example 1920x1080 down to the
  // default 1280x720.
  if (request.width) cameraArguments.insert(cameraArguments.end(), {"-video_size", size});
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-nostdin", "-v", "error"};
  args.insert(args.end(), cameraArguments.begin(), cameraArguments.end());
  // With rawvideo in rgba written to stdout, every frame is exactly width*height*4 bytes, which
  // DecodeCamera reads whole. vflip turns the rows so that they run bottom row first, as Publish
  // marks them.
  args.insert(args.end(),
              {"-i", device, "-vf",
               "scale=" + std::to_string(width) + ":" + std::to_string(height) + ",vflip", "-f",
               "rawvideo", "-pix_fmt", "rgba", "pipe:1"});
  camera = std::make_unique<ChildProcess>();
  std::string reason;
  if (!camera->Start(args, ChildProcess::Pipe::kFromChildOutput, &reason)) {
    *error = "cannot run ffmpeg for the camera: " + reason;
    return false;
  }
  // path keeps the device so that DecodeCamera can name it in its failure message.
  path = device;
  thread = std::thread([this] { DecodeCamera(); });
  return true;
}

void LiveSource::Stop() {
  {
    // Abort and Kill happen under the same lock as setting stopping. A decode thread that is
    // replacing its decoder therefore either has finished the swap or will see stopping before it
    // touches the decoder.
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
    if (decoder) decoder->Abort();
    if (camera) camera->Kill();
  }
  // This wakes a thread blocked in WaitWhilePaused or WaitUntilShown so that it sees stopping and
  // returns; without it the join could wait forever.
  wake.notify_all();
  if (thread.joinable()) thread.join();
  // Finish runs after the join, when no thread uses the decoder any more; its reason is dropped
  // because stopping is not a failure.
  if (decoder) {
    std::string ignored;
    decoder->Finish(&ignored);
    decoder.reset();
  }
  camera.reset();
}

bool LiveSource::TakeNewest(std::vector<std::uint8_t>* rgba, bool* topRowFirst) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!slotFresh) {
    // Each empty request is counted. WaitUntilShown needs at least one after a frame was taken to
    // know that the window has drawn that frame and wants the next one.
    ++requestsSinceTaken;
    wake.notify_all();  // a decoder waiting for its first frame to be shown
    return false;
  }
  if (kind == Kind::kStill) {
    *rgba = slot;  // a still picture stays in the slot for the next module after a reload
  } else {
    // For moving sources the swap hands the slot's buffer to the caller and takes the caller's old
    // buffer into the slot, so no frame is copied.
    rgba->swap(slot);
  }
  *topRowFirst = slotTopRowFirst;
  slotFresh = false;
  requestsSinceTaken = 0;
  return true;
}

void LiveSource::SetPaused(bool pause) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    paused = pause;
  }
  wake.notify_all();
}

std::string LiveSource::Failure() const {
  std::lock_guard<std::mutex> lock(mutex);
  return failure;
}

void LiveSource::SetFailure(const std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex);
  failure = reason;
}

void LiveSource::Publish(std::vector<std::uint8_t>* spare) {
  std::lock_guard<std::mutex> lock(mutex);
  // Overwriting a slot that is still fresh means the loop never took that frame, so it counts as
  // dropped.
  if (slotFresh) ++dropped;
  // The decoder's buffer becomes the slot and the slot's old buffer comes back as the spare.
  // Because TakeNewest may have swapped in a buffer of another size, the decode loops resize the
  // spare before each read.
  slot.swap(*spare);
  slotFresh = true;
  // Frames from the decode threads are marked as running bottom row first.
  slotTopRowFirst = false;
}

bool LiveSource::WaitUntilShown() {
  std::unique_lock<std::mutex> lock(mutex);
  // This wakes when stopping, or when the slot was taken and TakeNewest has since come back empty
  // at least once.
  wake.wait(lock, [this] { return stopping || (!slotFresh && requestsSinceTaken > 0); });
  return !stopping;
}

bool LiveSource::WaitWhilePaused() {
  std::unique_lock<std::mutex> lock(mutex);
  wake.wait(lock, [this] { return stopping || !paused; });
  return !stopping;
}

void LiveSource::DecodeVideo() {
  const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 4;
  std::vector<std::uint8_t> frame(frameBytes);
  // The interval comes from the clip's rate; at 25 frames per second it is 40 ms.
  const auto interval = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / info.framesPerSecond));
  Clock::time_point due = Clock::now();
  bool frameSinceStart = false;
  bool firstFrameShown = false;
  while (true) {
    // paused is read before waiting, so the loop knows whether this pass spent time paused and can
    // restart the schedule after it.
    const bool wasPaused = [this] {
      std::lock_guard<std::mutex> lock(mutex);
      return paused;
    }();
    if (!WaitWhilePaused()) return;
    // Without this reset, the frames that fell due during the pause would be shown back to back
    // once it ends.
    if (wasPaused) due = Clock::now();
    frame.resize(frameBytes);
    if (decoder->ReadFrame(frame.data())) {
      frameSinceStart = true;
      // The frame waits until it is due, so a frame is never published early.
      std::this_thread::sleep_until(due);
      Publish(&frame);
      if (!firstFrameShown) {
        // The clip's clock starts once the window has drawn its first frame and asks for the
        // next: the frames after it would otherwise be played, and dropped, while the window
        // opens and the module draws its first (slow) frame.
        if (!WaitUntilShown()) return;
        firstFrameShown = true;
        due = Clock::now();
      }
      due += interval;
      // Behind by more than a frame (a pause of the machine): start counting afresh.
      if (Clock::now() > due + interval) due = Clock::now();
      continue;
    }
    // The end of the clip: start it again, unless it gave nothing at all.
    std::string reason;
    // The lock is held while the decoder is finished and replaced, so Stop cannot abort a decoder
    // that is being swapped. stopping is checked first because a read that failed after Abort is
    // not the end of the clip.
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping) return;
    const bool finished = decoder->Finish(&reason);
    // A clip that ended cleanly but gave no frame since its last start would loop without end, so
    // it becomes a failure; an unclean end reports the decoder's own reason.
    if (!finished || !frameSinceStart) {
      failure = finished ? "video '" + path + "' has no frames to show" : reason;
      return;
    }
    decoder = std::make_unique<VideoDecoder>();
    if (!decoder->Start(path, info, &reason)) {
      failure = reason;
      return;
    }
    frameSinceStart = false;
  }
}

void LiveSource::DecodeCamera() {
  const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 4;
  std::vector<std::uint8_t> frame(frameBytes);
  while (WaitWhilePaused()) {
    frame.resize(frameBytes);
    // A short read means ffmpeg ended or was killed, so only whole frames are ever published.
    if (camera->Read(frame.data(), frameBytes) != frameBytes) break;
    Publish(&frame);
  }
  std::lock_guard<std::mutex> lock(mutex);
  // After Stop has killed the process, the end of its output is expected and is not a failure.
  if (stopping) return;
  // The pipe is closed and the process waited for before its error output is read; the last
  // non-empty line of that output becomes the failure.
  camera->ClosePipe();
  camera->Wait();
  failure = "the camera '" + path + "' stopped: " + LastLine(camera->ErrorOutput());
}

}  // namespace plughost
