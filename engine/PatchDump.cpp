/*
 * Recognises, unpacks and packs the synthesizer's patch dump system exclusive reply, and reads and
 * writes single controls in the unpacked dump. The message carries 8-bit bytes as groups: one byte
 * holding the top bits, then up to seven 7-bit bytes. unpackPatchDumpReply undoes that grouping
 * and packPatchDumpReply builds it. patchDumpLayout gives each control's offset and rule in the
 * unpacked dump, and patchDumpFieldValue and writePatchDumpField turn those bytes into control
 * values of 0..127 and back, using the same switch thresholds as the control change table.
 */
#include "engine/PatchDump.h"

#include "engine/CcParameterTable.h"

#include <juce_core/juce_core.h>

#include <cstring>

namespace
{
// Index in the message where the first top-bits byte is read.
constexpr std::size_t firstPackedByte = 11;
constexpr std::size_t groupSize = 8;

// Rejects negative offsets as well as those past the end, so a short dump reads as absent.
bool holdsByte (const std::vector<std::uint8_t>& dump, int offset) noexcept
{
    return offset >= 0 && (std::size_t) offset < dump.size();
}

constexpr PatchDumpField word (const char* id, int offset)    { return { id, offset, PatchDumpRule::word, 0, false }; }
constexpr PatchDumpField flag (const char* id, int offset)    { return { id, offset, PatchDumpRule::flag, 0, false }; }
} // namespace

// Offsets index the unpacked dump. The three LFO destinations share one byte, one bit each, and
// the fields marked true give no value when the dump is too short to hold them.
const std::array<PatchDumpField, numPatchDumpFields> patchDumpLayout {{
    word ("osca_freq", 5),
    word ("osca_volume", 7),
    word ("osca_pw", 9),
    word ("oscb_freq", 11),
    word ("oscb_volume", 13),
    word ("oscb_pw", 15),
    word ("oscb_fine", 17),
    word ("vcf_freq", 19),
    word ("vcf_reso", 21),
    word ("vcf_env_amount", 23),
    word ("vcf_release", 25),
    word ("vcf_sustain", 27),
    word ("vcf_decay", 29),
    word ("vcf_attack", 31),
    word ("vca_release", 33),
    word ("vca_sustain", 35),
    word ("vca_decay", 37),
    word ("vca_attack", 39),
    word ("pmod_filter_env", 41),
    word ("pmod_oscb", 43),
    word ("lfo_freq", 45),
    word ("lfo_amount", 47),
    word ("glide", 49),
    flag ("osca_saw", 55),
    flag ("osca_tri", 56),
    flag ("osca_square", 57),
    flag ("oscb_saw", 58),
    flag ("oscb_tri", 59),
    flag ("oscb_square", 60),
    flag ("oscb_sync", 61),
    flag ("pmod_freq_a", 62),
    flag ("pmod_vcf", 63),
    { "lfo_shape", 64, PatchDumpRule::bit, 0, false },
    { "lfo_dest_freq", 66, PatchDumpRule::bit, 0, true },
    { "lfo_dest_filter", 66, PatchDumpRule::bit, 1, true },
    { "lfo_dest_pwm", 66, PatchDumpRule::bit, 2, true },
    { "vcf_keyboard", 67, PatchDumpRule::keyboardMode, 0, true },
    flag ("unison", 71),
    word ("noise", 142),
}};

//==============================================================================
bool isPatchDumpReply (const std::uint8_t* message, std::size_t size) noexcept
{
    // Needs more than ten bytes between F0 and the last byte.
    if (message == nullptr || size < 13)
        return false;

    return std::memcmp (message, patchDumpSysExHeader.data(), patchDumpSysExHeader.size()) == 0
        && message[patchDumpSysExHeader.size()] == patchDumpReplyCommand;
}

std::vector<std::uint8_t> unpackPatchDumpReply (const std::uint8_t* message, std::size_t size)
{
    std::vector<std::uint8_t> unpacked;

    if (! isPatchDumpReply (message, size))
        return unpacked;

    // The last byte is the end of the exclusive, or whatever a truncated message ends with: never data.
    const auto end = size - 1;
    // A reply is at least 13 bytes, so end is at least 12 and the subtraction cannot wrap.
    unpacked.reserve (end - firstPackedByte);

    for (auto groupStart = firstPackedByte; groupStart < end; groupStart += groupSize)
    {
        const auto topBits = message[groupStart];

        // Bit j of the group's top-bits byte becomes bit 7 of its j-th data byte: top bits 0x05
        // over data 0x10, 0x20, 0x30 give 0x90, 0x20, 0xB0. A last group cut short by end yields
        // only the bytes present, and a top-bits byte in the last data position yields none.
        for (std::size_t j = 0; j < groupSize - 1 && groupStart + 1 + j < end; ++j)
            unpacked.push_back ((std::uint8_t) ((message[groupStart + 1 + j] & 0x7f) | (((topBits >> j) & 1) << 7)));
    }

    return unpacked;
}

