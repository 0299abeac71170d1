// The check a module file passes before it reaches the loader, on small files made here (each
// naming one fault in the headers it reads) and on cut copies of the built module; and the
// clearing of private-copy folders left by processes that have ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "client/ModuleFile.h"
#include "client/PrivateCopyFolder.h"
#include "tests/support/LoadedModule.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using client::ModuleFormat;

void Put(Bytes& bytes, std::size_t at, std::uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) bytes[at + i] = static_cast<unsigned char>(value >> 8 * i);
}

// A 64-bit ELF file of 512 bytes: one program header, a loadable segment over the whole file.
Bytes SmallElf64() {
  Bytes bytes(0x200, 0);
  bytes[0] = 0x7f, bytes[1] = 'E', bytes[2] = 'L', bytes[3] = 'F';
  bytes[4] = 2, bytes[5] = 1, bytes[6] = 1;
  Put(bytes, 32, 64, 8);  // program header table at 64
  Put(bytes, 54, 56, 2);  // of 56-byte entries
  Put(bytes, 56, 1, 2);   // one of them
  Put(bytes, 64, 1, 4);   // loadable
  Put(bytes, 64 + 32, 0x200, 8);
  return bytes;
}

// The same as a 32-bit file.
Bytes SmallElf32() {
  Bytes bytes(0x200, 0);
  bytes[0] = 0x7f, bytes[1] = 'E', bytes[2] = 'L', bytes[3] = 'F';
  bytes[4] = 1, bytes[5] = 1, bytes[6] = 1;
  Put(bytes, 28, 52, 4);
  Put(bytes, 42, 32, 2);
  Put(bytes, 44, 1, 2);
  Put(bytes, 52, 1, 4);
  Put(bytes, 52 + 16, 0x200, 4);
  return bytes;
}

// A 1 KiB PE file: headers in the first 512 bytes, one section's raw data in the rest.
constexpr std::size_t kPeHeader = 0x40, kPeOptional = 0x58, kPeSections = 0x58 + 240;
Bytes SmallPe() {
  Bytes bytes(0x400, 0);
  bytes[0] = 'M', bytes[1] = 'Z';
  Put(bytes, 0x3c, kPeHeader, 4);
  bytes[kPeHeader] = 'P', bytes[kPeHeader + 1] = 'E';
  Put(bytes, kPeHeader + 4, 0x8664, 2);
  Put(bytes, kPeHeader + 6, 1, 2);     // sections
  Put(bytes, kPeHeader + 20, 240, 2);  // optional header size
  Put(bytes, kPeOptional, 0x20b, 2);
  Put(bytes, kPeOptional + 60, 0x200, 4);  // size of headers
  Put(bytes, kPeSections + 16, 0x200, 4);  // raw data size
  Put(bytes, kPeSections + 20, 0x200, 4);  // and place
  return bytes;
}

class ModuleFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / (std::string("module-file-test-") + test->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  fs::path dir;
};

struct FileCase {
  const char* name;
  std::function<Bytes()> make;
  ModuleFormat format;
  const char* refusal;  // a part of the reason, or null when the file is to pass
};

void PrintTo(const FileCase& c, std::ostream* out) {
  *out << c.name;
}

class ModuleFileCaseTest : public ModuleFileTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ModuleFileCaseTest, RefusesWhatReachesPastTheEndAndPassesTheRest) {
  const FileCase& c = GetParam();
  const std::string path = Write("module", c.make());
  std::string error;
  EXPECT_EQ(client::CheckModuleFile(path, c.format, &error), c.refusal == nullptr) << error;
  if (c.refusal) {
    EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
  }
}

template <typename Change>
std::function<Bytes()> Changed(Bytes (*make)(), Change change) {
  return [make, change] {
    Bytes bytes = make();
    change(bytes);
    return bytes;
  };
}

constexpr std::uint64_t kNearTheTop = ~std::uint64_t{0} - 8;

