/*
 * Turns fuzz steps to and from the one-line text of a replay file, draws random step sequences
 * from a seed, and reshapes sequences for shrinking. StepLine writes a step with numbers that read
 * back exactly. ReadSteps parses each line through ReadStep and its helpers, then refuses the text
 * through FirstUnplayable if a step names a slot that cannot take it. Generator tracks which slots
 * hold an instance, and a clock per slot, as it draws, so each sequence it draws is playable as
 * drawn. Playable, Simpler and Renumbered give the shrinker shorter, plainer or renumbered
 * variants.
 */
#include "tools/plughost/check/rig/FuzzSteps.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <sstream>

#include "tools/plughost/check/rig/Random.h"
#include "tools/plughost/check/rig/Values.h"

namespace plughost::check {

namespace {

constexpr const char* kFormats[] = {"rgba8", "rgba16f", "rgba32f"};
// The verbs are in StepKind's order: ReadStep and StepLine index this table by the enum's value,
// so a new kind must go into both at the same position.
constexpr const char* kVerbs[] = {"create", "resize", "write", "tempo", "frame", "destroy"};

// The shortest of %g and more digits that reads back to `value`.
std::string Exact(double value, bool single) {
  // NaN and the infinities are spelled out as words that ReadNumber's strtod accepts.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[40];
  // Six digits are tried first, for a short line. If that does not read back, 9 digits (enough for
  // any float) or 17 (enough for any double) are used. Example: 0.25f prints as 0.25 and stops
  // there; the double 1.0/3 prints as 0.333333, reads back different, and gets 17 digits. Single
  // values are read back with strtof, so a float is compared with a float's rounding.
  for (const int digits : {6, single ? 9 : 17}) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    const double back = single ? std::strtof(text, nullptr) : std::strtod(text, nullptr);
    if (back == value) break;
  }
  return text;
}

std::string Size(const ViewportRect& viewport) {
  std::string text = std::to_string(viewport.width) + "x" + std::to_string(viewport.height);
  // The offset is written only when it is not 0,0, which matches ReadViewport: it leaves x,y at 0
  // when no "at" follows.
  if (viewport.x || viewport.y) {
    text += " at " + std::to_string(viewport.x) + "," + std::to_string(viewport.y);
  }
  return text;
}

bool ReadNumber(const std::string& word, double* value) {
  char* end = nullptr;
  *value = std::strtod(word.c_str(), &end);
  // An empty word fails, and so does one with characters after the number ("1.5x").
  return !word.empty() && *end == '\0';
}

// "64x48" (at most 16384 a side, at least 1).
bool ReadSize(const std::string& word, std::uint32_t* width, std::uint32_t* height) {
  unsigned w = 0, h = 0;
  char rest = 0;
  // Exactly two conversions means nothing follows the height, because a trailing character would
  // fill `rest` and make three. Example: "64x48" gives 2 and "64x48p" gives 3, which is refused.
  if (std::sscanf(word.c_str(), "%ux%u%c", &w, &h, &rest) != 2) return false;
  *width = w;
  *height = h;
  return w >= 1 && h >= 1 && w <= 16384 && h <= 16384;
}

bool ReadViewport(std::istringstream& words, ViewportRect* viewport) {
  std::string size, at, offset;
  if (!(words >> size) || !ReadSize(size, &viewport->width, &viewport->height)) return false;
  // x,y are reset first, so a viewport without "at" lies at 0,0 even in a Step filled before.
  viewport->x = viewport->y = 0;
  // With no word after the size the viewport is complete. Any word after it must be "at", followed
  // by "x,y" with each at most 4096.
  if (!(words >> at)) return true;
  unsigned x = 0, y = 0;
  char rest = 0;
  if (at != "at" || !(words >> offset) ||
      std::sscanf(offset.c_str(), "%u,%u%c", &x, &y, &rest) != 2 || x > 4096 || y > 4096) {
    return false;
  }
  viewport->x = x;
  viewport->y = y;
  return true;
}

bool ReadFrame(std::istringstream& words, Step* step) {
  std::string time, in, size;
  if (!(words >> time >> step->format) || !ReadNumber(time, &step->seconds)) return false;
  bool known = false;
  // Only the three exact names in kFormats are taken.
  for (const char* format : kFormats) known = known || step->format == format;
  if (!known) return false;
  // The "in WxH" inputs size is optional; without it, textureWidth and textureHeight keep the
  // Step's default of 0.
  if (!(words >> in)) return true;
  return in == "in" && words >> size && ReadSize(size, &step->textureWidth, &step->textureHeight);
}

// "write 0 NAME VALUE": the name is everything between the slot and the value.
bool ReadWrite(std::istringstream& words, Step* step) {
  // The rest of the line is taken whole because a name may hold spaces. The value is the word
  // after the last space, and the name runs from the first non-space up to that space. Example: "
  // Dry Wet 0.5" gives name "Dry Wet" and value 0.5. A trailing space leaves an empty value word,
  // which ReadNumber refuses.
  std::string rest;
  std::getline(words, rest);
  const std::size_t first = rest.find_first_not_of(' ');
  const std::size_t last = rest.find_last_of(' ');
  if (first == std::string::npos || last == std::string::npos || last < first) return false;
  step->parameter = rest.substr(first, last - first);
  double value = 0.0;
  if (!ReadNumber(rest.substr(last + 1), &value)) return false;
  step->value = static_cast<float>(value);
  return !step->parameter.empty();
}

bool ReadStep(const std::string& line, Step* step) {
  std::istringstream words(line);
  std::string verb, extra;
  // The slot is read before the verb is looked up, so every verb needs a slot from 0 to kFuzzSlots
  // - 1, destroy included.
  if (!(words >> verb >> step->slot) || step->slot < 0 || step->slot >= kFuzzSlots) return false;
  int kind = 0;
  while (kind < 6 && verb != kVerbs[kind]) ++kind;
  step->kind = static_cast<StepKind>(kind);
  double bpm = 0.0, phase = 0.0;
  std::string bpmWord, phaseWord;
  bool read = false;
  switch (kind) {
    case 0:
    case 1:
      read = ReadViewport(words, &step->viewport);
      break;
    case 2:
      // ReadWrite consumes the whole rest of the line, so the check for extra words at the end
      // does not apply to a write.
      return ReadWrite(words, step);
    case 3:
      read = words >> bpmWord >> phaseWord && ReadNumber(bpmWord, &bpm) &&
             ReadNumber(phaseWord, &phase);
      step->beatsPerMinute = static_cast<float>(bpm);
      step->barPhase = static_cast<float>(phase);
      break;
    case 4:
      read = ReadFrame(words, step);
      break;
    case 5:
      read = true;
      break;
    default:
      return false;
  }
  // A word left over after the step's own words makes the line not a step.
  return read && !(words >> extra);
}

// Where `steps` first names a slot it cannot; steps.size() when nowhere.
std::size_t FirstUnplayable(const std::vector<Step>& steps) {
  // Simulates which slots hold an instance. A create on a live slot, or any other kind on an empty
  // slot, is the first unplayable step. Example: create 0, frame 0, destroy 0, frame 0 stops at
  // index 3.
  bool alive[kFuzzSlots] = {};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    bool& slot = alive[steps[i].slot];
    const bool creates = steps[i].kind == StepKind::kCreate;
    if (slot == creates) return i;
    if (creates || steps[i].kind == StepKind::kDestroy) slot = creates;
  }
  return steps.size();
}

}  // namespace

