// plughost check run as CI runs it: the built effect passes at the default level and the
// strictest; the probe built with one fault each is caught by the check meant for it, with the
// right status, and a crash ends only its own check; the reports parse; the exit statuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/plughost/PlughostRun.h"
#include "tools/plughost/check/rig/ChildProtocol.h"
#include "tools/plughost/platform/Backtrace.h"

namespace {

using namespace plughosttest;

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The status word of a check's result line ("failed     determinism   0.21 s").
std::string StatusOf(const std::string& out, const std::string& name) {
  const std::regex line("(^|\n)([a-z ]+?) +" + name + " ");
  std::smatch match;
  return std::regex_search(out, match, line) ? match.str(2) : "";
}

// A small JSON reader that only says whether the text is well formed.
class JsonSyntax {
 public:
  explicit JsonSyntax(const std::string& text) : text(text) {}
  bool WellFormed() { return Value() && (Blank(), at == text.size()); }

 private:
  void Blank() {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  }
  bool Take(char c) {
    Blank();
    return at < text.size() && text[at] == c ? (++at, true) : false;
  }
  bool String() {
    if (!Take('"')) return false;
    for (; at < text.size() && text[at] != '"'; ++at) {
      if (static_cast<unsigned char>(text[at]) < 0x20) return false;
      if (text[at] == '\\') ++at;
    }
    return at++ < text.size();
  }
  bool Sequence(char close, bool keyed) {
    if (Take(close)) return true;
    do {
      if (keyed && !(String() && Take(':'))) return false;
      if (!Value()) return false;
    } while (Take(','));
    return Take(close);
  }
  bool Value() {
    Blank();
    if (at >= text.size()) return false;
    const char c = text[at];
    if (c == '{') return ++at, Sequence('}', true);
    if (c == '[') return ++at, Sequence(']', false);
    if (c == '"') return String();
    for (const char* word : {"true", "false", "null"}) {
      if (text.compare(at, std::strlen(word), word) == 0) return at += std::strlen(word), true;
    }
    const std::size_t start = at;
    while (at < text.size() && std::strchr("+-.eE0123456789", text[at])) ++at;
    return at > start;
  }
  const std::string& text;
  std::size_t at = 0;
};

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class CheckTest : public PlughostTest {
 protected:
  // Runs plughost check on the probe that hangs in its first frame, with `options` (shell words),
  // in a session of its own; once its output shows `mark` (and after `pause`, shell commands),
  // sends the session Ctrl-C as a terminal does. Expects the signal's exit status and no process of
  // the session left; answers what the run printed.
  std::string InterruptedCheck(const std::string& options, const std::string& mark,
                               const std::string& pause) {
    const std::string out = In("interrupted.txt");
    const std::string script =
        "env -u DISPLAY setsid '" + std::string(PLUGHOST_PATH) + "' check '" +
        HANG_DRAW_MODULE_PATH + "' " + options + " >'" + out + "' 2>&1 & pid=$!; " +
        "for i in $(seq 1200); do grep -q '" + mark + "' '" + out +
        "' && break; sleep 0.1; done; " + pause + "kill -INT -$pid; wait $pid; echo $?; " +
        "for i in $(seq 100); do pgrep -s $pid >/dev/null || break; sleep 0.1; done; " +
        "pgrep -s $pid | wc -l";
    const Outcome run = Execute({"sh", "-c", script});
    const std::string terminal = FileText(out);
    int status = -1, left = -1;
    std::istringstream(run.out) >> status >> left;
    EXPECT_EQ(status, 130) << terminal;
    EXPECT_EQ(left, 0) << "processes of the run still alive";
    return terminal;
  }
};

TEST_F(CheckTest, EffectPassesAtTheDefaultLevelAndTheStrictest) {
  for (const char* level : {"5", "10"}) {
    const auto start = std::chrono::steady_clock::now();
    const Outcome run = Plughost({"check", Vex(), "--level", level});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("plughost check --level %s on the effect: %.1f s\n", level, seconds);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("0 failed, 0 crashed, 0 timed out"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(std::string("(level ") + level), std::string::npos) << run.out;
  }
}

TEST_F(CheckTest, ListAndExplainNeedNoModule) {
  const Outcome list = Plughost({"check", "--list"});
  EXPECT_EQ(list.status, 0) << list.err;
  for (const char* line : {" 1  loading     null-instance ", " 3  frames      determinism "}) {
    EXPECT_NE(list.out.find(line), std::string::npos) << list.out;
  }
  const Outcome first = Plughost({"check", "--explain-level", "1"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("Adds:\n  dependencies"), std::string::npos) << first.out;
  const Outcome harder = Plughost({"check", "--explain-level", "10"});
  EXPECT_NE(harder.out.find("instance-life          1000 cycles"), std::string::npos) << harder.out;
}

// Each fault, caught by the check meant for it with the status and words it should have.
struct Fault {
  const char* module;
  std::vector<std::string> options;
  const char* check;
  const char* status;
  const char* detail;
};

// Faults of the answers, the parameters, the GL state, errors and objects, and of frames drawn
// twice, with every input count and with values from the edge.
std::vector<Fault> LoadingIdentityAndGLFaults() {
  return {
      // Long enough to reach the first DrawFrame (its calls are named) on a busy machine.
      {HANG_DRAW_MODULE_PATH,
       {"--timeout", "5"},
       "instance-life",
       "timed out",
       "SendHostTime 0, DrawFrame"},
      {GL_ERROR_MODULE_PATH,
       {},
       "gl-errors",
       "failed",
       "actual:   0x0500; the driver said: GL_INVALID_ENUM"},
      {NOISY_MODULE_PATH, {}, "determinism", "failed", "the same pixels from the same instance"},
      {BAD_DEFAULT_MODULE_PATH, {}, "parameter-defaults", "failed", "within 0 to 1"},
      {LOSE_WRITE_MODULE_PATH, {}, "write-read-back", "failed", "Level reads back 0"},
      {PROBE_MODULE_PATH, {}, "identity-kind", "failed", "an effect takes at least one input"},
      {LEAVING_STATE_MODULE_PATH,
       {},
       "gl-state",
       "failed",
       "GL_BLEND: expected off (default), got on after DrawFrame"},
      // A texture each instance leaves, told from a program made once and shared by the
      // instances; the shaders flagged for deletion while attached to it are not counted.
      {LEAK_TEXTURE_MODULE_PATH,
       {},
       "gl-objects",
       "failed",
       " made by 2 instances, one after another, are alive after DestroyInstance (1 after the "
       "first): each instance leaves its own, they outlive the instance; delete what an instance "
       "makes in its ShutdownGL"},
      {SHARE_PROGRAM_MODULE_PATH,
       {},
       "gl-objects",
       "failed",
       ") is alive after every instance is gone, the same after 1 instance and after 2: made once "
       "and shared by the module's instances, they outlive the module's use of GL; delete them "
       "when the last instance goes (in its ShutdownGL, counting the instances), or in the "
       "module's deinit"},
      {OLD_INTERFACE_MODULE_PATH,
       {},
       "identity-versions",
       "failed",
       "expected: interface version 2.x\n           actual:   interface version 1.5"},
      {SAME_SIZE_ONLY_MIXER_PATH,
       {},
       "input-counts",
       "failed",
       "DrawFrame answered failure; the module logged \"MixerPlugin: inputs of different sizes "
       "refused\""},
      {TRUST_RANGE_MODULE_PATH,
       {},
       "edge-values",
       "failed",
       "DrawFrame at 64x48 (RGBA16F) answered failure after WriteParameter Level (0) = -1"},
  };
}

// Faults of instances side by side, the module's life, bad records and threads.
std::vector<Fault> InstanceRecordAndThreadFaults() {
  return {
      {SHARE_VALUES_MODULE_PATH,
       {},
       "many-instances",
       "failed",
       "instance 1 of 2: Level (0) reads back"},
      {INIT_ONCE_MODULE_PATH,
       {},
       "module-life",
       "failed",
       "expected: InitModule after ReleaseModule answers success (0)\n"
       "           actual:   it answered 0xFFFFFFFF"},
      {NULL_ENTRY_MODULE_PATH,
       {},
       "bad-frames",
       "crashed",
       "DrawFrame with an input texture entry that is null"},
      {LEAK_THREAD_MODULE_PATH, {}, "threads", "failed", "more threads than before"},
      {ANY_ID_MODULE_PATH,
       {},
       "bad-frames",
       "failed",
       "WriteParameter of parameter 4 (there is none) answers the failure word"},
      {LEAVING_STATE_MODULE_PATH,
       {},
       "bad-frames",
       "failed",
       "GL_BLEND: expected off (default), got on after DrawFrame with"},
      {CONTROL_TEXT_MODULE_PATH, {}, "module-texts", "failed", "control character 10 at byte 10"},
      // Every line the module logged during the refused call, and no call after the refusal.
      {SHADER_FAIL_MODULE_PATH,
       {},
       "instance-life",
       "failed",
       "actual:   it answered 0xFFFFFFFF; the module logged:\n"
       "                       \"ProbePlugin: shader compile failed:\"\n"
       "                       \"0:3(1): error: syntax error\"\n"
       "           calls:    load the module (QueryInfo, QueryExtendedInfo, InitModule, "
       "QueryCapability, parameters); CreateInstance 0,0 64x48\n"},
      {FOREIGN_LOG_MODULE_PATH,
       {},
       "threads",
       "failed",
       "\"ProbePlugin: a line from a thread of its own\" came from another thread"},
  };
}

// Faults of sizes, output and host time.
std::vector<Fault> SizeOutputAndTimeFaults() {
  return {
      {ODD_WIDTH_MODULE_PATH, {}, "sizes", "failed", "DrawFrame at 33x17 (RGBA8) answered failure"},
      {REFUSING_RESIZE_MODULE_PATH,
       {},
       "sizes",
       "failed",
       "expected: ResizeInstance 0,0 33x17 succeeds"},
      {NAN_OUTPUT_MODULE_PATH, {}, "output", "failed", "(from the bottom): red nan, alpha 2 at"},
      {OWN_FRAMEBUFFER_MODULE_PATH,
       {},
       "output",
       "failed",
       "drew nothing into the framebuffer it was handed"},
      {REFUSE_TIME_MODULE_PATH,
       {},
       "host-time",
       "failed",
       "DrawFrame at 64x48 (RGBA16F) answered failure after SendHostTime -1"},
      // One NaN time spoils the sum of time steps for good: named, with the frames after it.
      {ACCUMULATE_TIME_MODULE_PATH,
       {},
       "host-time",
       "failed",
       "actual:   SendHostTime nan spoiled the module: the 3 ordinary frames after it (host "
       "times "},
      {WHOLE_TEXTURE_MODULE_PATH,
       {},
       "picture-in-texture",
       "failed",
       "the magenta that fills the texture beyond the picture shows in the output: the module "
       "samples the whole allocated texture, not the picture's part of it; scale texture "
       "coordinates by the picture's size over the texture's"},
  };
}

// The checks that read pixels back raise no failure on modules that draw right: the effects, the
// probe, the mixer (which scales its coordinates into each texture) and the source (no input).
TEST_F(CheckTest, TheChecksThatReadPixelsPassModulesThatDrawRight) {
  for (const std::string& module :
       {Vex(), testsupport::GlyphModulePath(), std::string(PROBE_MODULE_PATH),
        std::string(MIXER_MODULE_PATH), std::string(SOURCE_MODULE_PATH)}) {
    const Outcome run = Plughost({"check", module, "--level", "5", "--seed", "11", "--only",
                                  "picture-in-texture,host-time,edge-values"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(" 0 failed, 0 crashed, 0 timed out"), std::string::npos) << run.out;
    EXPECT_EQ(StatusOf(run.out, "host-time"), "passed") << run.out;
  }
  const Outcome source = Plughost({"check", SOURCE_MODULE_PATH, "--only", "picture-in-texture"});
  EXPECT_NE(source.out.find("reason:   the module takes no input texture (a source)"),
            std::string::npos)
      << source.out;
}

TEST_F(CheckTest, EachFaultIsCaughtByItsCheck) {
  std::vector<Fault> faults = LoadingIdentityAndGLFaults();
  for (auto more : {InstanceRecordAndThreadFaults(), SizeOutputAndTimeFaults()}) {
    faults.insert(faults.end(), more.begin(), more.end());
  }
  for (const Fault& fault : faults) {
    std::vector<std::string> args = {"check",  fault.module, "--level", "3",
                                     "--seed", "11",         "--only",  fault.check};
    args.insert(args.end(), fault.options.begin(), fault.options.end());
    const Outcome run = Plughost(args);
    EXPECT_EQ(run.status, 1) << fault.check << "\n" << run.out << run.err;
    EXPECT_EQ(StatusOf(run.out, fault.check), fault.status) << run.out;
    EXPECT_NE(run.out.find(fault.detail), std::string::npos) << run.out;
  }
}

// A result that did not pass ends with the command that repeats it alone, and that command, run
// as printed, gives the same verdict (at the run's level: determinism starts above the default).
TEST_F(CheckTest, TheAgainLineRepeatsTheCheckAlone) {
  const Outcome run = Plughost({"check", NOISY_MODULE_PATH, "--level", "4", "--seed", "5", "--only",
                                "determinism,identity-fields"});
  const std::string expected = std::string("again:    plughost check ") + NOISY_MODULE_PATH +
                               " --level 4 --seed 5 --only determinism";
  const std::size_t at = run.out.find(expected);
  ASSERT_NE(at, std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("again:", at + 1), std::string::npos) << "only the failure has one";
  std::istringstream words(expected.substr(std::strlen("again:    plughost ")));
  std::vector<std::string> again;
  for (std::string word; words >> word;) again.push_back(word);
  const Outcome repeated = Plughost(again);
  EXPECT_EQ(repeated.status, 1) << repeated.out << repeated.err;
  EXPECT_EQ(StatusOf(repeated.out, "determinism"), "failed") << repeated.out;
  EXPECT_NE(repeated.out.find("1 failed"), std::string::npos) << repeated.out;
}

// A module whose heap grows is caught with the bytes per frame or per instance and what to free
// when; modules that allocate only once pass: the test modules and VexGlyph here, VexASCII in
// the runs of every check above. The probe
// leaks 256 KB a frame (the allocator maps such a block on its own, a page more) or 64 KB an
// instance.
TEST_F(CheckTest, MemoryGrowthIsCaughtPerFrameAndPerInstance) {
  const std::vector<std::pair<const char*, std::vector<std::string>>> leaks = {
      {LEAK_FRAME_MODULE_PATH,
       {"expected: the module's heap stays level over frames, after 30 to warm up",
        "the module's heap grows by about 2[56][0-9] KB per frame, steadily over 40 frames \\(by "
        "quarter of the run: ",
        "free it before DrawFrame returns, or allocate it once"}},
      {LEAK_INSTANCE_MODULE_PATH,
       {"the module's heap grows by about 6[4-9] KB per instance, steadily over 12 instances "
        "created, "
        "drawn 2 frames and destroyed",
        "free everything it allocated in its destructor or in ShutdownGL"}},
  };
  for (const auto& [module, words] : leaks) {
    const Outcome run = Plughost({"check", module, "--level", "3", "--only", "memory"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(StatusOf(run.out, "memory"), "failed") << run.out;
    for (const std::string& pattern : words) {
      EXPECT_TRUE(std::regex_search(run.out, std::regex(pattern))) << pattern << "\n" << run.out;
    }
  }
  for (const std::string& module :
       {std::string(PROBE_MODULE_PATH), std::string(SOURCE_MODULE_PATH),
        std::string(MIXER_MODULE_PATH), std::string(LEAK_TEXTURE_MODULE_PATH),
        testsupport::GlyphModulePath()}) {
    const Outcome run = Plughost({"check", module, "--level", "10", "--only", "memory"});
    EXPECT_EQ(run.status, 0) << module << "\n" << run.out << run.err;
    EXPECT_EQ(StatusOf(run.out, "memory"), "passed") << run.out;
    EXPECT_TRUE(std::regex_search(
        run.out, std::regex("note: +frames: the heap grew by .* over 120 frames \\(")))
        << run.out;
  }
}

// Faults that only warn: the run still passes (exit status 0) and the warning says why.
struct Warning {
  const char* module;
  const char* check;
  std::vector<std::string> words;
};

TEST_F(CheckTest, WarningsSayWhyAndTheRunStillPasses) {
  const std::vector<Warning> warnings = {
      {SLOW_DRAW_MODULE_PATH,
       "timing",
       {"reason:   DrawFrame at 640x360 (RGBA8) takes ", " times a pass-through copy's ",
        "more than ten: a host drawing several layers at 60 frames a second"}},
      // The probe clears the whole framebuffer, whatever the viewport.
      {PROBE_MODULE_PATH,
       "sizes",
       {"DrawFrame at 64x48 at 16,12 of a 96x72 framebuffer (RGBA8) changed pixels outside the "
        "viewport 16,12 64x48",
        "loses what lies around the viewport"}},
      // Answers a host gets nothing from: it falls back on its own.
      {BARE_MODULE_PATH,
       "identity-kind",
       {"reason:   QueryCapability 5 (base) answered 0x0, not 1: a host takes the module to lack "
        "the base capability"}},
      {BARE_MODULE_PATH,
       "parameter-defaults",
       {"reason:   QueryParameterRange 0 (Amount) answered failure: a host assumes a range of 0 "
        "to 1"}},
      // A NaN time spoils one ordinary frame more, then the module comes right.
      {LAG_TIME_MODULE_PATH,
       "host-time",
       {"reason:   an ordinary frame after SendHostTime nan was unusable, pixel 0,12 (from the "
        "bottom): red nan, before the module came right again"}},
      // Each instance draws a patch of its own shade: a choice, shown with where it shows.
      {SEED_PER_INSTANCE_MODULE_PATH,
       "many-instances",
       {"reason:   two instances with the same settings, each alone, draw different pixels: 64 "
        "of 3072 differ, the first at pixel 8,8 (from the bottom) channel 0: ",
        "instances side by side are held to their values only"}},
  };
  for (const Warning& warning : warnings) {
    const Outcome run = Plughost(
        {"check", warning.module, "--level", "3", "--seed", "11", "--only", warning.check});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(StatusOf(run.out, warning.check), "warning") << run.out;
    for (const std::string& words : warning.words) {
      EXPECT_NE(run.out.find(words), std::string::npos) << words << "\n" << run.out;
    }
  }
}

// --strict fails the run on a warning; --allow (or --allow-file) lets a named check's failure or
// warning stand, shown with its reason, and the run passes. The probe's sizes check warns (it
// clears the whole framebuffer) and the noisy probe fails determinism.
struct Waived {
  const char* module;
  const char* check;
  std::vector<std::string> options;
  int exitStatus;
  const char* status;
  const char* words;
};

TEST_F(CheckTest, StrictFailsOnAWarningAndAllowLetsAResultStand) {
  const std::string allowFile = In("allow.txt");
  std::ofstream(allowFile) << "# waivers of the probe\n\n"
                           << "  sizes = clears the whole framebuffer by design\n";
  const std::vector<Waived> cases = {
      {PROBE_MODULE_PATH, "sizes", {}, 0, "warning", "1 warning, 0 skipped, 0 allowed (level 3,"},
      {PROBE_MODULE_PATH, "sizes", {"--strict"}, 1, "warning", "strict: the warning fails the run"},
      {PROBE_MODULE_PATH,
       "sizes",
       {"--strict", "--allow", "sizes=clears the whole framebuffer by design"},
       0,
       "allowed",
       "allowed:  the warning is allowed: clears the whole framebuffer by design"},
      {PROBE_MODULE_PATH,
       "sizes",
       {"--strict", "--allow-file", allowFile},
       0,
       "allowed",
       "allowed:  the warning is allowed: clears the whole framebuffer by design"},
      {NOISY_MODULE_PATH,
       "determinism",
       {"--allow", "determinism=draws noise on purpose, a seed per frame"},
       0,
       "allowed",
       "allowed:  the failure is allowed: draws noise on purpose, a seed per frame"},
      // Allowing one check lets no other stand.
      {NOISY_MODULE_PATH,
       "determinism",
       {"--allow", "sizes=another check"},
       1,
       "failed",
       "1 failed, 0 crashed, 0 timed out, 0 warnings, 0 skipped, 0 allowed"},
  };
  for (const Waived& waived : cases) {
    std::vector<std::string> args = {"check",  waived.module, "--level", "3",
                                     "--seed", "11",          "--only",  waived.check};
    args.insert(args.end(), waived.options.begin(), waived.options.end());
    const Outcome run = Plughost(args);
    EXPECT_EQ(run.status, waived.exitStatus) << run.out << run.err;
    EXPECT_EQ(StatusOf(run.out, waived.check), waived.status) << run.out;
    EXPECT_NE(run.out.find(waived.words), std::string::npos) << waived.words << "\n" << run.out;
  }
}

// An allowed failure is no failure in either file, its reason beside it; under --strict a
// warning is a JUnit failure.
TEST_F(CheckTest, AllowedAndStrictResultsInJsonAndJunit) {
  const std::string json = In("allowed.json"), junit = In("allowed.xml");
  const Outcome allowed =
      Plughost({"check", NOISY_MODULE_PATH, "--level", "3", "--only", "determinism", "--allow",
                "determinism=noise by design", "--json", json, "--junit", junit});
  ASSERT_EQ(allowed.status, 0) << allowed.out << allowed.err;
  const std::string text = FileText(json);
  EXPECT_TRUE(JsonSyntax(text).WellFormed()) << text;
  EXPECT_NE(text.find("\"status\": \"allowed\", \"found\": \"failed\", \"allowed\": \"noise by "
                      "design\""),
            std::string::npos)
      << text;
  const std::string xml = FileText(junit);
  EXPECT_NE(xml.find("failures=\"0\" errors=\"0\""), std::string::npos) << xml;
  EXPECT_EQ(xml.find("<failure"), std::string::npos) << xml;
  EXPECT_NE(xml.find("allowed: the failure is allowed: noise by design"), std::string::npos) << xml;

  const Outcome strict = Plughost({"check", PROBE_MODULE_PATH, "--level", "3", "--only", "sizes",
                                   "--strict", "--json", json, "--junit", junit});
  ASSERT_EQ(strict.status, 1) << strict.out << strict.err;
  EXPECT_NE(FileText(json).find("\"strict\": true"), std::string::npos);
  const std::string strictXml = FileText(junit);
  EXPECT_NE(strictXml.find("failures=\"1\""), std::string::npos) << strictXml;
  EXPECT_NE(strictXml.find("<failure type=\"warning\" message=\"warning (--strict): DrawFrame at "
                           "64x48 at 16,12"),
            std::string::npos)
      << strictXml;
}

// A waiver that names no check, or is not CHECK=REASON, is refused before anything runs.
TEST_F(CheckTest, AWaiverThatNamesNoCheckIsRefused) {
  const std::string allowFile = In("allow.txt");
  std::ofstream(allowFile) << "# fine so far\nsizes=by design\ntypo-check=oops\n";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--allow", "no-such-check=why"},
       "plughost: --allow: no check named 'no-such-check' to allow (plughost check --list names "
       "them"},
      {{"--allow", "frames=a group"}, "no check named 'frames' to allow"},
      {{"--allow", "sizes"}, "--allow 'sizes': expected CHECK=REASON"},
      {{"--allow", "sizes=  "}, "--allow 'sizes=  ': expected CHECK=REASON"},
      {{"--allow", "sizes=a", "--allow", "sizes=b"}, "'sizes' is allowed twice"},
      {{"--allow-file", allowFile}, allowFile + ":3: no check named 'typo-check' to allow"},
      {{"--allow-file", In("missing.txt")}, "--allow-file: cannot read '" + In("missing.txt")},
  };
  for (const auto& [options, words] : cases) {
    std::vector<std::string> args = {"check", PROBE_MODULE_PATH};
    args.insert(args.end(), options.begin(), options.end());
    const Outcome run = Plughost(args);
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_EQ(run.out, "") << "nothing ran";
    EXPECT_NE(run.err.find(words), std::string::npos) << words << "\n" << run.err;
    const std::string said = run.err.substr(0, run.err.find_last_not_of('\n') + 1);
    EXPECT_EQ(said.find('\n'), std::string::npos) << "one line\n" << run.err;
  }
}

// A step every instance check needs, not taken: one failure names the call, its input and the
// module's answer; every other check that needs an instance is skipped pointing at it.
TEST_F(CheckTest, OneRefusedStepIsOneFailureAndTheRestSkipped) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {REFUSING_IDENTITY_MODULE_PATH,
       "expected: SendHostIdentity (code 39) of the host name \"plughost\", version \""},
      {BARE_MODULE_PATH,
       "expected: CreateInstance (code 18) of the viewport 0,0 64x48 answers an instance\n"
       "           actual:   it answered 0xFFFFFFFF"},
  };
  for (const auto& [module, words] : cases) {
    const Outcome run = Plughost({"check", module, "--level", "3"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(StatusOf(run.out, "instance-life"), "failed") << run.out;
    EXPECT_NE(run.out.find(words), std::string::npos) << words << "\n" << run.out;
    EXPECT_EQ(Occurrences(run.out, "\nfailed "), 1u) << run.out;
    EXPECT_EQ(run.out.find("expected: an instance"), std::string::npos) << run.out;
    // Every check from level 2 on but the one failed is skipped for it; level 1's still ran.
    const std::string step = std::string(module) == REFUSING_IDENTITY_MODULE_PATH
                                 ? "SendHostIdentity refused"
                                 : "CreateInstance refused";
    const std::size_t skipped =
        Occurrences(run.out, "reason:   needs an instance (" + step + "), see instance-life");
    EXPECT_GE(skipped, 15u) << run.out;
    EXPECT_EQ(StatusOf(run.out, "determinism"), "skipped") << run.out;
    EXPECT_NE(StatusOf(run.out, "bad-records"), "skipped") << run.out;
  }
  const Outcome identity = Plughost({"check", REFUSING_IDENTITY_MODULE_PATH, "--level", "2"});
  EXPECT_NE(identity.out.find("actual:   it answered 0xFFFFFFFF\n           calls:    load the "
                              "module (QueryInfo, QueryExtendedInfo, InitModule, "
                              "QueryCapability, parameters); CreateInstance 0,0 64x48; "
                              "SendHostIdentity plughost\n"),
            std::string::npos)
      << identity.out;
}

// --fail-fast ends the run at the first result that fails it; the rest are reported as not
// run, on the terminal and in both files. The probe fails identity-kind, a level 1 check.
TEST_F(CheckTest, FailFastStopsAtTheFirstFailure) {
  const std::string json = In("fast.json"), junit = In("fast.xml");
  const Outcome run = Plughost({"check", PROBE_MODULE_PATH, "--level", "3", "--fail-fast", "--json",
                                json, "--junit", junit});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  std::smatch counts;
  ASSERT_TRUE(std::regex_search(
      run.out, counts,
      std::regex(
          "stopped at the first failure \\(--fail-fast\\): ([0-9]+) of ([0-9]+) checks ran")))
      << run.out;
  const std::size_t ran = std::stoul(counts.str(1)), total = std::stoul(counts.str(2));
  EXPECT_LT(ran, total);
  EXPECT_EQ(Occurrences(run.out, "\nfailed "), 1u) << run.out;
  EXPECT_EQ(StatusOf(run.out, "identity-kind"), "failed") << run.out;
  EXPECT_EQ(StatusOf(run.out, "instance-life"), "") << "ran after the failure\n" << run.out;
  const std::string text = FileText(json);
  EXPECT_NE(text.find("\"stoppedAtFailure\": true"), std::string::npos) << text;
  EXPECT_EQ(Occurrences(text.substr(text.find("\"notRun\": [")), "{\"name\": "), total - ran);
  EXPECT_EQ(Occurrences(FileText(junit),
                        "<skipped message=\"not run: the run stopped at its "
                        "first failure (--fail-fast)\"/>"),
            total - ran);
}

// What timing measured is shown whatever its end, on the terminal and in both files. The probe
// draws no more than a clear, well within ten copies on any renderer: the check passes.
TEST_F(CheckTest, TimingFiguresAreNotedEvenWhenItPasses) {
  const std::string json = In("timing.json"), junit = In("timing.xml");
  const Outcome run = Plughost({"check", PROBE_MODULE_PATH, "--level", "3", "--only", "timing",
                                "--json", json, "--junit", junit});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(StatusOf(run.out, "timing"), "passed") << run.out;
  const std::regex figures(
      "note: +640x360: DrawFrame [0-9.]+ ms median, [0-9.]+ ms 99th percentile of 30 frames; a "
      "pass-through copy [0-9.]+ ms median \\(DrawFrame is [0-9.]+ copies\\)");
  EXPECT_TRUE(std::regex_search(run.out, figures)) << run.out;
  EXPECT_NE(run.out.find("note:     CreateInstance "), std::string::npos) << run.out;
  const std::string text = FileText(json);
  EXPECT_TRUE(JsonSyntax(text).WellFormed()) << text;
  EXPECT_NE(text.find("\"notes\": [\"renderer: "), std::string::npos) << text;
  EXPECT_NE(FileText(junit).find("<system-out>note: renderer: "), std::string::npos);
}

// -v shows the module's log lines as the other commands do, from the checks' children too, one
// to a line (the probe ends its lines with line breaks of its own).
TEST_F(CheckTest, VerboseShowsTheModulesLogLines) {
  for (const std::vector<std::string>& where :
       {std::vector<std::string>{}, std::vector<std::string>{"--in-process"}}) {
    std::vector<std::string> args = {"check",  SHADER_FAIL_MODULE_PATH, "--level", "2",
                                     "--only", "instance-life",         "-v"};
    args.insert(args.end(), where.begin(), where.end());
    const Outcome run = Plughost(args);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("[module] ProbePlugin: shader compile failed:\n"
                           "[module] 0:3(1): error: syntax error"),
              std::string::npos)
        << run.err;
  }
}

#ifdef UNLINKED_GLEW_MODULE_PATH
// Whether this test program, and so the modules of its build, carries a sanitizer's runtime.
bool SanitizedBuild() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
  return true;
#endif
#endif
  return false;
}

// A module that calls GLEW without linking it loads in plughost, which has GLEW, and nowhere
// else: the check names the symbol, the library and the fix. A sanitized build's modules need
// their sanitizer's runtime, which a bare process lacks: there the check says so and skips.
// Without its loader beside it plughost cannot make the check, and says why.
TEST_F(CheckTest, AModuleLeaningOnPlughostsGlewFailsDependencies) {
  const Outcome run = Plughost({"check", UNLINKED_GLEW_MODULE_PATH, "--only", "dependencies"});
  if (SanitizedBuild()) {
    EXPECT_EQ(StatusOf(run.out, "dependencies"), "skipped") << run.out;
    EXPECT_NE(run.out.find("built with AddressSanitizer"), std::string::npos) << run.out;
  } else {
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(StatusOf(run.out, "dependencies"), "failed") << run.out;
    for (const char* words : {"undefined symbol __glewGetUniformLocation: it is GLEW's (libGLEW.so",
                              "link it, or load it yourself"}) {
      EXPECT_NE(run.out.find(words), std::string::npos) << run.out;
    }
  }
  const std::string alone = In("plughost");
  std::filesystem::copy_file(PLUGHOST_PATH, alone);
  std::filesystem::permissions(alone, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  const Outcome lone =
      Execute({alone, "check", UNLINKED_GLEW_MODULE_PATH, "--only", "dependencies"});
  EXPECT_EQ(StatusOf(lone.out, "dependencies"), "skipped") << lone.out << lone.err;
  EXPECT_NE(lone.out.find("plughost-bareload is not beside plughost"), std::string::npos)
      << lone.out;
}
#endif

TEST_F(CheckTest, ACrashEndsOnlyItsOwnCheck) {
  const Outcome run = Plughost({"check", ABORT_DRAW_MODULE_PATH, "--level", "3"});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(StatusOf(run.out, "instance-life"), "crashed") << run.out;
  EXPECT_NE(run.out.find("ended by signal 6"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("CreateInstance 0,0 64x48; SendHostIdentity plughost; SendHostTime 0, "
                         "DrawFrame"),
            std::string::npos)
      << run.out;
  // The checks after it still ran, and those that need no frame passed.
  EXPECT_EQ(StatusOf(run.out, "edge-values"), "crashed") << run.out;
  EXPECT_EQ(StatusOf(run.out, "write-read-back"), "passed") << run.out;
}

// A crash shows the crashing thread's frames, the module's own marked and named by its exported
// symbols: from a check's child, in the check's result; from the child that first loads the
// module, in the reason the run cannot start; in one process, under the crash line.
TEST_F(CheckTest, ACrashShowsTheCrashingThreadsFrames) {
  const std::string inWriter =
      "[module] PlughostCrashing.so: crashplugin::WriteThroughNowhere()+0x";
  const std::string inEntry = "[module] PlughostCrashing.so: plugMain+0x";
  const Outcome loading = Plughost({"check", CRASHING_MODULE_PATH, "--level", "1"});
  EXPECT_EQ(loading.status, 2) << loading.out << loading.err;
  EXPECT_NE(loading.err.find("the crashing thread's frames:\n  #0 " + inWriter), std::string::npos)
      << loading.err;
  EXPECT_NE(loading.err.find("\n  #1 " + inEntry), std::string::npos) << loading.err;

  const Outcome child =
      Plughost({"check", ABORT_DRAW_MODULE_PATH, "--level", "2", "--only", "instance-life"});
  EXPECT_EQ(child.status, 1) << child.out << child.err;
  const std::regex childFrames(
      "backtrace: #0 .*\n( +#[0-9]+ .*\n)* +#[0-9]+ libc[^ ]*: abort\\+0x[0-9a-f]+\n +#[0-9]+ "
      "\\[module\\] PlughostProbe_ABORT_DRAW.so[:+]");
  EXPECT_TRUE(std::regex_search(child.out, childFrames)) << child.out;
  // The probe's own functions are hidden: only the file's full symbol table names them (which
  // one depends on what the build inlined).
  if (std::system("command -v addr2line >/dev/null") == 0) {
    const std::regex hidden(
        "\\[module\\] PlughostProbe_ABORT_DRAW.so\\+0x[0-9a-f]+ \\(\\(anonymous "
        "namespace\\)::ProbePlugin::");
    EXPECT_TRUE(std::regex_search(child.out, hidden)) << child.out;
  }

  const Outcome here = Plughost(
      {"check", ABORT_DRAW_MODULE_PATH, "--level", "2", "--only", "instance-life", "--in-process"});
  EXPECT_EQ(here.status, 134) << here.out << here.err;
  const std::regex hereFrames(
      "last call: SendHostTime 0, DrawFrame\n(plughost:   #[0-9]+ .*\n)*"
      "plughost:   #[0-9]+ \\[module\\] PlughostProbe_ABORT_DRAW.so[:+]");
  EXPECT_TRUE(std::regex_search(here.err, hereFrames)) << here.err;
}

// In one process a crash ends the run; its line still names the check and the call it was in.
TEST_F(CheckTest, InProcessACrashNamesTheCheckAndItsLastCall) {
  const Outcome run = Plughost(
      {"check", ABORT_DRAW_MODULE_PATH, "--level", "2", "--only", "instance-life", "--in-process"});
  EXPECT_EQ(run.status, 134) << run.out << run.err;
  EXPECT_NE(run.err.find("plughost: the module crashed (SIGABRT) in its frame drawing (DrawFrame); "
                         "check instance-life, last call: SendHostTime 0, DrawFrame"),
            std::string::npos)
      << run.err;
}

// In one process the checks draw in plughost's own context: when none can be had (a display that
// cannot be opened, and no Xvfb to start) the run stops before its heading, saying why.
TEST_F(CheckTest, InProcessWithoutOpenGLStopsWithTheReason) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  setenv("DISPLAY", ":65000", 1);  // no server listens there
  const Outcome run =
      Plughost({"check", PROBE_MODULE_PATH, "--level", "3", "--only", "gl-objects", "--in-process"},
               In("no-xvfb"));
  if (display) setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  EXPECT_NE(run.err.find("no OpenGL 4.1 context: no X display and Xvfb could not be started"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out.find("plughost check "), std::string::npos) << run.out;
}

// A chain: each link checked alone under a heading of its own, then the chain, where a link
// that leaves state changed is named as the link before the next one.
TEST_F(CheckTest, AChainIsCheckedLinkByLinkThenAsAChain) {
  const Outcome run = Plughost({"check", LEAVING_STATE_MODULE_PATH, "--then", Vex(), "--level", "2",
                                "--only", "gl-state,chain-state"});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  for (const char* line :
       {"link 1 of 2: Plughost Probe (", "link 2 of 2: VEX ASCII (",
        "the chain Plughost Probe then VEX ASCII: 1 check",
        "GL_BLEND: expected off (default), got on after DrawFrame of Plughost Probe (link 1 of 2)",
        "check Plughost Probe then VEX ASCII: 1 passed, 2 failed"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
  const Outcome clean =
      Plughost({"check", Vex(), "--then", Vex(), "--level", "2", "--only", "chains"});
  EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
  // Alone, a module has no chain to check.
  const Outcome alone = Plughost({"check", Vex(), "--only", "chain-state"});
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find("the chain checks need a chain: add --then MODULE"), std::string::npos)
      << alone.err;
}

// Ctrl-C on a terminal signals the whole process group: the run stops at once, with the
// signal's exit status, and no child is left. The checks that ran are reported and written, and
// both files say the run was stopped and name every check it did not get to, so that a CI does
// not read the part as the whole. The probe hangs in its first frame and the signal comes once
// the first result is out, so the run is always stopped part way, however busy the machine.
TEST_F(CheckTest, CtrlCStopsTheRunAndTheReportsSaySo) {
  const std::string json = In("results.json"), junit = In("results.xml");
  const std::string terminal = InterruptedCheck(
      "--level 3 --json '" + json + "' --junit '" + junit + "'", " entry-points ", "");
  std::smatch counts;
  ASSERT_TRUE(std::regex_search(terminal, counts,
                                std::regex("interrupted: ([0-9]+) of ([0-9]+) checks ran")))
      << terminal;
  const std::size_t ran = std::stoul(counts.str(1)), total = std::stoul(counts.str(2));
  ASSERT_LT(ran, total) << terminal;

  const std::string text = FileText(json);
  EXPECT_TRUE(JsonSyntax(text).WellFormed()) << text;
  EXPECT_NE(text.find("\"interrupted\": true"), std::string::npos) << text;
  const std::size_t notRun = text.find("\"notRun\": [");
  ASSERT_NE(notRun, std::string::npos) << text;
  EXPECT_LT(text.find("\"name\": \"entry-points\""), notRun) << text;
  EXPECT_GT(text.find("\"name\": \"instance-life\""), notRun) << "the hung check ran\n" << text;
  EXPECT_EQ(Occurrences(text.substr(notRun), "{\"name\": "), total - ran) << text;

  const std::string xml = FileText(junit);
  EXPECT_NE(xml.find("tests=\"" + std::to_string(total) + "\""), std::string::npos) << xml;
  EXPECT_EQ(Occurrences(xml, "<testcase "), total) << xml;
  const std::string notRunCase =
      "<skipped message=\"not run: the run was stopped before this check ended\"/>";
  EXPECT_EQ(Occurrences(xml, notRunCase), total - ran) << xml;
  std::smatch skipped;
  ASSERT_TRUE(std::regex_search(xml, skipped, std::regex("skipped=\"([0-9]+)\""))) << xml;
  EXPECT_EQ(std::stoul(skipped.str(1)), Occurrences(xml, "<skipped ")) << xml;
  EXPECT_NE(xml.find("name=\"instance-life\" time=\"0.000\">" + notRunCase), std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<property name=\"interrupted\" value=\"true\"/>"), std::string::npos);
}

TEST_F(CheckTest, JsonAndJunitSayWhatTheTerminalSays) {
  const std::string json = In("results.json"), junit = In("results.xml");
  const Outcome run = Plughost({"check", NOISY_MODULE_PATH, "--level", "4", "--seed", "5", "--only",
                                "determinism,parameters", "--json", json, "--junit", junit});
  ASSERT_EQ(run.status, 1) << run.out << run.err;
  const std::string text = FileText(json);
  EXPECT_TRUE(JsonSyntax(text).WellFormed()) << text;
  for (const char* field :
       {"\"level\": 4", "\"seed\": 5", "\"name\": \"determinism\", \"group\": \"frames\"",
        "\"status\": \"failed\"", "\"seeded\": true", "\"interrupted\": false", "\"notRun\": []"}) {
    EXPECT_NE(text.find(field), std::string::npos) << field << "\n" << text;
  }
  const std::string xml = FileText(junit);
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << xml;
  EXPECT_NE(xml.find("failures=\"1\" errors=\"0\" skipped=\"0\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("name=\"determinism\""), std::string::npos) << xml;
  std::size_t opened = 0, closed = 0;
  for (std::size_t at = 0; (at = xml.find("<testcase ", at)) != std::string::npos; ++at) ++opened;
  for (std::size_t at = 0; (at = xml.find("</testcase>", at)) != std::string::npos; ++at) ++closed;
  EXPECT_EQ(opened, closed);
  EXPECT_EQ(opened, 8u) << xml;  // determinism and the seven parameter checks up to level 4
}

TEST_F(CheckTest, ExitStatusTwoWhenTheChecksCannotRun) {
  const Outcome unloadable = Plughost({"check", NO_ENTRY_MODULE_PATH});
  EXPECT_EQ(unloadable.status, 2) << unloadable.out;
  EXPECT_NE(unloadable.err.find("does not export plugMain"), std::string::npos) << unloadable.err;
  const Outcome unknown = Plughost({"check", Vex(), "--only", "no-such-check"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("no check or group named 'no-such-check'"), std::string::npos)
      << unknown.err;
  const Outcome above = Plughost({"check", Vex(), "--level", "2", "--only", "determinism"});
  EXPECT_EQ(above.status, 2);
  EXPECT_NE(above.err.find("runs from level 3"), std::string::npos) << above.err;
}

// A Windows child writes its standard output as text, every line ending in CR LF; the records
// must read the same as a POSIX child's (they read as failures with empty fields before).
TEST(ChildProtocol, ReadsCrLfLinesAsAWindowsChildWritesThem) {
  const std::string posix =
      "module says hi\n\x1estatus passed\n\x1e"
      "actual a\\nb\n\x1e"
      "end \n";
  const std::string windows =
      "module says hi\r\n\x1estatus passed\r\n\x1e"
      "actual a\\nb\r\n\x1e"
      "end \r\n";
  const std::vector<plughost::check::Record> expected = {
      {"status", "passed"}, {"actual", "a\nb"}, {"end", ""}};
  EXPECT_EQ(plughost::check::ReadRecords(posix), expected);
  EXPECT_EQ(plughost::check::ReadRecords(windows), expected);
}

// What `write` puts on standard output, as the parent reads it from a child (the stream and
// file descriptor 1 both).
template <typename Write>
std::string StandardOutputOf(Write write) {
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  std::FILE* captured = std::tmpfile();
  if (!captured) return "";
  dup2(fileno(captured), STDOUT_FILENO);
  write();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string written(1 << 16, '\0');
  std::rewind(captured);
  written.resize(std::fread(&written[0], 1, written.size(), captured));
  std::fclose(captured);
  return written;
}

// Texts a record must carry whole: line breaks (a record is a line), the escape character, the
// record marker, a zero byte, bytes that are not UTF-8, and the empty text.
const std::vector<std::string> kOddTexts = {
    "",
    "two\nlines",
    "crlf\r\nline\r",
    "back\\slash \\n not a break\\",
    "marker \x1e inside and a zero " + std::string(1, '\0') + " byte",
    "\xff\xfe not UTF-8 \t tab",
    "\n",
};

// What the child writes reads back the same in the parent, whatever bytes the texts hold and
// whatever the module prints between the records.
TEST(ChildProtocol, WhatTheChildWritesTheParentReadsTheSame) {
  for (const std::string& text : kOddTexts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    plughost::check::Result result;
    result.status = plughost::check::Status::kWarning;
    result.expected = text;
    result.actual = "actual " + text;
    result.reason = text + " reason";
    result.seeded = true;
    result.calls = {text, "later call"};
    result.notes = {text};
    const std::string output = StandardOutputOf([&] {
      plughost::check::ReportingSink sink;
      sink.Begin();
      sink.Call("a call before");
      std::printf("module output without a line end");
      sink.Begin();
      sink.Call(text);
      plughost::check::WriteLogLine(text);
      plughost::check::WriteResult(result);
    });
    const std::vector<plughost::check::Record> records = plughost::check::ReadRecords(output);
    plughost::check::Result read;
    ASSERT_TRUE(plughost::check::ReadResult(records, &read)) << output;
    EXPECT_EQ(read.status, result.status);
    EXPECT_EQ(read.expected, result.expected);
    EXPECT_EQ(read.actual, result.actual);
    EXPECT_EQ(read.reason, result.reason);
    EXPECT_TRUE(read.seeded);
    EXPECT_EQ(read.calls, result.calls);
    EXPECT_EQ(read.notes, result.notes);
    EXPECT_EQ(plughost::check::CallsSinceBegin(records), std::vector<std::string>{text});
    EXPECT_EQ(plughost::check::LogLines(records), std::vector<std::string>{text});
  }
}

// The preflight's answers read back apart; a child that stops before the end of a result has
// not finished it.
TEST(ChildProtocol, PreflightAnswersAndAnUnfinishedResultReadBack) {
  const std::string output = StandardOutputOf([] {
    plughost::check::WriteModuleName(kOddTexts[4]);
    plughost::check::WriteNoGL(kOddTexts[1]);
    plughost::check::WriteCannot(kOddTexts[2]);
  });
  const std::vector<plughost::check::Record> records = plughost::check::ReadRecords(output);
  const plughost::check::PreflightAnswer answer = plughost::check::ReadPreflight(records);
  EXPECT_EQ(answer.moduleName, kOddTexts[4]);
  EXPECT_EQ(answer.noGL, kOddTexts[1]);
  EXPECT_EQ(answer.cannot, kOddTexts[2]);
  plughost::check::Result read;
  EXPECT_FALSE(plughost::check::ReadResult(records, &read));
}

// A frame record, written as the crash handler writes it, reads back as the frame: a file path
// with the characters records escape or split on keeps the fields apart, and a C++ symbol is
// shown demangled.
TEST(ChildProtocol, AFrameRecordReadsBackAsItsBacktraceLine) {
  plughost::CrashFrame frame;
  frame.inModule = true;
  frame.address = 0x7f0000001234;
  frame.fileBase = 0x7f0000000000;
  frame.symbolAddress = 0x7f0000001200;
  frame.file = "/odd\\dir\nname\tx/Effect.so";
  frame.symbol = "_ZN6effect4DrawIiEEvT_";
  const std::string written =
      StandardOutputOf([&frame] { plughost::check::WriteFrameRecord(frame); });
  EXPECT_EQ(plughost::check::Backtrace(plughost::check::ReadRecords(written)),
            std::vector<std::string>{"#0 [module] Effect.so: void effect::Draw<int>(int)+0x34"})
      << written;
}

// The crash handler's own demangling takes plain qualified names apart and leaves the rest as
// they are, for a frame line to show mangled.
TEST(CrashFrames, SimpleNamesAreDemangledInPlaceAndOthersLeftAlone) {
  struct Case {
    const char* mangled;
    const char* shown;  // null: left alone
  };
  const Case cases[] = {
      {"_ZN11crashplugin19WriteThroughNowhereEv", "crashplugin::WriteThroughNowhere()"},
      {"_Z4drawPfi", "draw(...)"},
      {"_ZNK6effect5Scene4SizeEv", "effect::Scene::Size()"},
      {"_ZN6effect5SceneC2Ev", "effect::Scene::Scene()"},
      {"_ZN6effect5SceneD1Ev", "effect::Scene::~Scene()"},
      {"_ZNSt6vectorIiE9push_backEi", nullptr},  // a template
      {"_ZN6effect4DrawEv.cold", nullptr},
      {"_ZN6effect99DrawEv", nullptr},  // a length past the end
      {"plugMain", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    char out[64] = "untouched";
    EXPECT_EQ(plughost::DemangleSimply(c.mangled, out, sizeof out), c.shown != nullptr)
        << c.mangled;
    EXPECT_STREQ(out, c.shown ? c.shown : "untouched") << c.mangled;
  }
}

}  // namespace

// The numbered steps a fuzz or replay run prints ("   3. write 1 Level 1").
std::vector<std::string> PrintedSteps(const std::string& out) {
  std::vector<std::string> steps;
  const std::regex line("\n +[0-9]+\\. ([a-z]+ [^\n]*?)(   <- [a-z ]+)?(?=\n)");
  for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
    steps.push_back(it->str(1));
  }
  return steps;
}

std::string ReplayFileOf(const std::string& out) {
  std::smatch match;
  return std::regex_search(out, match, std::regex("replay file: ([^\n]+)")) ? match.str(1) : "";
}

// The probe crashes only on the second frame after a resize to an odd width and a write of Level
// at 0.9 or above: the fuzzer finds that order, shrinks it to those steps, finds it again from
// the same seed, and its replay file crashes again; without the write the steps pass.
TEST_F(CheckTest, FuzzFindsAnOrderNoCheckMakesShrinksItAndReplaysIt) {
  const std::vector<std::string> fuzz = {
      "check", CRASH_AFTER_ORDER_MODULE_PATH, "--fuzz", "--duration", "20", "--seed", "1"};
  const Outcome found = Plughost(fuzz);
  ASSERT_EQ(found.status, 1) << found.out << found.err;
  EXPECT_NE(found.out.find("seed 1"), std::string::npos) << found.out;
  EXPECT_EQ(StatusOf(found.out, "fuzz"), "crashed") << found.out;
  const std::vector<std::string> steps = PrintedSteps(found.out);
  ASSERT_LE(steps.size(), 6u) << found.out;
  const std::string shown = testing::PrintToString(steps);
  EXPECT_TRUE(std::regex_search(shown, std::regex("resize \\d [0-9]*[13579]x"))) << shown;
  EXPECT_TRUE(std::regex_search(shown, std::regex("write \\d Level .*frame .*frame"))) << shown;
  EXPECT_NE(found.out.find("<- crashed"), std::string::npos) << found.out;

  const Outcome again = Plughost(fuzz);
  EXPECT_EQ(PrintedSteps(again.out), steps) << again.out;

  const std::string replayFile = ReplayFileOf(found.out);
  ASSERT_FALSE(replayFile.empty()) << found.out;
  const Outcome replayed =
      Plughost({"check", CRASH_AFTER_ORDER_MODULE_PATH, "--replay", replayFile});
  EXPECT_EQ(replayed.status, 1) << replayed.out << replayed.err;
  EXPECT_EQ(StatusOf(replayed.out, "fuzz"), "crashed") << replayed.out;
  EXPECT_EQ(PrintedSteps(replayed.out), steps) << replayed.out;

  std::string withoutWrite;
  for (const std::string& step : steps) {
    if (step.rfind("write", 0) != 0) withoutWrite += step + "\n";
  }
  std::ofstream(In("passing.steps")) << withoutWrite;
  const Outcome passes =
      Plughost({"check", CRASH_AFTER_ORDER_MODULE_PATH, "--replay", In("passing.steps")});
  EXPECT_EQ(passes.status, 0) << passes.out << passes.err;
  EXPECT_EQ(StatusOf(passes.out, "fuzz"), "passed") << passes.out;
  std::remove(replayFile.c_str());
}

TEST_F(CheckTest, FuzzingTheEffectFindsNothing) {
  const Outcome run = Plughost({"check", Vex(), "--fuzz", "--duration", "5", "--seed", "7"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(std::regex_search(run.out, std::regex("fuzz VEX ASCII: [1-9][0-9]* sequences, "
                                                    "[0-9]+ steps, nothing found")))
      << run.out;
}

// A replay file that is not one is refused before anything runs, naming the line.
TEST_F(CheckTest, ReplayRefusesAFileThatIsNotSteps) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"create 0 64x48\nfly 0\n", "line 2: not a step: fly 0"},
      {"# a comment\ncreate 0 64x48\nframe 0 nan rgba12\n", "line 3: not a step"},
      {"create 0 0x48\n", "line 1: not a step"},
      {"create 0 64x48\nframe 1 0 rgba8\n", "line 2: slot 1 has no instance"},
      {"create 0 64x48\ncreate 0 64x48\n", "line 2: slot 0 has an instance already"},
      {"create 0 64x48\nwrite 0 Level\n", "line 2: not a step"},
  };
  for (const auto& c : cases) {
    std::ofstream(In("bad.steps")) << c.text;
    const Outcome run = Plughost({"check", PROBE_MODULE_PATH, "--replay", In("bad.steps")});
    EXPECT_EQ(run.status, 2) << c.text << run.out << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.text << run.err;
  }
}

// Ctrl-C in the middle of a sequence (the module hangs in its first frame) ends its child and
// the fuzzing, as it ends a run of checks.
TEST_F(CheckTest, CtrlCStopsTheFuzzing) {
  const std::string terminal = InterruptedCheck("--fuzz --seed 1", ": fuzz for ", "sleep 1; ");
  EXPECT_NE(terminal.find(": interrupted after 0 sequences, 0 steps, nothing found"),
            std::string::npos)
      << terminal;
}
