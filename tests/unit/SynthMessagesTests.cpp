/*
 * Tests the free functions that build the synthesizer's MIDI messages and handle preset numbers.
 * Each test holds a table of inputs and expected raw bytes or indexes, and `bytesOf` turns each
 * built message into bytes for comparison. Parameter control changes are looked up by parameter id
 * through `ccRow`. Preset numbers run over 400 indexes, written as a bank letter and a two-digit
 * number.
 */
#include "engine/SynthMessages.h"
#include "support/CcParameterRow.h"
#include "support/MidiBytes.h"

#include <gtest/gtest.h>

#include <vector>

// The switch thresholds are in the one table of ToCcValue; here, that the message carries the converted value.
TEST (SynthMessages, ControlChangeCarriesChannelControllerAndConvertedValue)
{
    // The status byte is 0xb0 plus the channel less one, so channel 16 gives 0xbf; the last byte
    // is the value after conversion, not the raw value, as with 64 for osca_saw becoming 127.
    struct Case { const char* id; float value; int channel; MidiBytes bytes; };
    const Case cases[] {
        { "osca_freq",     100.0f, 1,  { 0xb0, 8,  100 } },
        { "osca_freq",     100.0f, 16, { 0xbf, 8,  100 } },
        { "master_tune",   127.0f, 1,  { 0xb0, 3,  127 } },
        { "noise",         0.0f,   16, { 0xbf, 37, 0 } },
        { "osca_saw",      64.0f,  1,  { 0xb0, 48, 127 } },
        { "lfo_dest_pwm",  127.0f, 16, { 0xbf, 76, 127 } },
        { "vcf_keyboard",  43.0f,  1,  { 0xb0, 60, 64 } },
        // a channel outside 1..16 is clamped into the status byte, never spilling into the message kind
        { "osca_freq",     5.0f,   0,  { 0xb0, 8,  5 } },
        { "osca_freq",     5.0f,   17, { 0xbf, 8,  5 } },
    };

    for (const auto& c : cases)
    {
        // Channels 0 and 17 fall back to 1 and 16, giving 0xb0 and 0xbf, so the top nibble stays
        // 0xb.
        const auto message = makeParameterControlChange (ccRow (c.id), c.value, c.channel);
        EXPECT_EQ (bytesOf (message), c.bytes) << c.id << " = " << c.value << " on channel " << c.channel;
        EXPECT_EQ (message.getTimeStamp(), 0.0);
    }
}

TEST (SynthMessages, BankSelectAndProgramChangeUseTheChannel)
{
    EXPECT_EQ (bytesOf (makeBankSelect (1, 1)),     (MidiBytes { 0xb0, 0x20, 0x01 }));
    EXPECT_EQ (bytesOf (makeBankSelect (3, 16)),    (MidiBytes { 0xbf, 0x20, 0x03 }));
    EXPECT_EQ (bytesOf (makeProgramChange (5, 1)),  (MidiBytes { 0xc0, 0x05 }));
    EXPECT_EQ (bytesOf (makeProgramChange (99, 16)), (MidiBytes { 0xcf, 0x63 }));
}

TEST (SynthMessages, PatchDumpRequestCarriesThePresetIndexInTwoSevenBitBytes)
{
    // The index is split into its low seven bits and the bits above them: 399 is 3 * 128 + 15, so
    // low is 0x0f and high is 0x03.
    struct Case { int index; int low; int high; };
    const Case cases[] {
        { 0, 0x00, 0x00 }, { 105, 0x69, 0x00 }, { 127, 0x7f, 0x00 }, { 128, 0x00, 0x01 }, { 399, 0x0f, 0x03 },
    };

    for (const auto& c : cases)
    {
        const auto message = makePatchDumpRequest (c.index);
        EXPECT_EQ (bytesOf (message),
                   (MidiBytes { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x24, 0x00, 0x77, c.low, c.high, 0xf7 }))
            << "index " << c.index;
        EXPECT_TRUE (message.isSysEx());
    }
}

TEST (PresetIndex, StepsWrapOverAllFourHundredPresets)
{
    struct Case { int from; int delta; int expected; };
    // The result is (from + delta) wrapped into 0..399. For example 5 - 1000 is -995, and adding 3
    // * 400 gives 205. The last two rows need the sum to be formed without int overflow:
    // 2147483647 wraps to 47, and 399 + 47 wraps to 46.
    const Case cases[] {
        { 0,   -1, 399 },   // A-00 down to D-99
        { 399, +1, 0 },     // D-99 up to A-00
        { 99,  +1, 100 },   // A-99 up to B-00
        { 100, -1, 99 },
        { 17, 0, 17 },
        { 17, -400, 17 },
        { 17, 400, 17 },
        { 0, -401, 399 },
        { 5, -1000, 205 },
        { 399, 2147483647, 46 },
        { 0, -2147483647 - 1, 352 },
    };

    for (const auto& c : cases)
    {
        const auto index = presetIndexAfterStep (c.from, c.delta);
        EXPECT_EQ (index, c.expected) << c.from << " stepped by " << c.delta;
        EXPECT_GE (index, 0);
        EXPECT_LT (index, numPresets);
    }
}

TEST (PresetIndex, LabelsRunFromA00ToD99)
{
    EXPECT_EQ (presetLabel (0, 0), "A-00");
    EXPECT_EQ (presetLabel (1, 5), "B-05");
    EXPECT_EQ (presetLabel (1, 27), "B-27");
    EXPECT_EQ (presetLabel (3, 99), "D-99");
    // An index is bank * 100 + number, so bank 1 number 5 is 105, shown as B-05.
    EXPECT_EQ (presetIndexOf (1, 5), 105);
    EXPECT_EQ (presetIndexOf (3, 99), 399);
}
