/*
 * Checks a module file's headers against its size before the platform's loader sees it, and reads
 * names from its tables for error messages. ModuleBytes gives bounds-checked reads at offsets, and
 * Decode turns the bytes it reads into integers in the file's byte order. CheckModuleFile opens
 * the file, tells ELF from PE by the first bytes, and hands off to CheckElf or CheckPe, which walk
 * header, tables and ranges until the first one that runs past the end. MangledExport and
 * UndefinedSymbols find the dynamic symbol table through OpenElfSections and walk it with
 * ForEachDynamicSymbol. ImportedDlls runs CheckModuleFile first, then reads the section table and
 * import directory through ReadPeLayout and maps addresses to file offsets with PeOffset.
 */
#include "client/ModuleFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace client {

namespace {

// The module file read at offsets; every read is checked against the file's size first.
class ModuleBytes {
 public:
  // Takes the size by seeking to the end; a failed tellg gives -1, which is refused so size never
  // wraps to a huge value.
  bool Open(const std::string& path) {
    file.open(path, std::ios::binary);
    if (!file) return false;
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    if (end < 0) return false;
    size = static_cast<std::uint64_t>(end);
    return true;
  }
  std::uint64_t Size() const { return size; }
  // Whether `length` bytes from `offset` lie within the file (without overflowing).
  bool Holds(std::uint64_t offset, std::uint64_t length) const {
    // Comparing length with size first keeps `size - length` from wrapping; size 100, offset 90,
    // length 20 gives 90 <= 80, false, and a huge offset never gets added to anything.
    return length <= size && offset <= size - length;
  }
  bool Read(std::uint64_t offset, unsigned char* out, std::size_t count) {
    if (!Holds(offset, count)) return false;
    // A read that earlier hit the end leaves failbit set, and seekg does nothing on a failed
    // stream; clearing first makes each read independent of the last.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
    // A short read counts as failure, so a caller's buffer is either filled completely or the call
    // is refused.
    return file.gcount() == static_cast<std::streamsize>(count);
  }

