// Which file a path names, as the file system sees it: two paths with the same identity are one
// file, however they are spelled (links, "..", letter case on Windows, drive letters). Used to
// refuse an output that would replace an input, or two outputs that would land on one file.
#pragma once

#include <string>
#include <vector>

namespace plughost {

// An existing file: its device and inode (POSIX) or volume and file ID (Windows). A file yet to
// be made: its folder's identity and its name (compared without letter case on Windows, whose
// file systems ignore it). A path whose folder is missing too: the path itself.
std::string FileIdentity(const std::string& path);

// Why these outputs cannot be written, in one line: an output that is one of `inputs` (it would
// replace it), or two outputs that are one file. "" when every output is a file of its own.
std::string OutputClash(const std::vector<std::string>& outputs,
                        const std::vector<std::string>& inputs);

}  // namespace plughost