const FileCase kFileCases[] = {
    {"WholeElf64", SmallElf64, ModuleFormat::kElf, nullptr},
    {"WholeElf32", SmallElf32, ModuleFormat::kElf, nullptr},
    {"WholePe", SmallPe, ModuleFormat::kPe, nullptr},
    {"NeitherFormatIsLeftToTheLoader",
     [] {
       return Bytes{'t', 'e', 'x', 't', '\n'};
     },
     ModuleFormat::kElf, nullptr},
    {"TextAsAWindowsModule",
     [] {
       return Bytes{'t', 'e', 'x', 't', '\n'};
     },
     ModuleFormat::kPe, "not a Windows DLL"},
    {"EmptyAsALinuxModule", [] { return Bytes{}; }, ModuleFormat::kElf, "the file is empty"},
    {"EmptyAsAWindowsModule", [] { return Bytes{}; }, ModuleFormat::kPe, "the file is empty"},
    {"Elf64SegmentPastTheEnd", Changed(SmallElf64, [](Bytes& b) { Put(b, 96, 0x201, 8); }),
     ModuleFormat::kElf, "its loadable segment 0 takes 513 bytes from byte 0"},
    {"Elf32SegmentPastTheEnd", Changed(SmallElf32, [](Bytes& b) { Put(b, 68, 0x201, 4); }),
     ModuleFormat::kElf, "its loadable segment 0 takes 513 bytes"},
    {"SegmentOffsetOverflows",
     Changed(SmallElf64, [](Bytes& b) { Put(b, 72, kNearTheTop, 8), Put(b, 96, 16, 8); }),
     ModuleFormat::kElf, "loadable segment 0"},
    {"ProgramTableOffsetOverflows",
     Changed(SmallElf64, [](Bytes& b) { Put(b, 32, kNearTheTop, 8); }), ModuleFormat::kElf,
     "program header table"},
    {"ProgramEntriesTooSmall", Changed(SmallElf64, [](Bytes& b) { Put(b, 54, 0, 2); }),
     ModuleFormat::kElf, "program headers are 0 bytes"},
    {"SectionTablePastTheEnd",
     Changed(SmallElf64,
             [](Bytes& b) { Put(b, 40, 0x1c0, 8), Put(b, 58, 64, 2), Put(b, 60, 2, 2); }),
     ModuleFormat::kElf, "its section header table takes 128 bytes from byte 448"},
    {"ExtendedSectionCountBeyondAnyFile",
     Changed(SmallElf64,
             [](Bytes& b) {
               Put(b, 40, 0x100, 8), Put(b, 58, 64, 2), Put(b, 60, 0, 2);
               Put(b, 0x100 + 32, std::uint64_t{1} << 61, 8);
             }),
     ModuleFormat::kElf, "section headers"},
    {"PeHeaderOffsetPastTheEnd", Changed(SmallPe, [](Bytes& b) { Put(b, 0x3c, 0xfffffff0, 4); }),
     ModuleFormat::kPe, "its PE header takes 24 bytes from byte 4294967280"},
    {"PeWithoutSignature", Changed(SmallPe, [](Bytes& b) { b[kPeHeader] = 'X'; }),
     ModuleFormat::kPe, "no PE header"},
    {"PeHeadersPastTheEnd", Changed(SmallPe, [](Bytes& b) { Put(b, kPeOptional + 60, 0x401, 4); }),
     ModuleFormat::kPe, "its headers take 1025 bytes"},
    {"PeSectionTablePastTheEnd",
     Changed(SmallPe, [](Bytes& b) { Put(b, kPeHeader + 6, 0xffff, 2); }), ModuleFormat::kPe,
     "section table"},
    {"PeSectionDataPastTheEnd",
     Changed(SmallPe, [](Bytes& b) { Put(b, kPeSections + 20, 0x201, 4); }), ModuleFormat::kPe,
     "its section 0 takes 512 bytes from byte 513"},
    {"WindowsModuleOnLinux", SmallPe, ModuleFormat::kElf,
     "a Windows module (a DLL): use plughost.exe"},
    {"LinuxModuleOnWindows", SmallElf64, ModuleFormat::kPe, "a Linux module"},
};

INSTANTIATE_TEST_SUITE_P(Files, ModuleFileCaseTest, ::testing::ValuesIn(kFileCases),
                         [](const ::testing::TestParamInfo<FileCase>& info) {
                           return std::string(info.param.name);
                         });