 private:
  std::ifstream file;
  std::uint64_t size = 0;
};

// Takes `width` bytes as an unsigned number, most significant first; for little-endian it walks
// from the last byte. Bytes 01 02 give 0x0102 big-endian and 0x0201 little-endian.
std::uint64_t Decode(const unsigned char* bytes, unsigned width, bool bigEndian) {
  std::uint64_t value = 0;
  for (unsigned i = 0; i < width; ++i) {
    value = value << 8 | bytes[bigEndian ? i : width - 1 - i];
  }
  return value;
}

bool Refuse(std::string* error, const std::string& reason) {
  *error = reason;
  return false;
}

// Picks the verb by a trailing 's': "headers" takes "take", "ELF header" and "section 3" take
// "takes".
bool CutShort(std::string* error, const ModuleBytes& bytes, const std::string& what,
              std::uint64_t offset, std::uint64_t length) {
  // "its headers take", "its section table takes".
  const bool plural = !what.empty() && what.back() == 's';
  return Refuse(error, "the file is cut short (a build still being written?): it has " +
                           std::to_string(bytes.Size()) + " bytes, but its " + what +
                           (plural ? " take " : " takes ") + std::to_string(length) +
                           " bytes from byte " + std::to_string(offset));
}

bool Unreadable(std::string* error) {
  return Refuse(error, "cannot read the file");
}

// Where the fields a loader relies on sit in the ELF header, a program header and a section
// header, for 32-bit and 64-bit files. Addresses and offsets are `wordSize` bytes wide.
struct ElfShape {
  // 4 for 32-bit files, 8 for 64-bit; the width of every address and offset field read through
  // this shape.
  unsigned wordSize;
  // headerSize is the bytes read for the whole ELF header; the other two are offsets of the table
  // offsets within it.
  unsigned headerSize, programTableOffset, sectionTableOffset;
  // Offsets within the ELF header of its four 2-byte size and count fields.
  unsigned programEntrySize, programCount, sectionEntrySize, sectionCount;
  // segmentSize is how much of each program header is read; the other two are offsets of its file
  // offset and file size fields.
  unsigned segmentSize, segmentOffset, segmentFileSize;
  // sectionSize is how much of each section header is read; ReadSection derives the offset, link
  // and entry-size fields from these three.
  unsigned sectionSize, sectionSizeField, sectionInfoField;
};
// Values follow ElfShape's field order; a 32-bit section header is read as 40 bytes, a 64-bit one
// as 64.
constexpr ElfShape kElf32{4, 52, 28, 32, 42, 44, 46, 48, 32, 4, 16, 40, 20, 28};
constexpr ElfShape kElf64{8, 64, 32, 40, 54, 56, 58, 60, 56, 8, 32, 64, 32, 44};
constexpr std::uint64_t kSegmentNull = 0;
constexpr std::uint64_t kSegmentLoad = 1;
// A program count equal to this is replaced by the value in the first section header.
constexpr std::uint64_t kManyProgramHeaders = 0xffff;  // the count is in section 0

// The table positions the checks work from, first from the ELF header and then possibly replaced
// by extended counts.
struct ElfTables {
  std::uint64_t programOffset = 0, programEntrySize = 0, programCount = 0;
  std::uint64_t sectionOffset = 0, sectionEntrySize = 0, sectionCount = 0;
};

// Counts too large for the header are kept in the first section header.
bool ReadExtendedCounts(ModuleBytes& bytes, const ElfShape& shape, bool bigEndian,
                        ElfTables* tables, std::string* error) {
  // The first entry is read as shape.sectionSize bytes, so an entry smaller than that would make
  // the read span into the next one.
  if (tables->sectionEntrySize < shape.sectionSize) {
    return Refuse(error, "not a valid ELF file: its section headers are " +
                             std::to_string(tables->sectionEntrySize) + " bytes");
  }
  unsigned char section[64] = {};
  if (!bytes.Holds(tables->sectionOffset, shape.sectionSize)) {
    return CutShort(error, bytes, "section header table", tables->sectionOffset, shape.sectionSize);
  }
  if (!bytes.Read(tables->sectionOffset, section, shape.sectionSize)) return Unreadable(error);
  // Only a zero count is replaced: with a section table present, zero means the real count is in
  // section 0's size field.
  if (tables->sectionCount == 0) {
    tables->sectionCount = Decode(section + shape.sectionSizeField, shape.wordSize, bigEndian);
  }
  // Replaced only when the header holds the 0xffff marker; other counts are kept as read.
  if (tables->programCount == kManyProgramHeaders) {
    tables->programCount = Decode(section + shape.sectionInfoField, 4, bigEndian);
  }
  return true;
}

bool CheckSegments(ModuleBytes& bytes, const ElfShape& shape, bool bigEndian,
                   const ElfTables& tables, std::string* error) {
  // A module without program headers has no segments to check.
  if (tables.programCount == 0) return true;
  if (tables.programEntrySize < shape.segmentSize) {
    return Refuse(error, "not a valid ELF file: its program headers are " +
                             std::to_string(tables.programEntrySize) + " bytes");
  }
  // The count is at most 32 bits wide and the entry size 16, so their product fits in 64 bits.
  if (!bytes.Holds(tables.programOffset, tables.programCount * tables.programEntrySize)) {
    return CutShort(error, bytes, "program header table", tables.programOffset,
                    tables.programCount * tables.programEntrySize);
  }
  for (std::uint64_t i = 0; i < tables.programCount; ++i) {
    // Sized for the larger, 64-bit program header; 32-bit headers use only the first 32 bytes.
    unsigned char segment[56] = {};
    // Entries are stepped by programEntrySize but only segmentSize bytes of each are read, so
    // wider entries from newer tools still work.
    if (!bytes.Read(tables.programOffset + i * tables.programEntrySize, segment,
                    shape.segmentSize)) {
      return Unreadable(error);
    }
    const std::uint64_t type = Decode(segment, 4, bigEndian);
    // Null segments are skipped, so their offset and size fields are never checked.
    if (type == kSegmentNull) continue;
    const std::uint64_t offset = Decode(segment + shape.segmentOffset, shape.wordSize, bigEndian);
    const std::uint64_t length = Decode(segment + shape.segmentFileSize, shape.wordSize, bigEndian);
    // The segment's file range must lie in the file; the message names its index, as in "loadable
    // segment 2".
    if (!bytes.Holds(offset, length)) {
      const std::string what = type == kSegmentLoad ? "loadable segment " : "segment ";
      return CutShort(error, bytes, what + std::to_string(i), offset, length);
    }
  }
  return true;
}

bool CheckSectionTable(const ModuleBytes& bytes, const ElfShape& shape, const ElfTables& tables,
                       std::string* error) {
  // A zero offset or zero count means no section table, so there is nothing to check.
  if (tables.sectionOffset == 0 || tables.sectionCount == 0) return true;
  if (tables.sectionEntrySize < shape.sectionSize) {
    return Refuse(error, "not a valid ELF file: its section headers are " +
                             std::to_string(tables.sectionEntrySize) + " bytes");
  }
  // An extended count may be anything: compare before multiplying.
  if (tables.sectionCount > bytes.Size() / tables.sectionEntrySize) {
    // A 1000-byte file with 64-byte entries has room for 15 at most; a count of 2^40 stops here
    // before its product with the entry size could overflow.
    return Refuse(error, "the file is cut short or broken: it has " + std::to_string(bytes.Size()) +
                             " bytes, but says it has " + std::to_string(tables.sectionCount) +
                             " section headers");
  }
  // After the division test the product is at most the file size, so it cannot wrap.
  if (!bytes.Holds(tables.sectionOffset, tables.sectionCount * tables.sectionEntrySize)) {
    return CutShort(error, bytes, "section header table", tables.sectionOffset,
                    tables.sectionCount * tables.sectionEntrySize);
  }
  return true;
}

bool CheckElf(ModuleBytes& bytes, std::string* error) {
  // Sized for the 64-bit header, the larger of the two.
  unsigned char header[64] = {};
  // Only the 16 identification bytes first, since the class they name decides how much more header
  // there is; the magic was tested by CheckModuleFile.
  if (!bytes.Read(0, header, 16)) return CutShort(error, bytes, "ELF header", 0, 16);
  if (header[4] != 1 && header[4] != 2) {
    return Refuse(error, "not a valid ELF file: unknown class " + std::to_string(header[4]));
  }
  if (header[5] != 1 && header[5] != 2) {
    return Refuse(error, "not a valid ELF file: unknown byte order " + std::to_string(header[5]));
  }
  // Class 2 picks the 64-bit shape and byte order 2 picks big-endian decoding, as the two checks
  // above allow only 1 and 2.
  const ElfShape& shape = header[4] == 2 ? kElf64 : kElf32;
  const bool bigEndian = header[5] == 2;
  if (!bytes.Holds(0, shape.headerSize)) {
    return CutShort(error, bytes, "ELF header", 0, shape.headerSize);
  }
  // The whole header is read into the same buffer, over the identification bytes.
  if (!bytes.Read(0, header, shape.headerSize)) return Unreadable(error);
  const auto field = [&](unsigned at, unsigned width) {
    return Decode(header + at, width, bigEndian);
  };
  ElfTables tables;
  tables.programOffset = field(shape.programTableOffset, shape.wordSize);
  tables.programEntrySize = field(shape.programEntrySize, 2);
  tables.programCount = field(shape.programCount, 2);
  tables.sectionOffset = field(shape.sectionTableOffset, shape.wordSize);
  tables.sectionEntrySize = field(shape.sectionEntrySize, 2);
  tables.sectionCount = field(shape.sectionCount, 2);
  // Extended counts are read only when a section table exists and one count holds its marker.
  if (tables.sectionOffset != 0 &&
      (tables.sectionCount == 0 || tables.programCount == kManyProgramHeaders) &&
      !ReadExtendedCounts(bytes, shape, bigEndian, &tables, error)) {
    return false;
  }
  // Segments are checked before the section table, and the first failure's message is the one
  // returned.
  return CheckSegments(bytes, shape, bigEndian, tables, error) &&
         CheckSectionTable(bytes, shape, tables, error);
}

// The DOS header points at the NT headers: the signature, the file header, the optional
// header (which gives the size of all headers) and the section table.
bool CheckPe(ModuleBytes& bytes, std::string* error) {
  unsigned char dos[64] = {};
  if (!bytes.Holds(0, sizeof dos)) return CutShort(error, bytes, "DOS header", 0, sizeof dos);
  if (!bytes.Read(0, dos, sizeof dos)) return Unreadable(error);
  // The 4 bytes at 0x3c of the DOS header give the NT headers' offset; PE fields are little-endian
  // throughout.
  const std::uint64_t ntOffset = Decode(dos + 0x3c, 4, false);
  // The 4-byte signature and the 20-byte file header that follows it.
  unsigned char nt[24] = {};
  if (!bytes.Holds(ntOffset, sizeof nt)) {
    return CutShort(error, bytes, "PE header", ntOffset, sizeof nt);
  }
  if (!bytes.Read(ntOffset, nt, sizeof nt)) return Unreadable(error);
  if (std::memcmp(nt, "PE\0\0", 4) != 0) {
    return Refuse(error, "not a Windows DLL: it has no PE header");
  }
  // Both at their offsets in the file header plus the 4 signature bytes.
  const std::uint64_t sectionCount = Decode(nt + 6, 2, false);
  const std::uint64_t optionalSize = Decode(nt + 20, 2, false);
  // The optional header follows the file header directly; its size was just read.
  const std::uint64_t optionalOffset = ntOffset + sizeof nt;
  if (!bytes.Holds(optionalOffset, optionalSize)) {
    return CutShort(error, bytes, "optional header", optionalOffset, optionalSize);
  }
  constexpr unsigned kHeadersSizeField = 60;
  unsigned char headersSize[4] = {};
  // Read only when the optional header reaches this field; an optional header of 60 bytes skips
  // the headers-size check.
  if (optionalSize >= kHeadersSizeField + 4) {
    if (!bytes.Read(optionalOffset + kHeadersSizeField, headersSize, 4)) return Unreadable(error);
    const std::uint64_t length = Decode(headersSize, 4, false);
    if (!bytes.Holds(0, length)) return CutShort(error, bytes, "headers", 0, length);
  }
  constexpr unsigned kSectionSize = 40;
  const std::uint64_t tableOffset = optionalOffset + optionalSize;
  // sectionCount is at most 0xffff, so the product stays below 2.7 million and cannot wrap.
  if (!bytes.Holds(tableOffset, sectionCount * kSectionSize)) {
    return CutShort(error, bytes, "section table", tableOffset, sectionCount * kSectionSize);
  }
  for (std::uint64_t i = 0; i < sectionCount; ++i) {
    unsigned char section[kSectionSize] = {};
    if (!bytes.Read(tableOffset + i * kSectionSize, section, kSectionSize)) {
      return Unreadable(error);
    }
    // Size and position of the section's raw data within each 40-byte entry; sections with no raw
    // data are skipped.
    const std::uint64_t length = Decode(section + 16, 4, false);
    const std::uint64_t offset = Decode(section + 20, 4, false);
    if (length != 0 && !bytes.Holds(offset, length)) {
      return CutShort(error, bytes, "section " + std::to_string(i), offset, length);
    }
  }
  return true;
}

// The dynamic symbol table and its string table, read whole; they hold the names a loader
// finds. Tables larger than this are not read: the message they are for can do without.
constexpr std::uint64_t kLargestTable = 16u << 20;
constexpr std::uint64_t kSectionDynamicSymbols = 11;

// The fields of one section header that ForEachDynamicSymbol needs.
struct ElfSection {
  std::uint64_t type = 0, offset = 0, size = 0, link = 0, entrySize = 0;
};

bool ReadSection(ModuleBytes& bytes, const ElfShape& shape, bool bigEndian, const ElfTables& tables,
                 std::uint64_t index, ElfSection* section) {
  // An index past the table, or an entry past the file, ends the caller's search.
  unsigned char entry[64] = {};
  if (index >= tables.sectionCount ||
      !bytes.Read(tables.sectionOffset + index * tables.sectionEntrySize, entry,
                  shape.sectionSize)) {
    return false;
  }
  const auto field = [&](unsigned at, unsigned width) {
    return Decode(entry + at, width, bigEndian);
  };
  section->type = field(4, 4);
  // The offset field is the word before the size field, the link 4 bytes before the info field,
  // and the entry size the entry's last word: 24, 40 and 56 in 64-bit headers, 16, 24 and 36 in
  // 32-bit ones.
  section->offset = field(shape.sectionSizeField - shape.wordSize, shape.wordSize);
  section->size = field(shape.sectionSizeField, shape.wordSize);
  section->link = field(shape.sectionInfoField - 4, 4);
  section->entrySize = field(shape.sectionSize - shape.wordSize, shape.wordSize);
  return true;
}

// An empty vector stands for an empty, oversized or unreadable section; ForEachDynamicSymbol then
// sees no entries or no names.
std::vector<unsigned char> ReadWhole(ModuleBytes& bytes, const ElfSection& section) {
  std::vector<unsigned char> data;
  if (section.size == 0 || section.size > kLargestTable) return data;
  data.resize(static_cast<std::size_t>(section.size));
  if (!bytes.Read(section.offset, data.data(), data.size())) data.clear();
  return data;
}

// Whether `symbol` is the mangled name of a function called `name`: "_Z", then somewhere the
// name's length and the name, not preceded by another digit ("_Z8plugMainjmPv",
// "_ZN2ns8plugMainEjmPv").
bool MangledNameOf(const std::string& symbol, const std::string& name) {
  // Only names beginning with "_Z" are tested.
  if (symbol.rfind("_Z", 0) != 0) return false;
  // The length and name as they appear mangled: "plugMain" becomes "8plugMain".
  const std::string encoded = std::to_string(name.size()) + name;
  for (std::size_t at = symbol.find(encoded, 2); at != std::string::npos;
       at = symbol.find(encoded, at + 1)) {
    // Each match starts at 2 or later, so the byte before it exists; a digit there means a longer
    // length, so "_Z18plugMain..." is no match.
    const char before = symbol[at - 1];
    if (before < '0' || before > '9') return true;
  }
  return false;
}

// Calls `visit(name, defined)` for each symbol of default visibility in the dynamic symbol
// table, in order, until it answers true.
template <typename Visit>
void ForEachDynamicSymbol(ModuleBytes& bytes, const ElfShape& shape, bool bigEndian,
                          const ElfTables& tables, Visit visit) {
  ElfSection symbols, strings;
  std::uint64_t index = 0;
  // Section headers are read from index 0 up; the first dynamic symbol table wins, and a failed
  // read stops the search.
  while (ReadSection(bytes, shape, bigEndian, tables, index, &symbols) &&
         symbols.type != kSectionDynamicSymbols) {
    ++index;
  }
  // The entry must reach st_shndx: 24 bytes in 64-bit files, 16 in 32-bit ones, the size of one
  // symbol in each; the link names the string table.
  if (symbols.type != kSectionDynamicSymbols || symbols.entrySize < shape.wordSize * 2 + 8 ||
      !ReadSection(bytes, shape, bigEndian, tables, symbols.link, &strings)) {
    return;
  }
  const std::vector<unsigned char> table = ReadWhole(bytes, symbols);
  const std::vector<unsigned char> text = ReadWhole(bytes, strings);
  // Where st_other and st_shndx sit: after the name in 64-bit symbols, after the value and
  // size in 32-bit ones.
  const std::size_t otherAt = shape.wordSize == 8 ? 5 : 13;
  // Steps by the table's own entry size and stops before a partial last entry.
  for (std::size_t at = 0; at + symbols.entrySize <= table.size(); at += symbols.entrySize) {
    const std::uint64_t nameAt = Decode(&table[at], 4, bigEndian);
    // The low two bits of st_other give visibility; 0 is default.
    const bool visible = (table[at + otherAt] & 3) == 0;  // default visibility
    // A section index of 0 marks an undefined symbol, one taken from another library.
    const bool defined = Decode(&table[at + otherAt + 1], 2, bigEndian) != 0;
    // Name offset 0 is the empty name; offsets past the string table are skipped, not read.
    if (!visible || nameAt == 0 || nameAt >= text.size()) continue;
    const char* start = reinterpret_cast<const char*>(&text[nameAt]);
    // strnlen stops at the table's end when the last name has no NUL.
    if (visit(std::string(start, strnlen(start, text.size() - nameAt)), defined)) return;
  }
}

// Opens an ELF file and reads where its section table lies; false when it is not ELF or the
// table cannot be read.
bool OpenElfSections(const std::string& path, ModuleBytes* bytes, const ElfShape** shape,
                     bool* bigEndian, ElfTables* tables) {
  unsigned char header[64] = {};
  // Fails on files that are not ELF or too short for the identification bytes, so callers get
  // empty results without a message.
  if (!bytes->Open(path) || !bytes->Read(0, header, 16) ||
      std::memcmp(header,
                  "\x7f"
                  "ELF",
                  4) != 0 ||
      (header[4] != 1 && header[4] != 2)) {
    return false;
  }
  *shape = header[4] == 2 ? &kElf64 : &kElf32;
  *bigEndian = header[5] == 2;
  // Read refuses a file shorter than the header.
  if (!bytes->Read(0, header, (*shape)->headerSize)) return false;
  tables->sectionOffset =
      Decode(header + (*shape)->sectionTableOffset, (*shape)->wordSize, *bigEndian);
  tables->sectionEntrySize = Decode(header + (*shape)->sectionEntrySize, 2, *bigEndian);
  tables->sectionCount = Decode(header + (*shape)->sectionCount, 2, *bigEndian);
  // The section entries must be at least as large as ReadSection reads.
  return tables->sectionOffset != 0 && tables->sectionEntrySize >= (*shape)->sectionSize;
}

// A PE file's sections, to find where an address of the loaded image (an RVA) lies in the file.
struct PeSection {
  // Virtual address and size, then raw data offset and size, as filled in ReadPeLayout.
  std::uint64_t address = 0, mappedSize = 0, offset = 0, fileSize = 0;
};

// The file offset of `rva`, with at most `length` bytes readable from there within its section;
// false when no section's file data holds it.
bool PeOffset(const std::vector<PeSection>& sections, std::uint64_t rva, std::uint64_t* offset,
              std::uint64_t* length) {
  for (const PeSection& section : sections) {
    // A section covers the larger of its two sizes, so an RVA in its zero-filled tail is found and
    // refused here instead of matching a later section: address 0x1000, mapped 0x300, file 0x200,
    // RVA 0x1250 gives into 0x250, past the file data.
    const std::uint64_t size = std::max(section.mappedSize, section.fileSize);
    if (rva < section.address || rva - section.address >= size) continue;
    const std::uint64_t into = rva - section.address;
    if (into >= section.fileSize) return false;  // in the zero-filled tail
    *offset = section.offset + into;
    *length = section.fileSize - into;
    return true;
  }
  return false;
}

// The import directory's RVA (0 when there is none) and the section table, from a file that
// CheckPe has passed.
bool ReadPeLayout(ModuleBytes& bytes, std::uint64_t* importRva, std::vector<PeSection>* sections,
                  std::string* error) {
  unsigned char dos[64] = {}, nt[24] = {}, optional[240] = {};
  if (!bytes.Read(0, dos, sizeof dos)) return Unreadable(error);
  const std::uint64_t ntOffset = Decode(dos + 0x3c, 4, false);
  if (!bytes.Read(ntOffset, nt, sizeof nt)) return Unreadable(error);
  const std::uint64_t sectionCount = Decode(nt + 6, 2, false);
  const std::uint64_t optionalSize = Decode(nt + 20, 2, false);
  const std::uint64_t optionalOffset = ntOffset + sizeof nt;
  // At most 240 bytes of the optional header are kept, enough for the data directories used below.
  const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(optionalSize, 240));
  if (!bytes.Read(optionalOffset, optional, kept)) return Unreadable(error);
  // PE32+ (64-bit) has wider fields before the data directories.
  const bool wide = Decode(optional, 2, false) == 0x20b;
  // countAt is the number of data directories; each directory is 8 bytes, an RVA and a size.
  const unsigned countAt = wide ? 108 : 92, directoriesAt = wide ? 112 : 96;
  constexpr unsigned kImportDirectory = 1;
  *importRva = 0;
  // Both the bytes read and the directory count must reach the import directory; otherwise
  // importRva stays 0, as for a module without imports.
  if (kept >= directoriesAt + 8 * (kImportDirectory + 1) &&
      Decode(optional + countAt, 4, false) > kImportDirectory) {
    *importRva = Decode(optional + directoriesAt + 8 * kImportDirectory, 4, false);
  }
  constexpr unsigned kSectionSize = 40;
  // The section table starts where the optional header ends, by its stated size, not by the bytes
  // kept.
  for (std::uint64_t i = 0; i < sectionCount; ++i) {
    unsigned char entry[kSectionSize] = {};
    if (!bytes.Read(optionalOffset + optionalSize + i * kSectionSize, entry, kSectionSize)) {
      return Unreadable(error);
    }
    sections->push_back({Decode(entry + 12, 4, false), Decode(entry + 8, 4, false),
                         Decode(entry + 20, 4, false), Decode(entry + 16, 4, false)});
  }
  return true;
}