std::string StepLine(const Step& step) {
  // Every line starts "verb slot" as ReadStep expects; for destroy that head is the whole line.
  const std::string head =
      kVerbs[static_cast<int>(step.kind)] + std::string(" ") + std::to_string(step.slot);
  switch (step.kind) {
    case StepKind::kCreate:
    case StepKind::kResize:
      return head + " " + Size(step.viewport);
    case StepKind::kWrite:
      // The name is written as is; ReadWrite takes the value after the last space, so names with
      // spaces read back.
      return head + " " + step.parameter + " " + Exact(step.value, true);
    case StepKind::kTempo:
      return head + " " + Exact(step.beatsPerMinute, true) + " " + Exact(step.barPhase, true);
    case StepKind::kFrame: {
      std::string text = head + " " + Exact(step.seconds, false) + " " + step.format;
      // The inputs size is written only when textureWidth is non-zero, 0 standing for the
      // picture's size.
      if (step.textureWidth > 0) {
        text +=
            " in " + std::to_string(step.textureWidth) + "x" + std::to_string(step.textureHeight);
      }
      return text;
    }
    case StepKind::kDestroy:
      break;
  }
  return head;
}

bool ReadSteps(const std::string& text, std::vector<Step>* steps, std::string* error) {
  std::istringstream lines(text);
  std::vector<std::size_t> lineNumbers;
  std::size_t number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    // A carriage return left by CRLF line endings is dropped before parsing.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t start = line.find_first_not_of(" \t");
    // Blank and '#' lines are skipped but still counted, so error messages give the file's own
    // line numbers.
    if (start == std::string::npos || line[start] == '#') continue;
    Step step;
    if (!ReadStep(line.substr(start), &step)) {
      *error = "line " + std::to_string(number) + ": not a step: " + line;
      return false;
    }
    steps->push_back(step);
    // lineNumbers runs parallel to steps, so the index FirstUnplayable returns maps back to a file
    // line.
    lineNumbers.push_back(number);
  }
  // Slots are checked only once every line parses, so a parse error is reported before any slot
  // error.
  const std::size_t wrong = FirstUnplayable(*steps);
  if (wrong == steps->size()) return true;
  *error =
      "line " + std::to_string(lineNumbers[wrong]) + ": slot " +
      std::to_string((*steps)[wrong].slot) +
      ((*steps)[wrong].kind == StepKind::kCreate ? " has an instance already" : " has no instance");
  return false;
}