// A build cut anywhere, as a linker still writing it leaves it, never reaches the loader.
TEST_F(ModuleFileTest, EveryCutOfTheBuiltModuleIsRefusedAndTheWholeOnePasses) {
  std::ifstream file(testsupport::VexModulePath(), std::ios::binary);
  const Bytes whole((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GT(whole.size(), 4096u);
  std::string error;
  EXPECT_TRUE(client::CheckModuleFile(Write("whole", whole), client::NativeModuleFormat(), &error))
      << error;
  std::vector<std::size_t> lengths = {64, 500, 800, 4096, whole.size() - 1};
  for (std::size_t length = 1024; length < whole.size(); length += whole.size() / 61) {
    lengths.push_back(length);
  }
  for (const std::size_t length : lengths) {
    const std::string path = Write("cut", Bytes(whole.begin(), whole.begin() + length));
    EXPECT_FALSE(client::CheckModuleFile(path, client::NativeModuleFormat(), &error)) << length;
    EXPECT_NE(error.find("cut short"), std::string::npos) << length << ": " << error;
  }
}

// SmallPe with an import table in its section (mapped at 0x1000, raw data at 0x200): one
// descriptor for each of `names`, then the one of zeros, then the names.
Bytes PeImporting(const std::vector<std::string>& names) {
  Bytes bytes = SmallPe();
  Put(bytes, kPeOptional + 108, 16, 4);          // data directories
  Put(bytes, kPeOptional + 112 + 8, 0x1000, 4);  // the import table's address
  Put(bytes, kPeSections + 8, 0x200, 4);         // the section's mapped size
  Put(bytes, kPeSections + 12, 0x1000, 4);       // and address
  std::size_t name = 0x100;
  for (std::size_t i = 0; i < names.size(); ++i) {
    Put(bytes, 0x200 + 20 * i + 12, 0x1000 + name, 4);
    Put(bytes, 0x200 + 20 * i + 16, 0x1080, 4);  // the import address table
    std::copy(names[i].begin(), names[i].end(), bytes.begin() + 0x200 + name);
    name += names[i].size() + 1;
  }
  return bytes;
}

// A DLL's imports, read from its import table; a table outside the file's data, or without its
// end within its section, is refused rather than read past.
TEST_F(ModuleFileTest, ImportedDllsAreReadInOrderAndABrokenTableIsRefused) {
  std::vector<std::string> dlls;
  std::string error;
  ASSERT_TRUE(client::ImportedDlls(Write("two", PeImporting({"KERNEL32.dll", "libstdc++-6.dll"})),
                                   &dlls, &error))
      << error;
  EXPECT_EQ(dlls, (std::vector<std::string>{"KERNEL32.dll", "libstdc++-6.dll"}));
  ASSERT_TRUE(client::ImportedDlls(Write("none", SmallPe()), &dlls, &error)) << error;
  EXPECT_TRUE(dlls.empty());

  const struct {
    const char* name;
    Bytes bytes;
    const char* refusal;
  } broken[] = {
      {"OutsideTheSections",
       [] {
         Bytes b = PeImporting({"a.dll"});
         Put(b, kPeOptional + 112 + 8, 0x9000, 4);
         return b;
       }(),
       "outside the file's sections"},
      {"NoEnd",
       [] {
         Bytes b = PeImporting({"a.dll"});
         for (std::size_t at = 0x200 + 20; at + 20 <= 0x400; at += 20) Put(b, at + 12, 0x1100, 4);
         return b;
       }(),
       "runs past its section"},
      {"NameOutside",
       [] {
         Bytes b = PeImporting({"a.dll"});
         Put(b, 0x200 + 12, 0x7000, 4);
         return b;
       }(),
       "cannot be read"},
      {"ElfFile", SmallElf64(), "a Linux module"},
  };
  for (const auto& c : broken) {
    EXPECT_FALSE(client::ImportedDlls(Write(c.name, c.bytes), &dlls, &error)) << c.name;
    EXPECT_NE(error.find(c.refusal), std::string::npos) << c.name << ": " << error;
  }
}

#ifndef _WIN32
// The names a module takes from other libraries: the built module's GLEW calls among them, its
// own exports not.
TEST_F(ModuleFileTest, UndefinedSymbolsAreWhatTheModuleTakesFromOthers) {
  const std::vector<std::string> names = client::UndefinedSymbols(testsupport::VexModulePath());
  const auto has = [&names](const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  EXPECT_TRUE(has("glewInit"));
  EXPECT_FALSE(has("plugMain"));
  EXPECT_TRUE(client::UndefinedSymbols(Write("pe", SmallPe())).empty());
}
#endif

TEST_F(ModuleFileTest, FoldersOfEndedProcessesAreRemovedAndNothingElse) {
  // No system has a process 999999999; this one runs, and so does process 1 on POSIX systems
  // (though the test may not be allowed to signal it).
  std::vector<std::string> kept = {"plughost-modules-" + std::to_string(client::CurrentProcessId()),
                                   "plughost-modules-12ab", "plughost-modules-", "other-999999999"};
#ifndef _WIN32
  kept.push_back("plughost-modules-1");
#endif
  for (const std::string& name : kept) fs::create_directories(dir / name);
  fs::create_directories(dir / "plughost-modules-999999999");
  Write("plughost-modules-999999999/module-copy-0123456789abcdef.so", {1, 2, 3});

  client::RemoveAbandonedCopyFolders(dir);

  EXPECT_FALSE(fs::exists(dir / "plughost-modules-999999999"));
  for (const std::string& name : kept) EXPECT_TRUE(fs::is_directory(dir / name)) << name;
  EXPECT_TRUE(client::ProcessIsRunning(client::CurrentProcessId()));
  EXPECT_FALSE(client::ProcessIsRunning(999999999));
}

}  // namespace