// A NUL-terminated name at `rva`, at most 255 bytes; empty when it cannot be read.
std::string PeName(ModuleBytes& bytes, const std::vector<PeSection>& sections, std::uint64_t rva) {
  std::uint64_t offset = 0, length = 0;
  if (!PeOffset(sections, rva, &offset, &length)) return "";
  char name[256] = {};
  // Limited to 255 bytes and to the section's file data; strnlen ends the name at the first NUL.
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(length, 255));
  if (!bytes.Read(offset, reinterpret_cast<unsigned char*>(name), count)) return "";
  return std::string(name, strnlen(name, count));
}

}  // namespace

// The walk stops at the first defined symbol that matches, so an earlier one wins.
std::string MangledExport(const std::string& path, const std::string& name) {
  ModuleBytes bytes;
  const ElfShape* shape = nullptr;
  bool bigEndian = false;
  ElfTables tables;
  std::string found;
  if (!OpenElfSections(path, &bytes, &shape, &bigEndian, &tables)) return found;
  ForEachDynamicSymbol(bytes, *shape, bigEndian, tables,
                       [&](const std::string& symbol, bool defined) {
                         if (defined && MangledNameOf(symbol, name)) found = symbol;
                         return !found.empty();
                       });
  return found;
}

// The visitor always answers false, so every undefined symbol is collected in table order.
std::vector<std::string> UndefinedSymbols(const std::string& path) {
  ModuleBytes bytes;
  const ElfShape* shape = nullptr;
  bool bigEndian = false;
  ElfTables tables;
  std::vector<std::string> names;
  if (!OpenElfSections(path, &bytes, &shape, &bigEndian, &tables)) return names;
  ForEachDynamicSymbol(bytes, *shape, bigEndian, tables,
                       [&](const std::string& symbol, bool defined) {
                         if (!defined) names.push_back(symbol);
                         return false;
                       });
  return names;
}

