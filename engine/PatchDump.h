#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

/** How every patch-dump message to or from the synthesizer starts: F0, the manufacturer's three-byte identifier and four
    constants. The byte after it tells a request from a reply. */
inline constexpr std::array<std::uint8_t, 8> patchDumpSysExHeader { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x24, 0x00 };
inline constexpr std::uint8_t patchDumpRequestCommand = 0x77;
inline constexpr std::uint8_t patchDumpReplyCommand = 0x78;

/** The least unpacked length of a patch-dump reply that the engine accepts. */
inline constexpr std::size_t minPatchDumpSize = 150;

/** True when the message starts like a patch-dump reply: F0 00 20 32 00 01 24 00 78 and more than ten data bytes. */
bool isPatchDumpReply (const std::uint8_t* message, std::size_t size) noexcept;

/** The reply's 7-bit groups unpacked into plain bytes; empty when the message is not a patch-dump reply.
    The groups start at byte 11 and end before the message's last byte. */
std::vector<std::uint8_t> unpackPatchDumpReply (const std::uint8_t* message, std::size_t size);

/** Builds the whole reply message (F0 ... F7) that unpacks to the given patch bytes. */
std::vector<std::uint8_t> packPatchDumpReply (const std::vector<std::uint8_t>& patch);

//==============================================================================
/** How a control's value is stored in an unpacked patch. */
enum class PatchDumpRule
{
    word,         // 16-bit little-endian word scaled from 0..65535 to 0..127
    flag,         // any non-zero byte is on
    bit,          // one bit of a byte is on
    keyboardMode  // 0, 1 or anything else: the three positions of the filter's keyboard tracking
};

struct PatchDumpField
{
    const char* parameterId;
    int offset;
    PatchDumpRule rule;
    int bit;                  // for PatchDumpRule::bit only
    bool skippedWhenAbsent;   // true: a dump too short to hold the byte leaves the control alone; false: it reads as 0
};

inline constexpr std::size_t numPatchDumpFields = 39;

/** The 39 controls that a patch carries, in the order the engine sets them. Master tune and main volume are not among them. */
extern const std::array<PatchDumpField, numPatchDumpFields> patchDumpLayout;

/** The control value (0..127) of the word at offset; 0 unless both of its bytes lie inside the dump. */
int dumpWordValue (const std::vector<std::uint8_t>& dump, int offset) noexcept;

/** 127 when the byte at offset is not 0, else 0; 0 when the byte lies outside the dump. */
int dumpSwitchValue (const std::vector<std::uint8_t>& dump, int offset) noexcept;

/** 127 when the bit is set in the byte at offset, else 0; 0 when the byte lies outside the dump. */
int dumpBitValue (const std::vector<std::uint8_t>& dump, int offset, int bit) noexcept;

/** 0 for a stored 0, 64 for 1 and 127 for anything else; 0 when the byte lies outside the dump. */
int dumpKeyboardModeValue (const std::vector<std::uint8_t>& dump, int offset) noexcept;

/** The value the field gives the control, or nothing when the field is skipped for this dump. */
std::optional<int> patchDumpFieldValue (const std::vector<std::uint8_t>& dump, const PatchDumpField& field) noexcept;

/** Stores a control value (0..127) into the dump so that patchDumpFieldValue reads it back, switches by the same
    thresholds as their control changes. Grows the dump when it is too short to hold the field. */
void writePatchDumpField (std::vector<std::uint8_t>& dump, const PatchDumpField& field, int value);

/** The layout row of a control, or nullptr when patches do not carry it. */
const PatchDumpField* findPatchDumpField (const char* parameterId) noexcept;
