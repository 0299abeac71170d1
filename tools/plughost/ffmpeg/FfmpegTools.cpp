/*
 * Helpers shared by the ffmpeg wrappers: messages for a tool that could not start or that failed,
 * parsing of ffmpeg's rational rates, and scale-filter options for a stream's own colour matrix
 * and range. Reason trims ffmpeg's error output to its last few non-empty lines joined with "; ".
 * Before joining, it strips internal bracketed prefixes and replaces a path with a display name.
 */
#include "tools/plughost/ffmpeg/FfmpegTools.h"

#include <cstdlib>
#include <sstream>
#include <vector>

#include "tools/plughost/ffmpeg/FfmpegProbe.h"

namespace plughost {

namespace {

// The scale filter's name for a stream's colour matrix, or "" when it has none of its own.
std::string MatrixFilterName(const std::string& colorSpace) {
  // These four names are the same in the stream tags and the scale filter; two others map to the
  // filter's shorter names, and any other value gets no matrix option.
  if (colorSpace == "bt709" || colorSpace == "fcc" || colorSpace == "smpte170m" ||
      colorSpace == "smpte240m") {
    return colorSpace;
  }
  if (colorSpace == "bt470bg") return "bt470";
  if (colorSpace == "bt2020nc" || colorSpace == "bt2020c") return "bt2020";
  return "";
}

}  // namespace

std::string CannotRun(const char* program, const std::string& startError) {
  // Only the start error "not found" gets install advice; any other start error is passed on as it
  // is.
  if (startError == "not found") {
#ifdef _WIN32
    return std::string(program) + ".exe not found: put ffmpeg.exe and ffprobe.exe beside " +
           "plughost.exe or on the PATH (docs/windows.md says where to get them)";
#else
    return std::string(program) + " not found: install ffmpeg (" + program +
           " must be on the PATH)";
#endif
  }
  return std::string("cannot run ") + program + ": " + startError;
}

std::string Reason(const std::string& text, const std::string& replace, const std::string& with) {
  constexpr std::size_t kLines = 3;
  std::vector<std::string> kept;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    // "[NULL @ 0x55d0...] Unable to ..." : the bracketed part names ffmpeg's internals.
    if (line[0] == '[' && line.find(" @ 0x") != std::string::npos) {
      const std::size_t close = line.find("] ");
      if (close != std::string::npos) line.erase(0, close + 2);
    }
    if (!replace.empty()) {
      // The search resumes after the inserted text, so a `with` that contains `replace` is not
      // replaced again.
      for (std::size_t at = line.find(replace); at != std::string::npos;
           at = line.find(replace, at + with.size())) {
        line.replace(at, replace.size(), with);
      }
    }
    kept.push_back(line);
  }
  if (kept.empty()) return "no message";
  std::string reason;
  for (std::size_t i = kept.size() > kLines ? kept.size() - kLines : 0; i < kept.size(); ++i) {
    if (!reason.empty()) reason += "; ";
    reason += kept[i];
  }
  // An ffmpeg older than the options plughost passes (fps_mode came with 5.1) says only which
  // option it does not know.
  if (reason.find("Unrecognized option") != std::string::npos) {
    reason += " (plughost needs ffmpeg 5.1 or newer)";
  }
  return reason;
}

double RateOf(const std::string& rational) {
  const std::size_t slash = rational.find('/');
  const double numerator = std::atof(rational.substr(0, slash).c_str());
  const double denominator =
      slash == std::string::npos ? 1.0 : std::atof(rational.substr(slash + 1).c_str());
  // A zero or missing denominator gives 0, as for "30/0", which ProbeVideo and ConstantRateVideo
  // replace with the default rate; "30" alone gives 30.
  return denominator > 0.0 ? numerator / denominator : 0.0;
}

std::string ColourConversion(const VideoInfo& info, const char* side) {
  std::string options;
  const std::string matrix = MatrixFilterName(info.colorSpace);
  // `side` is the scale filter's prefix; for example, bt709 with range tv and side "out" gives
  // scale=out_color_matrix=bt709:out_range=tv.
  if (!matrix.empty()) options += std::string(side) + "_color_matrix=" + matrix;
  if (info.colorRange == "tv" || info.colorRange == "pc") {
    options += (options.empty() ? "" : ":") + std::string(side) + "_range=" + info.colorRange;
  }
  return options.empty() ? "" : "scale=" + options;
}

}  // namespace plughost
