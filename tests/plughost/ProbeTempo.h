// The line the probe module logs for every tempo a host sends it (SendTempo), with the host time
// it was sent last, and the tests' reading of those lines back out of plughost's -v output: what
// each frame was told of the host's clock.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace probetempo {

// Written with snprintf by the probe; read back with sscanf below.
constexpr const char* kLineFormat =
    "ProbePlugin: tempo %.9g bpm, bar phase %.9g at host time %.17g";
constexpr const char* kLineStart = "ProbePlugin: tempo ";

struct SentTempo {
  double beatsPerMinute = 0.0;
  double barPhase = 0.0;
  double hostSeconds = 0.0;
};

// Every tempo line in `log`, in order.
inline std::vector<SentTempo> SentTempos(const std::string& log) {
  std::vector<SentTempo> sent;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find(kLineStart);
    if (at == std::string::npos) continue;
    SentTempo tempo;
    if (std::sscanf(line.c_str() + at, "ProbePlugin: tempo %lf bpm, bar phase %lf at host time %lf",
                    &tempo.beatsPerMinute, &tempo.barPhase, &tempo.hostSeconds) == 3) {
      sent.push_back(tempo);
    }
  }
  return sent;
}

}  // namespace probetempo