// Fixed when this is compiled, not taken from the file.
ModuleFormat NativeModuleFormat() {
#ifdef _WIN32
  return ModuleFormat::kPe;
#else
  return ModuleFormat::kElf;
#endif
}

bool CheckModuleFile(const std::string& path, ModuleFormat expected, std::string* error) {
  ModuleBytes bytes;
  if (!bytes.Open(path)) return Refuse(error, "cannot open the file to read it");
  // The loaders' own words for an empty file name the wrong cause ("not a 64-bit DLL").
  if (bytes.Size() == 0) {
    return Refuse(error, "the file is empty (0 bytes): a build that failed or is still running?");
  }
  unsigned char magic[4] = {};
  // Files of 1 to 3 bytes are read partly: a 2-byte "MZ" file counts as PE, then CheckPe reports
  // it cut short.
  const std::size_t magicLength = bytes.Size() < 4 ? static_cast<std::size_t>(bytes.Size()) : 4;
  if (!bytes.Read(0, magic, magicLength)) return Unreadable(error);
  const bool elf = magicLength == 4 && std::memcmp(magic,
                                                   "\x7f"
                                                   "ELF",
                                                   4) == 0;
  const bool pe = magicLength >= 2 && magic[0] == 'M' && magic[1] == 'Z';
  if (elf) {
    if (expected == ModuleFormat::kElf) return CheckElf(bytes, error);
    return Refuse(error, "this is a Linux module (an ELF shared object): use plughost on Linux");
  }
  if (pe) {
    if (expected == ModuleFormat::kPe) return CheckPe(bytes, error);
    return Refuse(error, "this is a Windows module (a DLL): use plughost.exe on Windows");
  }
  // Windows' loader calls any file it cannot map "not a valid Win32 application", which for a
  // file that is no DLL at all reads as a 32-bit one; dlopen's own text names the fault.
  if (expected == ModuleFormat::kPe) return Refuse(error, "not a Windows DLL (no MZ header)");
  // A file of neither format passes when ELF is expected; dlopen's own message then describes it.
  return true;
}