std::string StepsText(const std::vector<Step>& steps, const std::string& header) {
  std::string text = header;
  // The header goes in unchanged, so it must end in a newline itself for the first step to start
  // its own line.
  for (const Step& step : steps) text += StepLine(step) + "\n";
  return text;
}

std::vector<Step> Playable(const std::vector<Step>& steps) {
  std::vector<Step> kept;
  for (const Step& step : steps) {
    // Each step is tried on the end of the kept steps. The kept prefix is always playable, so only
    // the new step can be at fault, and it is dropped. Example: create 0, destroy 0, frame 0,
    // create 0 keeps the two creates and the destroy, and drops the frame.
    kept.push_back(step);
    if (FirstUnplayable(kept) != kept.size()) kept.pop_back();
  }
  return kept;
}

namespace {

constexpr std::uint32_t kShortest = 20, kLongest = 60;  // steps in a sequence
// Sizes hosts use and sizes that catch odd arithmetic; half the viewports are drawn at random.
constexpr std::uint32_t kSizes[][2] = {{64, 48},   {1, 1},   {2, 2},  {33, 17},   {320, 180},
                                       {640, 360}, {127, 1}, {1, 97}, {1280, 720}};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Host times other than a steady clock's: seeks, a clock not started, nonsense.
constexpr double kOddTimes[] = {0.0, -1.0, 3600.0, 1e9, 1e15, DBL_MAX, kNaN, kInfinity, -kInfinity};
constexpr float kOddTempos[][2] = {{0.0f, 0.0f},    {-120.0f, 0.5f}, {1e9f, 0.25f},
                                   {FLT_MAX, 0.0f}, {NAN, 0.0f},     {INFINITY, 0.0f},
                                   {120.0f, -0.5f}, {120.0f, 1.5f},  {120.0f, NAN}};

// Draws a playable sequence from one seed. alive and clock are updated as each step is drawn, so a
// later step sees the slots as the earlier steps left them.
class Generator {
 public:
  Generator(const std::vector<client::ParameterInfo>& parameters, std::uint64_t seed)
      : random(seed, "fuzz") {
    for (const client::ParameterInfo& parameter : parameters) {
      if (!parameter.textValued) writable.push_back(&parameter);
    }
  }

  std::vector<Step> Sequence() {
    std::vector<Step> steps;
    const std::uint32_t count = kShortest + random.Below(kLongest - kShortest + 1);
    while (steps.size() < count) steps.push_back(Next());
    return steps;
  }

