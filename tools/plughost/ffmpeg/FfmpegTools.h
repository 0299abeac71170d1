// What every run of the ffmpeg tools shares: the programs' names, how a failure to start one or
// what it said on its error output becomes one line, the priority the codecs run at, and the
// scale filter that converts with a stream's own colour matrix and range.
#pragma once

#include <string>

#include "tools/plughost/platform/ChildProcess.h"

namespace plughost {

struct VideoInfo;

constexpr const char* kFfmpeg = "ffmpeg";
constexpr const char* kFfprobe = "ffprobe";
constexpr int kFfmpegBytesPerPixel = 4;  // frames on the pipes are RGBA

// The decoding and encoding ffmpegs run below plughost: they have frames queued to spare, while
// the GL thread's upload, draw and read-back form one serial chain whose every stall is lost
// time. With a one-thread software renderer this lifts a 1280x720 H.264 run by about a fifth
// (docs/PERFORMANCE.md).
constexpr ChildProcess::Priority kCodecPriority = ChildProcess::Priority::kBelowThisProcess;

// "ffprobe not found: install ffmpeg (ffprobe must be on the PATH)" when `startError` says the
// program is missing (on Windows: where to put ffmpeg.exe), else "cannot run ffprobe:
// <startError>".
std::string CannotRun(const char* program, const std::string& startError);

// What a tool said on its error output, on one line: its last few lines, joined, with the
// "[NULL @ 0x55d0...]" prefixes of ffmpeg's internals cut and every `replace` read as `with`.
// "no message" when it said nothing.
std::string Reason(const std::string& text, const std::string& replace = "",
                   const std::string& with = "");

// A rate as ffmpeg writes it ("30000/1001", "25") in frames a second; 0 when it is no rate.
double RateOf(const std::string& rational);

// The scale filter ("scale=in_color_matrix=bt709:in_range=tv") that converts with the stream's
// matrix and range on the side given ("in" for the decoder, "out" for the encoder); "" when
// the stream is untagged.
std::string ColourConversion(const VideoInfo& info, const char* side);

}  // namespace plughost
