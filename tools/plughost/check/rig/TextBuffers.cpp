#include "tools/plughost/check/rig/TextBuffers.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "client/ModuleCall.h"

namespace plughost::check {

namespace {

// The sizes handed; 0 must be refused. 7 is shorter than most texts, 4096 longer.
constexpr std::uint32_t kFetchSizes[] = {0, 1, 2, 7, 4096};
constexpr std::uint32_t kLargestFetch = 4096;
// The size sent with the null buffer: one a module would copy a text into.
constexpr std::uint32_t kNullBufferSize = 64;
// Bytes after the buffer that must come back as they were handed.
constexpr std::size_t kGuardBytes = 64;
// What every byte of the buffer and the guard holds before the call: not a terminator, so that
// a terminator the module writes shows.
constexpr unsigned char kUnwritten = 0xA5;

const char* CodeName(FunctionCode code) {
  return client::NameOfCall(code).code;
}

std::string Byte(unsigned char value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// The call as the check notes it: "FetchSharedText of parameter 3 into a 7-byte buffer".
std::string FetchCall(FunctionCode code, std::uint32_t id, std::uint32_t size, bool nullBuffer) {
  return std::string(CodeName(code)) + " of parameter " + std::to_string(id) +
         (nullBuffer ? " with a null buffer of size " + std::to_string(size)
                     : " into a " + std::to_string(size) + "-byte buffer");
}

// One fetch: `bytes` holds the buffer and its guard as the module left them.
HostWord Fetch(CheckContext& context, FunctionCode code, std::uint32_t id, void* instance,
               std::uint32_t size, bool nullBuffer, std::vector<unsigned char>* bytes) {
  bytes->assign(size + kGuardBytes, kUnwritten);
  TextFetchRequest request{id, 0, nullBuffer ? nullptr : reinterpret_cast<char*>(bytes->data()),
                           size};
  context.Call(FetchCall(code, id, size, nullBuffer));
  return context.Module().CallWith(code, &request, instance);
}

// "" when nothing from `from` on was written; else the first byte written and how many.
std::string WrittenFrom(const std::vector<unsigned char>& bytes, std::size_t from) {
  std::size_t count = 0, first = 0;
  for (std::size_t i = bytes.size(); i-- > from;) {
    if (bytes[i] == kUnwritten) continue;
    ++count;
    first = i;
  }
  if (count == 0) return "";
  return std::to_string(count) + (count == 1 ? " byte" : " bytes") + " from byte " +
         std::to_string(first) + " on (" + Byte(kUnwritten) + " became " + Byte(bytes[first]) + ")";
}

bool Refused(CheckContext& context, FunctionCode code, std::uint32_t id, void* instance,
             std::uint32_t size, bool nullBuffer) {
  std::vector<unsigned char> bytes;
  const HostWord answer = Fetch(context, code, id, instance, size, nullBuffer, &bytes);
  const std::string what = nullBuffer ? "a null buffer" : "a buffer of size 0";
  if (static_cast<std::uint32_t>(answer) != kFailure) {
    context.Fail(std::string(CodeName(code)) + " refuses " + what + " with the failure word",
                 "it answered " + Word(answer));
    return false;
  }
  const std::string written = nullBuffer ? "" : WrittenFrom(bytes, 0);
  if (written.empty()) return true;
  context.Fail(std::string(CodeName(code)) + " writes nothing into " + what, "it wrote " + written);
  return false;
}

bool KeptWithin(CheckContext& context, FunctionCode code, std::uint32_t id, void* instance,
                std::uint32_t size) {
  std::vector<unsigned char> bytes;
  const HostWord answer = Fetch(context, code, id, instance, size, false, &bytes);
  const std::uint32_t status = static_cast<std::uint32_t>(answer);
  const std::string call = FetchCall(code, id, size, false);
  if (status != kSuccess && status != kFailure) {
    context.Fail(call + " answers success (0) or the failure word", "it answered " + Word(answer));
    return false;
  }
  const std::string past = WrittenFrom(bytes, size);
  if (!past.empty()) {
    context.Fail(call + " writes at most the " + std::to_string(size) + " bytes it is given",
                 "it wrote past the buffer's end: " + past);
    return false;
  }
  if (status == kSuccess && size == kLargestFetch) {
    const bool anyWritten = !WrittenFrom(bytes, 0).empty();
    if (anyWritten && std::memchr(bytes.data(), '\0', size) == nullptr) {
      context.Warn(call +
                   " copied a text with no terminator after it; a host must zero its "
                   "buffer before the call and keep its last byte for the terminator");
    }
  }
  return true;
}

}  // namespace

std::string TextFault(const char* text, std::size_t limit) {
  const std::size_t length = strnlen(text, limit);
  if (length == limit) return "no terminator within " + std::to_string(limit) + " bytes";
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      return "control character " + std::to_string(c) + " at byte " + std::to_string(i);
    }
  }
  return "";
}

std::string FetchSizesText() {
  std::string text;
  for (const std::uint32_t size : kFetchSizes) {
    text += (text.empty() ? "" : ", ") + std::to_string(size);
  }
  return text + " bytes and a null buffer";
}

bool FetchAllSizes(CheckContext& context, FunctionCode code, std::uint32_t id, void* instance) {
  if (!Refused(context, code, id, instance, 0, false)) return false;
  if (!Refused(context, code, id, instance, kNullBufferSize, true)) return false;
  for (const std::uint32_t size : kFetchSizes) {
    if (size != 0 && !KeptWithin(context, code, id, instance, size)) return false;
  }
  return true;
}

}  // namespace plughost::check