 private:
  Step Next() {
    Step step;
    const int live = Pick(true), free = Pick(false);
    const std::uint32_t roll = random.Below(100);
    // live < 0 means every slot is empty, so free is then a slot and the step must be a create.
    // Otherwise 8 rolls in 100 create when a slot is free. Rolls 8 to 12 destroy, 13 to 22 resize
    // and 23 to 29 set the tempo. Rolls 30 to 54 write, but only when there is a float parameter.
    // All else draws a frame.
    if (live < 0 || (free >= 0 && roll < 8)) return Create(free);
    step.slot = live;
    if (roll < 13) {
      step.kind = StepKind::kDestroy;
      // The slot's clock is left as it is; Create resets it when the slot is used again.
      alive[live] = false;
    } else if (roll < 23) {
      step.kind = StepKind::kResize;
      step.viewport = Viewport();
    } else if (roll < 30) {
      step.kind = StepKind::kTempo;
      Tempo(&step);
    } else if (roll < 55 && !writable.empty()) {
      step.kind = StepKind::kWrite;
      Write(&step);
    } else {
      Frame(&step);
    }
    return step;
  }

  // A random slot with (or without) an instance; -1 when none.
  int Pick(bool withInstance) {
    int slots[kFuzzSlots], count = 0;
    for (int slot = 0; slot < kFuzzSlots; ++slot) {
      if (alive[slot] == withInstance) slots[count++] = slot;
    }
    // Collects the matching slots and draws one of them.
    return count == 0 ? -1 : slots[random.Below(static_cast<std::uint32_t>(count))];
  }

  Step Create(int slot) {
    Step step;
    step.kind = StepKind::kCreate;
    step.slot = slot;
    step.viewport = Viewport();
    alive[slot] = true;
    // A new instance's steady clock starts at 0, so its first frame time is 1/30 s.
    clock[slot] = 0.0;
    return step;
  }

  ViewportRect Viewport() {
    ViewportRect viewport{0, 0, 0, 0};
    // Half the sizes come from kSizes, the other half are 1 to 256 a side. In 3 of 10 viewports an
    // offset of 1 to 16 each way is added.
    if (random.Below(2)) {
      const auto& size = kSizes[random.Below(static_cast<std::uint32_t>(std::size(kSizes)))];
      viewport.width = size[0];
      viewport.height = size[1];
    } else {
      viewport.width = 1 + random.Below(256);
      viewport.height = 1 + random.Below(256);
    }
    if (random.Below(10) < 3) {
      viewport.x = 1 + random.Below(16);
      viewport.y = 1 + random.Below(16);
    }
    return viewport;
  }

  void Tempo(Step* step) {
    // 3 tempo steps in 10 take a pair from kOddTempos. The rest draw a tempo from 60 to 200 and a
    // phase from 0 to 1.
    if (random.Below(10) < 3) {
      const auto& odd = kOddTempos[random.Below(static_cast<std::uint32_t>(std::size(kOddTempos)))];
      step->beatsPerMinute = odd[0];
      step->barPhase = odd[1];
      return;
    }
    step->beatsPerMinute = random.Between(60.0f, 200.0f);
    step->barPhase = random.Between(0.0f, 1.0f);
  }

  // A value the parameter takes, one of its range's ends, one from the edge, or any magnitude.
  void Write(Step* step) {
    // The constructor left out text-valued parameters, and Next calls Write only when writable is
    // not empty.
    const client::ParameterInfo& parameter =
        *writable[random.Below(static_cast<std::uint32_t>(writable.size()))];
    step->parameter = parameter.name;
    const std::uint32_t roll = random.Below(100);
    // The split is 45, 35 and 20 in 100.
    if (roll < 45) {
      const std::vector<float> taken = TakenValues(parameter, 5, random);
      step->value = taken[random.Below(static_cast<std::uint32_t>(taken.size()))];
    } else if (roll < 80) {
      const std::vector<float> edge = EdgeValues(parameter, 10);
      step->value = edge[random.Below(static_cast<std::uint32_t>(edge.size()))];
    } else {
      // Example: a draw of 2.0 gives a magnitude of 100, sent as 100 or -100.
      const float magnitude = std::pow(10.0f, random.Between(-3.0f, 9.0f));
      step->value = random.Below(2) ? -magnitude : magnitude;
    }
  }

