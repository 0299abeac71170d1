/*
 * Builds identities on Windows from an opened handle: an existing file's volume serial and file
 * index (high and low halves); else its folder's identity plus the upper-cased name without
 * trailing dots and spaces; else the whole upper-cased path. Paths are widened to UTF-16 for the
 * wide calls and names are turned back into UTF-8 text.
 */
#include <windows.h>

#include <string>

#include "client/Win32Text.h"
#include "tools/plughost/platform/FileIdentity.h"

namespace plughost {

using client::WidenText;

namespace {
bool Identify(const std::wstring& path, std::string* identity) {
  // No access asked: the file's attributes only, which even a file open elsewhere gives; the
  // backup flag opens folders too.
  const HANDLE file =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(file, &information) != 0;
  // The handle is closed before the result is checked, so a failed query does not keep it open.
  CloseHandle(file);
  if (!known) return false;
  *identity = "file " + std::to_string(information.dwVolumeSerialNumber) + ":" +
              std::to_string(information.nFileIndexHigh) + ":" +
              std::to_string(information.nFileIndexLow);
  return true;
}

// The name as a case-insensitive file system compares it.
std::string CaseFolded(const std::wstring& name) {
  std::wstring upper = name;
  if (!upper.empty()) {
    // LCMapStringW upper-cases into a copy of the same length; an empty name skips the call and
    // comes out as ''.
    LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, name.c_str(), static_cast<int>(name.size()),
                 &upper[0], static_cast<int>(upper.size()));
  }
  // The first call measures the UTF-8 length and the second writes it; a failed measure (0) gives
  // an empty name.
  const int size = WideCharToMultiByte(CP_UTF8, 0, upper.data(), static_cast<int>(upper.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, upper.data(), static_cast<int>(upper.size()), &text[0], size,
                        nullptr, nullptr);
  }
  return text;
}
}  // namespace

std::string FileIdentity(const std::string& path) {
  const std::wstring wide = WidenText(path);
  std::string identity;
  if (Identify(wide, &identity)) return identity;
  const std::size_t separator = wide.find_last_of(L"\\/:");
  // A drive-relative path such as 'C:out.mp4' splits at the colon, and 'C:' becomes 'C:.', the
  // current folder on that drive.
  const std::wstring folder =
      separator == std::wstring::npos
          ? L"."
          : wide.substr(0, separator + 1) + (wide[separator] == L':' ? L"." : L"");
  const std::wstring name = separator == std::wstring::npos ? wide : wide.substr(separator + 1);
  // Windows drops trailing dots and spaces from a name it creates.
  std::wstring stored = name;
  while (!stored.empty() && (stored.back() == L'.' || stored.back() == L' ')) stored.pop_back();
  // E.g. 'out.mp4. ' is stored as 'out.mp4', so it gets the same identity as 'OUT.MP4' in that
  // folder.
  if (Identify(folder, &identity)) return identity + "/" + CaseFolded(stored);
  return "path " + CaseFolded(wide);
}

}  // namespace plughost
