#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "client/Win32Text.h"
#include "tools/plughost/platform/OutputFile.h"

namespace plughost {

using client::SystemErrorText;
using client::WidenText;

namespace {
// One WriteFile call moves at most this much (it takes a DWORD).
constexpr std::size_t kMaximumTransfer = 1 << 30;

// Writes all of `source` into the open `destination`.
bool CopyInto(const std::string& source, HANDLE destination, const std::string& shownName,
              std::string* error) {
  const HANDLE from = CreateFileW(WidenText(source).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (from == INVALID_HANDLE_VALUE) {
    *error = "cannot read '" + source + "': " + SystemErrorText(GetLastError());
    return false;
  }
  std::vector<unsigned char> chunk(1 << 20);
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(from, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
      *error = "cannot read '" + source + "': " + SystemErrorText(GetLastError());
      ok = false;
      break;
    }
    if (got == 0) break;
    DWORD put = 0;
    if (!WriteFile(destination, chunk.data(), got, &put, nullptr) || put != got) {
      *error = "cannot write '" + shownName + "': " + SystemErrorText(GetLastError());
      ok = false;
      break;
    }
  }
  CloseHandle(from);
  return ok;
}

// The name the open `file` has after every link on the way to it was followed, as a path the
// ANSI functions take: without the \\?\ prefix, and only when it survives the code page.
bool FinalPath(HANDLE file, std::string* path) {
  std::wstring wide(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, &wide[0], static_cast<DWORD>(wide.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length >= wide.size()) {
    wide.assign(length + 1, L'\0');
    length = GetFinalPathNameByHandleW(file, &wide[0], static_cast<DWORD>(wide.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  if (length == 0 || length >= wide.size()) return false;
  wide.resize(length);
  if (wide.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    wide = L"\\\\" + wide.substr(8);
  } else if (wide.rfind(L"\\\\?\\", 0) == 0) {
    wide = wide.substr(4);
  }
  const int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  if (size <= 0) return false;
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &narrow[0], size,
                      nullptr, nullptr);
  if (WidenText(narrow) != wide) return false;
  *path = narrow;
  return true;
}

// The device a name stands for whatever its folder and extension ("nul.png", "C:\\x\\COM1.txt"),
// in capitals; "" for a file name. Windows opens the device for such a name: a picture written
// to COM1 goes to the serial port and no file appears.
std::string DeviceName(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/:");
  std::string name = path.substr(separator == std::string::npos ? 0 : separator + 1);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (name == device) return name;
  }
  const bool numbered = name.size() == 4 && name[3] >= '1' && name[3] <= '9' &&
                        (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0);
  return numbered ? name : "";
}

}  // namespace

bool InspectTarget(const std::string& path, OutputTarget* target, std::string* error) {
  target->path = path;
  const std::string device = DeviceName(path);
  if (!device.empty()) {
    *error = "cannot write '" + path + "': " + device +
             " is a device's name on Windows, not a file's; name the output otherwise";
    return false;
  }
  const DWORD attributes = GetFileAttributesW(WidenText(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *error = "cannot write '" + path + "': it is a folder";
    return false;
  }
  const bool link =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  // Opened through any links to the file they end at.
  const HANDLE file = CreateFileW(WidenText(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (link) {
      // A link whose file is missing: replacing the name would replace the link, and the name it
      // points to is only known from its reparse data, so nothing is written.
      *error = "cannot write '" + path + "': it is a link to a file that cannot be opened (" +
               SystemErrorText(GetLastError()) + ")";
      return false;
    }
    target->kind = OutputTarget::Kind::kNew;
    return true;
  }
  // The NUL device, consoles and named pipes are written into, never replaced.
  const DWORD type = GetFileType(file);
  BY_HANDLE_FILE_INFORMATION information{};
  const bool shared = type == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
                      information.nNumberOfLinks > 1;
  std::string resolved;
  const bool found = type == FILE_TYPE_DISK && FinalPath(file, &resolved);
  CloseHandle(file);
  if (found) {
    target->path = resolved;
  } else if (link) {
    *error = "cannot write '" + path + "': the file its link points to has no name to write to";
    return false;
  }
  target->kind = type != FILE_TYPE_DISK ? OutputTarget::Kind::kStream
                 : shared               ? OutputTarget::Kind::kSharedFile
                                        : OutputTarget::Kind::kFile;
  return true;
}

ExclusiveCreate CreateFileExclusively(const std::string& path, std::string* error) {
  // CREATE_NEW fails on a name that exists, as O_EXCL does.
  const HANDLE file = CreateFileW(WidenText(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return ExclusiveCreate::Created;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return ExclusiveCreate::Taken;
  *error = SystemErrorText(code);
  return ExclusiveCreate::Failed;
}

unsigned long CurrentProcessNumber() {
  return GetCurrentProcessId();
}

bool OutputFile::WriteAll(const void* data, std::size_t size, std::string* error) {
  const HANDLE file = CreateFileW(WidenText(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                                  TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot write '" + temporary + "': " + SystemErrorText(GetLastError());
    return false;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    DWORD put = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(size - done, kMaximumTransfer));
    if (!WriteFile(file, bytes + done, wanted, &put, nullptr) || put == 0) {
      *error = "cannot write '" + target + "': " + SystemErrorText(GetLastError());
      CloseHandle(file);
      return false;
    }
    done += put;
  }
  if (!CloseHandle(file)) {
    *error = "cannot write '" + target + "': " + SystemErrorText(GetLastError());
    return false;
  }
  return true;
}

// MoveFileEx replaces the file in one step where std::rename refuses an existing one. Every
// step works on the file the links end at (where.path); messages name what the user gave.
bool OutputFile::PutInPlace(const OutputTarget& where, std::string* error) {
  if (where.kind == OutputTarget::Kind::kStream || where.kind == OutputTarget::Kind::kSharedFile) {
    const HANDLE into = CreateFileW(
        WidenText(where.path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
        where.kind == OutputTarget::Kind::kSharedFile ? TRUNCATE_EXISTING : OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (into == INVALID_HANDLE_VALUE) {
      *error = "cannot write '" + target + "': " + SystemErrorText(GetLastError());
      return false;
    }
    const bool copied = CopyInto(temporary, into, target, error);
    CloseHandle(into);
    Discard();
    return copied;
  }
  if (!MoveFileExW(WidenText(temporary).c_str(), WidenText(where.path).c_str(),
                   MOVEFILE_REPLACE_EXISTING)) {
    *error = "cannot write '" + target + "': " + SystemErrorText(GetLastError());
    return false;
  }
  ForgetTemporary();
  return true;
}

void OutputFile::Discard() {
  if (!temporary.empty()) DeleteFileW(WidenText(temporary).c_str());
  ForgetTemporary();
}

}  // namespace plughost
