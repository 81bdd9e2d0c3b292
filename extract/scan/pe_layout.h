// Where the fields of a PE32 image stand, for everything that reads or writes our stub's
// headers: the image check, mksfx, the tests and the build steps. The build steps
// (tools/pe_layout.py) read this file itself, so each constant is one line
// `constexpr uint32_t Name = value;` whose value is a number or a sum of earlier names.
#pragma once
#include <stdint.h>

// The MZ header's pointer to the PE signature (e_lfanew).
constexpr uint32_t PeHeaderPointerAt = 0x3C;
constexpr uint32_t PeMzHeaderSize = 0x40;
constexpr uint32_t PeSignature = 0x00004550;  // "PE\0\0"

// The file header, from the PE signature.
constexpr uint32_t PeSectionCountAt = 6;
constexpr uint32_t PeOptionalHeaderSizeAt = 20;
constexpr uint32_t PeCharacteristicsAt = 22;
constexpr uint32_t PeOptionalHeaderAt = 24;  // signature and file header before it

// The optional header, from its start.
constexpr uint32_t PeOptMagicAt = 0;
constexpr uint32_t PePe32Magic = 0x10B;
constexpr uint32_t PeOptSubsystemVersionAt = 48;  // major, then minor, two bytes each
constexpr uint32_t PeOptChecksumAt = 64;
constexpr uint32_t PeOptDllCharacteristicsAt = 70;
constexpr uint32_t PeOptDirectoryCountAt = 92;
constexpr uint32_t PeOptDirectoriesAt = 96;

// The data directory: eight bytes an entry, its address, then its size.
constexpr uint32_t PeDirectoryEntrySize = 8;
constexpr uint32_t PeDirectorySizeAt = 4;
constexpr uint32_t PeResourceDirectoryAt = PeOptDirectoriesAt + 16;
constexpr uint32_t PeCertificateDirectoryAt = PeOptDirectoriesAt + 32;
constexpr uint32_t PeRelocationDirectoryAt = PeOptDirectoriesAt + 40;
// The headers up to the end of the certificate-table entry: what one must hold to carry it.
constexpr uint32_t PeHeadersThroughCertificate = PeOptionalHeaderAt + PeCertificateDirectoryAt + PeDirectoryEntrySize;

// A section header: forty bytes each, the table right behind the optional header.
constexpr uint32_t PeSectionHeaderSize = 40;
constexpr uint32_t PeSectionAddressAt = 12;
constexpr uint32_t PeSectionRawSizeAt = 16;
constexpr uint32_t PeSectionRawAt = 20;

static_assert(PeResourceDirectoryAt == PeOptDirectoriesAt + 2 * PeDirectoryEntrySize, "resources: the third entry");
static_assert(PeCertificateDirectoryAt == PeOptDirectoriesAt + 4 * PeDirectoryEntrySize,
              "the certificate table: the fifth entry");
static_assert(PeRelocationDirectoryAt == PeOptDirectoriesAt + 5 * PeDirectoryEntrySize, "relocations: the sixth entry");
static_assert(PeOptChecksumAt + 4 <= PeOptDirectoryCountAt, "the checksum lies in the fixed part");
