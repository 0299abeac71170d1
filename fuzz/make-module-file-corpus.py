#!/usr/bin/env python3
"""Writes the module-file fuzzer's seeds into the folder given (fuzz/module-file-corpus/): small
files of each shape client/ModuleFile.cpp reads, whole, so that the fuzzer starts from files the
check takes and mutates their fields: ELF of both classes and byte orders, ELF with its counts
in section 0, an ELF dynamic symbol table with a mangled plugMain, and a PE DLL's headers."""
import os
import struct
import sys


def elf64(extended=False):
    # Header, one loadable segment, then three sections: null, .dynsym and its string table.
    names = b"\0_Z8plugMainjmPv\0"
    symbols = bytes(24) + struct.pack("<IBBHQQ", 1, 0x12, 0, 1, 0x1000, 16)
    phoff, shoff = 64, 120
    symoff = shoff + 3 * 64
    stroff = symoff + len(symbols)
    size = stroff + len(names)
    phnum, shnum = (0xFFFF, 0) if extended else (1, 3)
    header = b"\x7fELF" + bytes([2, 1, 1]) + bytes(9)
    header += struct.pack("<HHIQQQIHHHHHH", 3, 62, 1, 0, phoff, shoff, 0, 64, 56, phnum, 64,
                          shnum, 2)
    segment = struct.pack("<IIQQQQQQ", 1, 5, 0, 0, 0, size, size, 0x1000)
    null = struct.pack("<IIQQQQIIQQ", 0, 0, 0, 0, 0, 3 if extended else 0, 0,
                       1 if extended else 0, 0, 0)
    dynsym = struct.pack("<IIQQQQIIQQ", 0, 11, 2, 0, symoff, len(symbols), 2, 1, 8, 24)
    strtab = struct.pack("<IIQQQQIIQQ", 0, 3, 2, 0, stroff, len(names), 0, 0, 1, 0)
    return header + segment + null + dynsym + strtab + symbols + names


def elf32_big_endian():
    header = b"\x7fELF" + bytes([1, 2, 1]) + bytes(9)
    header += struct.pack(">HHIIIIIHHHHHH", 3, 8, 1, 0, 52, 0, 0, 52, 32, 1, 40, 0, 0)
    segment = struct.pack(">IIIIIIII", 1, 0, 0, 0, 84, 84, 5, 0x1000)
    return header + segment


def pe():
    dos = b"MZ" + bytes(58) + struct.pack("<I", 64)
    optional = bytearray(240)
    struct.pack_into("<H", optional, 0, 0x20B)
    struct.pack_into("<I", optional, 60, 512)  # the size of all headers
    section = b".text\0\0\0" + struct.pack("<IIIIIIHHI", 16, 0x1000, 16, 512, 0, 0, 0, 0,
                                            0x60000020)
    headers = dos + b"PE\0\0" + struct.pack("<HHIIIHH", 0x8664, 1, 0, 0, 0, 240, 0x2022)
    headers += bytes(optional) + section
    return headers + bytes(512 - len(headers)) + bytes(range(16))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    seeds = {
        "elf64-dynamic-symbols": elf64(),
        "elf64-counts-in-section-0": elf64(extended=True),
        "elf32-big-endian": elf32_big_endian(),
        "pe-dll-headers": pe(),
        "elf-magic-only": b"\x7fELF",
        "mz-only": b"MZ",
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
