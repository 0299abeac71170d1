// Video files through the ffmpeg command-line tools, as child processes: the layer's front.
// FfmpegProbe reads a file's size, rate, frame times and colour tags with ffprobe; DecoderProcess
// decodes to raw RGBA frames on a pipe and EncoderProcess encodes frames from a pipe, each frame
// with its time (MatroskaStream); EncodeOptions splits the user's extra options into words.
// Frames on both pipes run bottom row first, the way GL stores them, and upright as a player
// shows them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/plughost/ffmpeg/DecoderProcess.h"
#include "tools/plughost/ffmpeg/EncodeOptions.h"
#include "tools/plughost/ffmpeg/EncoderProcess.h"
#include "tools/plughost/ffmpeg/FfmpegCamera.h"
#include "tools/plughost/ffmpeg/FfmpegProbe.h"