std::vector<std::uint8_t> packPatchDumpReply (const std::vector<std::uint8_t>& patch)
{
    std::vector<std::uint8_t> message (patchDumpSysExHeader.begin(), patchDumpSysExHeader.end());
    message.push_back (patchDumpReplyCommand);
    message.push_back (0);  // bytes 9 and 10 are not read by the engine
    message.push_back (0);

    // Seven patch bytes per group: a ten-byte patch makes a group of seven and a group of three,
    // each preceded by its top-bits byte.
    for (std::size_t groupStart = 0; groupStart < patch.size(); groupStart += groupSize - 1)
    {
        const auto groupEnd = std::min (patch.size(), groupStart + groupSize - 1);
        std::uint8_t topBits = 0;

        for (auto i = groupStart; i < groupEnd; ++i)
            topBits = (std::uint8_t) (topBits | ((patch[i] >> 7) << (i - groupStart)));

        message.push_back (topBits);

        for (auto i = groupStart; i < groupEnd; ++i)
            message.push_back ((std::uint8_t) (patch[i] & 0x7f));
    }

    message.push_back (0xf7);
    return message;
}

//==============================================================================
int dumpWordValue (const std::vector<std::uint8_t>& dump, int offset) noexcept
{
    if (! (holdsByte (dump, offset) && holdsByte (dump, offset + 1)))
        return 0;

    // A little-endian 16-bit value scaled to 0..127: 0xFFFF gives 127, and 0x8102 (33026) gives
    // 64.
    const auto word = (unsigned int) dump[(std::size_t) offset] | ((unsigned int) dump[(std::size_t) offset + 1] << 8);
    return juce::roundToInt ((double) word * 127.0 / 65535.0);
}

int dumpSwitchValue (const std::vector<std::uint8_t>& dump, int offset) noexcept
{
    // Any non-zero byte reads as on.
    return holdsByte (dump, offset) && dump[(std::size_t) offset] != 0 ? 127 : 0;
}

int dumpBitValue (const std::vector<std::uint8_t>& dump, int offset, int bit) noexcept
{
    return holdsByte (dump, offset) && ((dump[(std::size_t) offset] >> bit) & 1) != 0 ? 127 : 0;
}

int dumpKeyboardModeValue (const std::vector<std::uint8_t>& dump, int offset) noexcept
{
    if (! holdsByte (dump, offset))
        return 0;

    const auto stored = dump[(std::size_t) offset];
    // Stored positions 0, 1 and 2 read as 0, 64 and 127; any larger byte also reads as 127.
    return stored == 0 ? 0 : (stored == 1 ? 64 : 127);
}

std::optional<int> patchDumpFieldValue (const std::vector<std::uint8_t>& dump, const PatchDumpField& field) noexcept
{
    // Fields not marked skippedWhenAbsent read as 0 from a dump too short to hold them.
    if (field.skippedWhenAbsent && ! holdsByte (dump, field.offset))
        return std::nullopt;

    switch (field.rule)
    {
        case PatchDumpRule::word:           return dumpWordValue (dump, field.offset);
        case PatchDumpRule::flag:           return dumpSwitchValue (dump, field.offset);
        case PatchDumpRule::bit:            return dumpBitValue (dump, field.offset, field.bit);
        case PatchDumpRule::keyboardMode:   return dumpKeyboardModeValue (dump, field.offset);
    }

    return std::nullopt;
}

void writePatchDumpField (std::vector<std::uint8_t>& dump, const PatchDumpField& field, int value)
{
    const auto v = juce::jlimit (0, 127, value);
    // The last byte the field writes, one past the offset for a 16-bit word. The dump grows with
    // zeros up to it, so writing into an empty dump works.
    const auto last = (std::size_t) field.offset + (field.rule == PatchDumpRule::word ? 1 : 0);

    if (dump.size() <= last)
        dump.resize (last + 1, 0);

    auto& byte = dump[(std::size_t) field.offset];

    switch (field.rule)
    {
        case PatchDumpRule::word:
        {
            // The inverse of the reading scale: 64 gives 33026, stored as low byte 0x02 then high
            // byte 0x81, which reads back as 64.
            const auto word = juce::roundToInt (v * 65535.0 / 127.0);
            byte = (std::uint8_t) (word & 0xff);
            dump[last] = (std::uint8_t) (word >> 8);
            break;
        }

        case PatchDumpRule::flag:
            byte = (std::uint8_t) switchPositionForValue (v, 2);
            break;

        case PatchDumpRule::bit:
            // Changes only this field's bit and leaves the other bits of a shared byte as they
            // were.
            byte = (std::uint8_t) (switchPositionForValue (v, 2) == 1 ? (byte | (1 << field.bit)) : (byte & ~(1 << field.bit)));
            break;

        case PatchDumpRule::keyboardMode:
            // Stores the lever position 0, 1 or 2 rather than the control value.
            byte = (std::uint8_t) switchPositionForValue (v, 3);
            break;
    }
}

const PatchDumpField* findPatchDumpField (const char* parameterId) noexcept
{
    // Returns the first field whose identifier matches by content; parameterId must not be null. A
    // control with no field, such as master_tune, gives nullptr.
    for (const auto& field : patchDumpLayout)
        if (std::strcmp (field.parameterId, parameterId) == 0)
            return &field;

    return nullptr;
}