bool ImportedDlls(const std::string& path, std::vector<std::string>* dlls, std::string* error) {
  ModuleBytes bytes;
  if (!bytes.Open(path)) return Refuse(error, "cannot open the file to read it");
  // CheckModuleFile opens its own stream; once it passes, the header reads ReadPeLayout makes
  // below are known to lie within the file.
  if (!CheckModuleFile(path, ModuleFormat::kPe, error)) return false;
  std::uint64_t importRva = 0;
  std::vector<PeSection> sections;
  if (!ReadPeLayout(bytes, &importRva, &sections, error)) return false;
  dlls->clear();
  // A module without an import directory imports nothing: an empty list and true.
  if (importRva == 0) return true;
  // Descriptors of 20 bytes, the name's RVA at 12, ended by one of zeros.
  constexpr unsigned kDescriptorSize = 20;
  std::uint64_t offset = 0, length = 0;
  if (!PeOffset(sections, importRva, &offset, &length)) {
    return Refuse(error, "its import table lies outside the file's sections");
  }
  // Steps through descriptors until the all-zero one; running past the section's file data is
  // refused.
  for (std::uint64_t at = 0;; at += kDescriptorSize) {
    unsigned char descriptor[kDescriptorSize] = {};
    if (at + kDescriptorSize > length || !bytes.Read(offset + at, descriptor, kDescriptorSize)) {
      return Refuse(error, "its import table runs past its section");
    }
    const std::uint64_t nameRva = Decode(descriptor + 12, 4, false);
    // The end marker needs both the name RVA and the next field zero.
    if (nameRva == 0 && Decode(descriptor + 16, 4, false) == 0) return true;
    const std::string name = PeName(bytes, sections, nameRva);
    // A name that cannot be read ends the walk; names already found stay in `dlls`.
    if (name.empty()) return Refuse(error, "an import's DLL name cannot be read");
    dlls->push_back(name);
  }
}

}  // namespace client
