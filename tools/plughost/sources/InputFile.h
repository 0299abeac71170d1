// What a file given as an input is, told by its first bytes alike for every command: one that
// starts as a PNG or JPEG file does is a picture; one that starts as a picture format plughost
// reads no more (GIF, BMP, PSD, HDR, PNM) is a retired picture, which a command that wants a
// still refuses by name and one that plays clips hands to ffmpeg; anything else is for ffmpeg.
// And the one memory budget of a looping clip: the decoded frames it keeps to replay.
#pragma once

#include <cstddef>
#include <string>

namespace plughost {

enum class InputFileStart { kPicture, kRetiredPicture, kEmpty, kOther };

// False, with the system's reason ("No such file or directory"), when the file cannot be
// opened. A folder that opens reads as kEmpty, and ffmpeg then names it.
bool ReadInputFileStart(const std::string& path, InputFileStart* start, std::string* reason);

// A clip whose decoded frames fit in this is decoded once and its frames replayed on every
// later pass; a larger one is decoded again for each pass.
constexpr std::size_t kClipReplayBudgetBytes = std::size_t{256} << 20;

}  // namespace plughost