  // A steady clock's next time mostly, now and then an odd one; any format; now and then inputs
  // allocated larger than their picture.
  void Frame(Step* step) {
    step->kind = StepKind::kFrame;
    double& now = clock[step->slot];
    // The clock advances by 1/30 s on every frame of the slot, even when an odd time is sent in
    // its place, so the steady times pick up where they would have been. Example: 1/30, then NaN,
    // then 3/30.
    now += 1.0 / 30.0;
    step->seconds = random.Below(10) < 8
                        ? now
                        : kOddTimes[random.Below(static_cast<std::uint32_t>(std::size(kOddTimes)))];
    const std::uint32_t format = random.Below(20);
    // Draws 0 to 7 of 20 give rgba8, 8 to 16 give rgba16f and 17 to 19 give rgba32f: 40, 45 and 15
    // in 100.
    step->format = kFormats[format < 8 ? 0 : format < 17 ? 1 : 2];
    if (random.Below(10) < 3) {
      // 3 frames in 10 set an inputs size of 256 to 512 each side.
      step->textureWidth = 256 + random.Below(257);
      step->textureHeight = 256 + random.Below(257);
    }
  }

  Random random;
  std::vector<const client::ParameterInfo*> writable;
  bool alive[kFuzzSlots] = {};
  double clock[kFuzzSlots] = {};
};

}  // namespace

std::vector<Step> Generate(const std::vector<client::ParameterInfo>& parameters,
                           std::uint64_t seed) {
  // A fresh Generator on each call, so the steps depend only on the parameters and the seed.
  return Generator(parameters, seed).Sequence();
}

std::vector<Step> Simpler(const Step& step) {
  std::vector<Step> plainer;
  auto offer = [&](auto change) {
    Step simpler = step;
    change(simpler);
    // A change that leaves the step's text as it was is not offered. So a step that is already
    // plain yields nothing and costs the shrinker no run. Offers keep the order they are made in.
    if (StepLine(simpler) != StepLine(step)) plainer.push_back(simpler);
  };
  switch (step.kind) {
    case StepKind::kCreate:
    case StepKind::kResize:
      // First the default 64x48 at 0,0, then the same size with only the offset dropped.
      offer([](Step& s) { s.viewport = {0, 0, 64, 48}; });
      offer([](Step& s) { s.viewport.x = s.viewport.y = 0; });
      break;
    case StepKind::kWrite:
      for (const float value : {0.0f, 1.0f, 0.5f}) offer([value](Step& s) { s.value = value; });
      // Rounding to one decimal is offered only for finite values under 1e6 in size. Example:
      // 0.4372 becomes 0.4.
      if (std::isfinite(step.value) && std::fabs(step.value) < 1e6f) {
        offer([](Step& s) { s.value = std::round(s.value * 10.0f) / 10.0f; });
      }
      break;
    case StepKind::kTempo:
      offer([](Step& s) { s.beatsPerMinute = 120.0f, s.barPhase = 0.0f; });
      break;
    case StepKind::kFrame:
      offer([](Step& s) { s.format = kFormats[0]; });
      offer([](Step& s) { s.textureWidth = s.textureHeight = 0; });
      // Rounding to a tenth of a second is offered only for finite times under 1e6. Example:
      // 2.4667 becomes 2.5.
      if (std::isfinite(step.seconds) && std::fabs(step.seconds) < 1e6) {
        offer([](Step& s) { s.seconds = std::round(s.seconds * 10.0) / 10.0; });
      }
      break;
    case StepKind::kDestroy:
      break;
  }
  return plainer;
}

std::vector<Step> Renumbered(std::vector<Step> steps) {
  // number maps an old slot to its new one, and is -1 until the slot is first seen. Example: slots
  // 2, 0, 2, 1 become 0, 1, 0, 2. Creates and destroys move with their slot, so a playable
  // sequence stays playable.
  int number[kFuzzSlots], used = 0;
  std::fill(std::begin(number), std::end(number), -1);
  for (Step& step : steps) {
    if (number[step.slot] < 0) number[step.slot] = used++;
    step.slot = number[step.slot];
  }
  return steps;
}

}  // namespace plughost::check
