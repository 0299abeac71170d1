// The texts a module hands a host: those it answers by pointer (the extended info's texts,
// display texts), which must end within a sane length and hold no control character; and those
// it copies into a buffer of the host's (FetchSharedText, FetchInstanceText), which must stay
// within the size the host gives. A host sizes its buffer and trusts the module to keep to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/plughost/check/rig/CheckContext.h"

namespace plughost::check {

// Empty when `text` is terminated within `limit` bytes and has no control character; else what
// is wrong ("no terminator within 16 bytes", "control character 10 at byte 3").
std::string TextFault(const char* text, std::size_t limit);

// The buffer sizes FetchAllSizes hands the module, for Intensity texts and the docs.
std::string FetchSizesText();

// `code` (FetchSharedText or FetchInstanceText) of parameter `id` on `instance` (null for the
// prototype), into buffers of 0, 1, 2, 7 and 4096 bytes followed by guard bytes, and with a null
// buffer. A zero size or a null buffer must be refused with the failure word and nothing
// written; any other size answered with success or the failure word, nothing written past it.
// False after failing the check. A text copied into the largest buffer with no terminator after
// it is allowed (the interface copies at most the size, with no terminator) but warned of: the
// host must zero its buffer and keep its last byte.
bool FetchAllSizes(CheckContext& context, FunctionCode code, std::uint32_t id, void* instance);

}  // namespace plughost::check
