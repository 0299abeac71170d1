/*
 * Sorts a file by its first bytes into empty, picture, retired picture or other, in that order of
 * checks. Failing to open the file is the only failure; a short read still gets a class.
 */
#include "tools/plughost/sources/InputFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tools/plughost/pictures/PictureDecoding.h"

namespace plughost {

bool ReadInputFileStart(const std::string& path, InputFileStart* start, std::string* reason) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *reason = std::strerror(errno);
    return false;
  }
  std::uint8_t head[kPictureSignatureBytes] = {};
  // A shorter file fills only part of `head`, and the signature checks are given the real count.
  const std::size_t headBytes = std::fread(head, 1, sizeof head, file);  // 0 for a folder
  std::fclose(file);
  if (headBytes == 0) {
    *start = InputFileStart::kEmpty;
  } else if (HasPictureSignature(head, headBytes)) {
    *start = InputFileStart::kPicture;
  } else if (HasRetiredPictureSignature(head, headBytes)) {
    *start = InputFileStart::kRetiredPicture;
  } else {
    *start = InputFileStart::kOther;
  }
  return true;
}

}  // namespace plughost
