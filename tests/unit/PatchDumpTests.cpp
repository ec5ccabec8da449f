/*
 * Tests patch dump handling. A reply is recognised by its header, its groups of eight packed bytes
 * are unpacked into seven, and each parameter's field is read by its rule (word, flag bit or
 * keyboard mode). A reply arriving on the input port's thread or in the host's MIDI is only stored
 * as a pending dump under a dump lock. The next timerCallback first sends queued port messages,
 * then applies the latest pending dump while outgoing messages are suppressed, so nothing is
 * echoed. The fixtures build the engine on virtual MIDI ports, and the last test checks that
 * destroying the engine closes its input before the dump goes.
 */
#include "engine/PatchDump.h"
#include "engine/QuorvelAudioProcessor.h"
#include "support/QuorvelAudioProcessorTestAccess.h"
#include "support/VirtualMidiPorts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace
{
using Bytes = std::vector<std::uint8_t>;
using Access = QuorvelAudioProcessorTestAccess;

// The header every reply is expected to start with; cases below change single bytes of it.
const Bytes replyHeader { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x24, 0x00, 0x78 };

/** A reply of exactly `size` bytes: the header, two unread bytes, packed bytes from `packed` (repeated), and F7. */
Bytes replyOfSize (std::size_t size, const Bytes& packed = { 0x00 })
{
    // After the header come two bytes the unpacker skips, then the packed bytes, then F7. For size
    // 184 that is 9 + 2 + 172 + 1, and 172 packed bytes are 21 groups of eight and a group of
    // four.
    Bytes message (replyHeader);
    message.push_back (0x11);
    message.push_back (0x22);

    // Stops one short so F7 fits; the pattern index counts from byte 11, so it starts at the
    // pattern's first element.
    while (message.size() + 1 < size)
        message.push_back (packed[(message.size() - 11) % packed.size()]);

    message.push_back (0xf7);
    // A size under 12 is cut down, losing F7 and the skipped pair.
    message.resize (size);
    return message;
}

Bytes unpack (const Bytes& message) { return unpackPatchDumpReply (message.data(), message.size()); }

const PatchDumpField& fieldFor (const char* parameterId)
{
    const auto* field = findPatchDumpField (parameterId);
    EXPECT_NE (field, nullptr) << parameterId;
    return *field;
}

int valueAt (const Bytes& dump, const char* parameterId) { return patchDumpFieldValue (dump, fieldFor (parameterId)).value_or (-1); }
} // namespace

//==============================================================================
TEST (PatchDumpUnpacking, RecognisesOnlyTheReplyHeaderWithMoreThanTenDataBytes)
{
    // Data bytes are those between F0 and F7. A 13-byte message has eleven and is the shortest
    // accepted; twelve bytes hold ten and are refused. The request's header differs from the
    // reply's only in byte 8.
    struct Row { const char* what; Bytes message; bool isReply; };
    const Row rows[] {
        { "shortest reply: eleven data bytes",   replyOfSize (13),                                              true },
        { "ten data bytes",                       replyOfSize (12),                                              false },
        { "header alone",                         replyHeader,                                                   false },
        { "nothing",                              {},                                                            false },
        { "lone F0",                              { 0xf0 },                                                      false },
        { "the request's 77",                     [] { auto m = replyOfSize (184); m[8] = 0x77; return m; }(),   false },
        { "79 in the ninth byte",                 [] { auto m = replyOfSize (184); m[8] = 0x79; return m; }(),   false },
        { "other manufacturer",                   [] { auto m = replyOfSize (184); m[3] = 0x33; return m; }(),   false },
        { "other constant",                       [] { auto m = replyOfSize (184); m[6] = 0x25; return m; }(),   false },
        { "no F0",                                [] { auto m = replyOfSize (184); m[0] = 0x90; return m; }(),   false },
        { "bytes 9 and 10 are not examined",      [] { auto m = replyOfSize (184); m[9] = m[10] = 0x7f; return m; }(), true },
    };

    for (const auto& row : rows)
    {
        EXPECT_EQ (isPatchDumpReply (row.message.data(), row.message.size()), row.isReply) << row.what;

        // A refused message must also unpack to nothing, never to a partial patch.
        if (! row.isReply)
            EXPECT_TRUE (unpack (row.message).empty()) << row.what;
    }

    EXPECT_FALSE (isPatchDumpReply (nullptr, 184));
}

TEST (PatchDumpUnpacking, UnpackedLengthAroundTheShortestAcceptedReply)
{
    // The packed count is the message size minus 12. Each full group of eight gives seven bytes,
    // and a last group of n bytes gives n - 1. So 21 bytes hold 9 packed bytes and unpack to 7;
    // 184 holds 172 and unpacks to 21 × 7 + 3 = 150.
    struct Row { std::size_t messageSize, unpackedLength; };
    const Row rows[] {
        { 13, 0 },     // a lone top-bit byte adds nothing
        { 14, 1 },
        { 19, 6 },
        { 20, 7 },
        { 21, 7 },
        { 22, 8 },
        { 180, 147 },
        { 181, 147 },
        { 182, 148 },
        { 183, 149 },  // one short of the least accepted length
        { 184, 150 },  // 21 full groups and a group of 4
        { 185, 151 },
        { 187, 153 },
        { 188, 154 },
    };

    for (const auto& row : rows)
        EXPECT_EQ (unpack (replyOfSize (row.messageSize)).size(), row.unpackedLength) << "message of " << row.messageSize;
}

// The first byte of a group holds the top bits of the seven bytes after it, bit n going to byte n
// + 1. In the second group, 0x02 sets bit 7 of its second byte, turning 0x22 into 0xa2.
TEST (PatchDumpUnpacking, TopBitsOfEachGroupGoAboveTheSevenLowBitsOfTheirBytes)
{
    struct Row { const char* what; Bytes packed; Bytes unpacked; };
    const Row rows[] {
        { "bit 0 of the top byte sets bit 7 of the first byte only", { 0x01, 0x00, 0x00 }, { 0x80, 0x00 } },
        { "bit 6 belongs to the seventh byte",
          { 0x40, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07 }, { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x87 } },
        { "bit 7 of the top byte is not used",
          { 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }, Bytes (7, 0x00) },
        { "bit 7 of a data byte is dropped",
          { 0x00, 0xff, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00 }, { 0x7f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 } },
        { "second group starts after eight bytes",
          { 0x7f, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x02, 0x11, 0x22, 0x33 },
          { 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x11, 0xa2, 0x33 } },
        { "a last group of only its top byte adds nothing",
          { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x7f }, { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07 } },
    };

    // Each message is built by hand, so its packed bytes are exactly the row's.
    for (const auto& row : rows)
    {
        auto message = replyHeader;
        message.insert (message.end(), { 0x00, 0x00 });
        message.insert (message.end(), row.packed.begin(), row.packed.end());
        message.push_back (0xf7);
        EXPECT_EQ (unpack (message), row.unpacked) << row.what;
    }
}

TEST (PatchDumpUnpacking, PackingIsUndoneByUnpacking)
{
    // A fixed seed gives the same patches on every run. The lengths sit at and around multiples of
    // seven, where groups fill or break.
    juce::Random random (0x5eed);

    for (const std::size_t length : { 0, 1, 6, 7, 8, 13, 14, 149, 150, 151, 400 })
    {
        Bytes patch (length);
        for (auto& b : patch)
            b = (std::uint8_t) random.nextInt (256);

        const auto message = packPatchDumpReply (patch);
        EXPECT_EQ (message.front(), 0xf0);
        EXPECT_EQ (message.back(), 0xf7);
        EXPECT_EQ (unpack (message), patch) << "patch of " << length;
    }

    // A patch of the least accepted length packs into 184 bytes, which the length table above maps
    // back to 150.
    EXPECT_EQ (packPatchDumpReply (Bytes (minPatchDumpSize)).size(), 184u);
}

//==============================================================================
TEST (PatchDumpValues, WordsScaleFromSixteenBitsToSevenRoundedToNearest)
{
    // The word is read low byte first and scaled to 0..127, rounded to nearest. 259 × 127 / 65535
    // ≈ 0.502 rounds to 1, while 258 gives just under 0.5 and rounds to 0. 32768 gives about 63.50
    // and rounds to 64.
    struct Row { std::uint8_t low, high; int value; };
    const Row rows[] {
        { 0x00, 0x00, 0 },
        { 0x02, 0x01, 0 },     // 258
        { 0x03, 0x01, 1 },     // 259
        { 0xff, 0x7f, 63 },    // 32767
        { 0x00, 0x80, 64 },    // 32768
        { 0xfc, 0xfe, 126 },   // 65276
        { 0xfd, 0xfe, 127 },   // 65277
        { 0xff, 0xff, 127 },   // 65535
    };

    for (const auto& row : rows)
    {
        Bytes dump (minPatchDumpSize, 0);
        dump[5] = row.low;
        dump[6] = row.high;
        EXPECT_EQ (dumpWordValue (dump, 5), row.value) << (int) row.low << " " << (int) row.high;
        // osca_freq's field is the word at offset 5, so the field lookup and the direct word read
        // must agree.
        EXPECT_EQ (valueAt (dump, "osca_freq"), row.value);
    }
}

// lfo_shape follows bit 0 of byte 64, and the three LFO destinations follow bits 0, 1 and 2 of
// byte 66, so each complement reads 0. Keyboard tracking at byte 67 maps 0 to 0, 1 to 64, and 2 or
// more to 127.
TEST (PatchDumpValues, SwitchesFollowTheirFlagBitAndKeyboardRules)
{
    struct Row { const char* parameterId; int offset; std::uint8_t stored; int value; };
    const Row rows[] {
        { "osca_saw", 55, 0x00, 0 },
        { "osca_saw", 55, 0x01, 127 },
        { "pmod_vcf", 63, 0x80, 127 },
        { "unison", 71, 0xff, 127 },
        { "lfo_shape", 64, 0x01, 127 },
        { "lfo_shape", 64, 0xfe, 0 },
        { "lfo_dest_freq", 66, 0x01, 127 },
        { "lfo_dest_freq", 66, 0xfe, 0 },
        { "lfo_dest_filter", 66, 0x02, 127 },
        { "lfo_dest_filter", 66, 0xfd, 0 },
        { "lfo_dest_pwm", 66, 0x04, 127 },
        { "lfo_dest_pwm", 66, 0xfb, 0 },
        { "vcf_keyboard", 67, 0, 0 },
        { "vcf_keyboard", 67, 1, 64 },
        { "vcf_keyboard", 67, 2, 127 },
        { "vcf_keyboard", 67, 3, 127 },
        { "vcf_keyboard", 67, 0xff, 127 },
    };

    for (const auto& row : rows)
    {
        Bytes dump (minPatchDumpSize, 0);
        dump[(std::size_t) row.offset] = row.stored;
        EXPECT_EQ (valueAt (dump, row.parameterId), row.value) << row.parameterId << " with " << (int) row.stored;
    }
}

// Each dump is all 0xff, cut to a given length. A word wholly inside reads 127, and one only
// partly inside reads 0, as do osca_saw and lfo_shape when their byte is outside. The LFO
// destinations and keyboard tracking are skipped (nullopt) instead. noise reads 0 at 143 bytes and
// 127 at 144.
TEST (PatchDumpValues, FieldsBeyondTheEndReadAsZeroOrAreSkipped)
{
    struct Row { const char* parameterId; std::size_t dumpLength; std::optional<int> value; };
    const Row rows[] {
        { "osca_freq", 6, 0 },          // only the low byte is inside
        { "osca_freq", 7, 127 },
        { "noise", 143, 0 },
        { "noise", 144, 127 },
        { "osca_saw", 55, 0 },
        { "lfo_shape", 64, 0 },
        { "lfo_dest_freq", 66, std::nullopt },
        { "lfo_dest_pwm", 67, 127 },
        { "vcf_keyboard", 67, std::nullopt },
        { "vcf_keyboard", 68, 127 },
    };

    for (const auto& row : rows)
        EXPECT_EQ (patchDumpFieldValue (Bytes (row.dumpLength, 0xff), fieldFor (row.parameterId)), row.value)
            << row.parameterId << " in " << row.dumpLength << " bytes";
}

// Every field names a CC table parameter, no identifier appears twice, and master_tune and
// main_volume are not in the layout.
TEST (PatchDumpValues, LayoutCoversEveryControlButTuneAndVolumeWithoutOverlaps)
{
    std::set<std::string> ids;

    for (const auto& field : patchDumpLayout)
    {
        EXPECT_NE (findCcParameter (field.parameterId), nullptr) << field.parameterId;
        ids.insert (field.parameterId);
    }

    EXPECT_EQ (ids.size(), numPatchDumpFields);
    EXPECT_EQ (ids.count ("master_tune"), 0u);
    EXPECT_EQ (ids.count ("main_volume"), 0u);

    // Distinct values written into every field must all read back: no field overwrites another.
    Bytes dump;
    std::map<std::string, int> written;

    for (size_t i = 0; i < patchDumpLayout.size(); ++i)
    {
        const auto& field = patchDumpLayout[i];
        const auto* row = findCcParameter (field.parameterId);
        // (i × 37 + 11) % 128 spreads the raw values (11, 48, 85, ...); toCcValue then snaps each
        // to a value its parameter can take.
        const auto value = row->toCcValue ((float) ((i * 37 + 11) % 128));
        // The dump starts empty; writing a field grows it as needed.
        writePatchDumpField (dump, field, value);
        written[field.parameterId] = value;
    }

    // The furthest field ends at byte 143, so writing every field grows the dump to exactly 144
    // bytes.
    EXPECT_EQ (dump.size(), 144u);

    for (const auto& field : patchDumpLayout)
        EXPECT_EQ (patchDumpFieldValue (dump, field), written[field.parameterId]) << field.parameterId;
}

//==============================================================================
namespace
{
// Hears tree changes and checks at each one that the engine is suppressing outgoing messages;
// allSuppressed stays true only if every call saw suppression.
class RecordsSuppression : public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit RecordsSuppression (QuorvelAudioProcessor& p) : processor (p) {}

    void parameterChanged (const juce::String& id, float) override
    {
        changed.push_back (id.toStdString());
        allSuppressed = allSuppressed && Access::isSendingSuppressed (processor);
    }

    QuorvelAudioProcessor& processor;
    std::vector<std::string> changed;
    bool allSuppressed = true;
};

/** An engine beside the synthesizer's pair of ports, which are listed but not yet opened. */
class EngineBesideSynthesizerPorts : public ::testing::Test
{
protected:
    // Device identifiers the virtual port system lists for the synthesizer.
    static constexpr const char* outputId = "synth-out";
    static constexpr const char* inputId = "synth-in";

    EngineBesideSynthesizerPorts()
    {
        ports.addOutput ("Synth MIDI Out", outputId);
        ports.addInput ("Synth MIDI In", inputId);
    }

    VirtualMidiPortSystem ports;
    // Declared after ports, so the engine is built once the ports exist and destroyed before them.
    std::unique_ptr<QuorvelAudioProcessor> engine = std::make_unique<QuorvelAudioProcessor> (ports);
};

/** The engine with the synthesizer's ports opened for it: replies reach it through the input port's thread. */
class PatchDumpReception : public EngineBesideSynthesizerPorts
{
protected:
    PatchDumpReception()
    {
        // The output is handed to the engine directly, and the input is opened with the engine as
        // its receiver, so delivered messages reach the engine on the input's thread.
        Access::attachOutputPort (*engine, ports.openOutput (outputId));
        input = ports.openInput (inputId, *engine);
        input->start();
    }

    // The input is closed first, so its thread stops calling the engine before the engine and
    // ports are destroyed.
    ~PatchDumpReception() override { input.reset(); }

    void setValue (const juce::String& id, float value)
    {
        auto* parameter = engine->parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        // The plain value is converted to 0..1, and the host and listeners are told.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float valueOf (const juce::String& id) const { return engine->parameters.getRawParameterValue (id)->load(); }

    // Plain values of every parameter that has an identifier; comparing two snapshots reveals any
    // change at all.
    std::map<juce::String, float> snapshot() const
    {
        std::map<juce::String, float> values;

        for (auto* p : engine->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                values[withId->paramID] = valueOf (withId->paramID);

        return values;
    }

    // A short stereo block is enough for MIDI handling. The buffer is taken by value and returned
    // as processBlock left it, so callers see what goes back to the host.
    juce::MidiBuffer process (juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> audio (2, 32);
        engine->processBlock (audio, midi);
        return midi;
    }

    /** Lets whatever the set-up queued reach both destinations, then forgets it. */
    void settle()
    {
        engine->timerCallback();
        process();
        ports.clearSentMessages (outputId);
    }

    void deliverThroughInputPort (const Bytes& message)
    {
        // Fails the test if delivery is refused or not finished within ten seconds; on return the
        // engine has handled the message.
        ASSERT_TRUE (ports.deliverToInput (inputId, juce::MidiMessage (message.data(), (int) message.size())));
        ASSERT_TRUE (ports.waitUntilInputDelivered (inputId, 10000));
    }

    std::unique_ptr<MidiInputPort> input;
};

/** A patch whose 39 values all differ from what the fixture's engine holds before it arrives. */
struct KnownPatch
{
    // Switches alternate 127 and 0 by index, keyboard mode is 64, and words take 5 + 3i, from 5 up
    // to 119 over 39 fields. before holds the opposite switch value, or 100 for words, which no
    // word takes because 95 is not a multiple of 3. So every field must change when the patch is
    // applied.
    KnownPatch()
    {
        for (size_t i = 0; i < patchDumpLayout.size(); ++i)
        {
            const auto& field = patchDumpLayout[i];
            const bool isSwitch = field.rule != PatchDumpRule::word;
            const int value = field.rule == PatchDumpRule::keyboardMode ? 64
                            : isSwitch ? (i % 2 == 0 ? 127 : 0)
                            : (int) (5 + 3 * i);
            writePatchDumpField (bytes, field, value);
            expected[field.parameterId] = value;
            before[field.parameterId] = isSwitch ? (value == 0 ? 127 : 0) : 100;
        }

        // Pads to the least accepted length with 0x55, so the reply is long enough to be applied.
        bytes.resize (minPatchDumpSize, 0x55);
    }

    Bytes bytes;
    std::map<juce::String, int> expected, before;
};
} // namespace

// The reply's fields must reach the parameters only at the tick, and all 39 changes must happen
// while sending is suppressed. Parameters outside the patch stay as they were. Afterwards nothing
// goes to the port or the host.
TEST_F (PatchDumpReception, ReplyOnTheInputPortIsAppliedAtTheNextTickWithoutEcho)
{
    const KnownPatch patch;

    for (const auto& [id, value] : patch.before)
        setValue (id, (float) value);

    // Parameters outside the patch, set so that any change to them would show.
    setValue ("master_tune", 11.0f);
    setValue ("main_volume", 22.0f);
    setValue ("seq_step_3", 70.0f);
    setValue ("seq_step_16", 25.0f);
    settle();

    const auto beforeReply = snapshot();
    deliverThroughInputPort (packPatchDumpReply (patch.bytes));
    // The input thread has handled the reply, yet nothing changes until timerCallback.
    EXPECT_EQ (snapshot(), beforeReply) << "applied before the tick";

    RecordsSuppression listener (*engine);
    for (const auto& field : patchDumpLayout)
        engine->parameters.addParameterListener (field.parameterId, &listener);

    engine->timerCallback();

    for (const auto& field : patchDumpLayout)
        engine->parameters.removeParameterListener (field.parameterId, &listener);

    auto expectedValues = beforeReply;
    for (const auto& [id, value] : patch.expected)
        expectedValues[id] = (float) value;

    EXPECT_EQ (snapshot(), expectedValues);
    EXPECT_EQ (listener.changed.size(), numPatchDumpFields);
    EXPECT_TRUE (listener.allSuppressed);
    // Suppression is lifted after applying, so later changes are sent again.
    EXPECT_FALSE (Access::isSendingSuppressed (*engine));

    // A second tick would send anything the application queued; nothing may have been queued.
    engine->timerCallback();
    EXPECT_TRUE (ports.getSentMessages (outputId).empty());
    EXPECT_TRUE (process().isEmpty());
}

// With two replies before one tick, the second replaces the first as the pending dump, so only its
// values apply. osca_saw keeps 0 because the first reply's 127 never lands.
TEST_F (PatchDumpReception, OnlyTheLatestReplyBeforeATickIsApplied)
{
    Bytes first (minPatchDumpSize, 0), second (minPatchDumpSize, 0);
    writePatchDumpField (first, fieldFor ("vcf_freq"), 30);
    writePatchDumpField (first, fieldFor ("osca_saw"), 127);
    writePatchDumpField (second, fieldFor ("vcf_freq"), 90);

    deliverThroughInputPort (packPatchDumpReply (first));
    deliverThroughInputPort (packPatchDumpReply (second));

    RecordsSuppression listener (*engine);
    engine->parameters.addParameterListener ("vcf_freq", &listener);
    engine->timerCallback();
    engine->parameters.removeParameterListener ("vcf_freq", &listener);

    EXPECT_EQ (listener.changed, std::vector<std::string> { "vcf_freq" });
    EXPECT_EQ (valueOf ("vcf_freq"), 90.0f);
    EXPECT_EQ (valueOf ("osca_saw"), 0.0f);
    // The tick consumes the pending dump.
    EXPECT_FALSE (Access::hasPendingDump (*engine));
}

TEST_F (PatchDumpReception, TickSendsItsPortMessagesBeforeApplyingTheDump)
{
    Bytes patch (minPatchDumpSize, 0);
    writePatchDumpField (patch, fieldFor ("glide"), 77);

    std::vector<float> glideWhenSent;
    // Records glide's value each time a message goes to the port.
    ports.setSendObserver (outputId, [&] (const juce::MidiMessage&) { glideWhenSent.push_back (valueOf ("glide")); });

    engine->sendMidi (juce::MidiMessage::controllerEvent (1, 30, 5));
    deliverThroughInputPort (packPatchDumpReply (patch));
    engine->timerCallback();

    // The controller change queued with sendMidi went out at the tick while glide still held 0;
    // only then did the dump set glide to 77.
    EXPECT_EQ (glideWhenSent, std::vector<float> { 0.0f });
    EXPECT_EQ (valueOf ("glide"), 77.0f);
}

// Host MIDI passes back out unchanged and in order, and the reply is stored for the tick. At the
// tick the request goes to the port, but the reply does not.
TEST_F (PatchDumpReception, ReplyInTheHostsMidiStaysThereIsNotSentToThePortAndIsApplied)
{
    Bytes patch (minPatchDumpSize, 0);
    writePatchDumpField (patch, fieldFor ("lfo_amount"), 42);
    const auto reply = packPatchDumpReply (patch);
    const Bytes request { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x24, 0x00, 0x77, 0x00, 0x05, 0xf7 };

    juce::MidiBuffer hostMidi;
    hostMidi.addEvent (reply.data(), (int) reply.size(), 4);
    hostMidi.addEvent (request.data(), (int) request.size(), 5);
    const auto returned = process (hostMidi);

    std::vector<Bytes> returnedBytes;
    for (const auto metadata : returned)
        returnedBytes.emplace_back (metadata.data, metadata.data + metadata.numBytes);

    EXPECT_EQ (returnedBytes, (std::vector<Bytes> { reply, request }));
    EXPECT_TRUE (Access::hasPendingDump (*engine));

    engine->timerCallback();
    const auto sent = ports.getSentMessages (outputId);
    ASSERT_EQ (sent.size(), 1u) << "only the request goes to the port";
    EXPECT_EQ (Bytes (sent[0].getRawData(), sent[0].getRawData() + sent[0].getRawDataSize()), request);
    EXPECT_EQ (valueOf ("lfo_amount"), 42.0f);
}

// The block copies host events for the port under the queue lock and stores the reply under the
// dump lock. It must let go of the queue lock before waiting for the dump lock, so the queued
// controller can be counted while the block is stalled.
TEST_F (PatchDumpReception, ReplyInTheHostsMidiIsUnpackedOnlyAfterTheBlocksCopiesReleasedTheQueueLock)
{
    constexpr int failureGuardMilliseconds = 10000;

    Bytes patch (minPatchDumpSize, 0);
    writePatchDumpField (patch, fieldFor ("vcf_reso"), 99);
    const auto reply = packPatchDumpReply (patch);
    const Bytes controller { 0xb0, 74, 5 };

    juce::MidiBuffer hostMidi;
    hostMidi.addEvent (controller.data(), (int) controller.size(), 0);
    hostMidi.addEvent (reply.data(), (int) reply.size(), 1);

    // With the dump lock held elsewhere, the block stops where it stores the dump.
    juce::WaitableEvent dumpLockHeld, mayReleaseDumpLock, blockFinished;
    // Holds the dump lock until told to release it, so the audio thread stalls where it stores the
    // reply.
    std::thread holder ([&]
    {
        const juce::ScopedLock lock (Access::getDumpLock (*engine));
        dumpLockHeld.signal();
        mayReleaseDumpLock.wait();
    });
    dumpLockHeld.wait();

    std::thread audio ([&] { process (hostMidi); blockFinished.signal(); });

    // By then the controller is queued for the port and the queue lock is free again.
    std::optional<std::size_t> queuedForPort;
    const auto guardEnd = juce::Time::getMillisecondCounter() + (juce::uint32) failureGuardMilliseconds;

    // Polls until the count reads 1 or ten seconds pass; an empty or zero result keeps the loop
    // going.
    while (queuedForPort.value_or (0) == 0 && juce::Time::getMillisecondCounter() < guardEnd)
    {
        queuedForPort = Access::tryCountQueuedForPort (*engine);
        std::this_thread::yield();
    }

    EXPECT_EQ (queuedForPort, std::optional<std::size_t> (1)) << "the queue lock was held while the reply waited to be stored";
    // The block must still be waiting at the dump lock.
    EXPECT_FALSE (blockFinished.wait (0));

    mayReleaseDumpLock.signal();
    holder.join();
    audio.join();

    // Once the lock is released, the reply is stored; the tick applies it and sends the one
    // controller change.
    EXPECT_TRUE (Access::hasPendingDump (*engine));
    engine->timerCallback();
    EXPECT_EQ (valueOf ("vcf_reso"), 99.0f);

    const auto sent = ports.getSentMessages (outputId);
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (Bytes (sent[0].getRawData(), sent[0].getRawData() + sent[0].getRawDataSize()), controller);
}

// With two replies in one block, the later one is pending at the tick, and neither goes to the
// port.
TEST_F (PatchDumpReception, OfTwoRepliesInOneBlockTheLaterIsApplied)
{
    Bytes first (minPatchDumpSize, 0), second (minPatchDumpSize, 0);
    writePatchDumpField (first, fieldFor ("glide"), 20);
    writePatchDumpField (second, fieldFor ("glide"), 110);
    const auto firstReply = packPatchDumpReply (first);
    const auto secondReply = packPatchDumpReply (second);

    juce::MidiBuffer hostMidi;
    hostMidi.addEvent (firstReply.data(), (int) firstReply.size(), 2);
    hostMidi.addEvent (secondReply.data(), (int) secondReply.size(), 7);
    process (hostMidi);
    engine->timerCallback();

    EXPECT_EQ (valueOf ("glide"), 110.0f);
    EXPECT_TRUE (ports.getSentMessages (outputId).empty());
}

// Every malformed message goes through both the input port path and the host block, followed by a
// tick. None may change any parameter.
TEST_F (PatchDumpReception, NothingButAReplyOfAtLeastTheLeastLengthChangesAParameter)
{
    Bytes patch (minPatchDumpSize, 0xff);
    const auto valid = packPatchDumpReply (patch);

    std::vector<Bytes> badMessages {
        {},
        { 0xf0 },
        { 0xf0, 0xf7 },
        replyOfSize (12, { 0x7f }),
        replyOfSize (183, { 0x7f }),
        [&] { auto m = valid; m[8] = 0x77; return m; }(),
        [&] { auto m = valid; m[8] = 0x00; return m; }(),
        [&] { auto m = valid; m[2] = 0x21; return m; }(),
    };

    // Every truncation of the valid reply, from one byte to one short of the whole.
    for (std::size_t length = 1; length < valid.size(); ++length)
        badMessages.emplace_back (valid.begin(), valid.begin() + (std::ptrdiff_t) length);

    // A fixed seed gives the same garbage on each run.
    juce::Random random (1234);
    for (int i = 0; i < 300; ++i)
    {
        Bytes garbage ((std::size_t) random.nextInt (400));
        for (auto& b : garbage)
            b = (std::uint8_t) random.nextInt (256);

        // Most garbage should at least start like a reply, or it would never get past the first check.
        if (! garbage.empty() && i % 3 != 0)
            std::copy (replyHeader.begin(), replyHeader.begin() + (std::ptrdiff_t) std::min (garbage.size(), replyHeader.size()), garbage.begin());

        // Only garbage that cannot yield a full patch is kept, since random bytes behind the
        // header may form a valid reply.
        if (unpack (garbage).size() < minPatchDumpSize)
            badMessages.push_back (garbage);
    }

    const auto before = snapshot();

    for (const auto& bad : badMessages)
    {
        // The input port and the host deliver what the platform and JUCE let through: never an empty message.
        const auto message = bad.empty() ? juce::MidiMessage() : juce::MidiMessage (bad.data(), (int) bad.size());
        engine->handleIncomingMidiMessage (nullptr, message);

        juce::MidiBuffer hostMidi;
        if (! bad.empty())
            hostMidi.addEvent (bad.data(), (int) bad.size(), 0);
        process (hostMidi);

        engine->timerCallback();
        ASSERT_EQ (snapshot(), before) << "after a message of " << bad.size() << " bytes";
    }

    // An oversized but valid reply is still a reply.
    const auto longReply = packPatchDumpReply (Bytes (5000, 0xff));
    engine->handleIncomingMidiMessage (nullptr, juce::MidiMessage (longReply.data(), (int) longReply.size()));
    engine->timerCallback();
    // 5000 bytes of 0xff cover noise's field, so it reads 127.
    EXPECT_EQ (valueOf ("noise"), 127.0f);
}

// Every table parameter is set to 127, then an empty dump is applied directly. Fields read as zero
// set their parameters to 0; skipped fields and the two controls outside the layout keep 127.
TEST_F (PatchDumpReception, ADumpTooShortToHoldAFieldSetsItToZeroOrLeavesItAlone)
{
    for (const auto& row : ccParameterTable)
        setValue (row.parameterId, 127.0f);

    engine->applyPatchDump ({});

    // The three LFO destinations and the keyboard tracking are left alone, as are the two controls no patch holds.
    const std::set<std::string> leftAlone { "lfo_dest_freq", "lfo_dest_filter", "lfo_dest_pwm", "vcf_keyboard",
                                            "master_tune", "main_volume" };

    for (const auto& row : ccParameterTable)
        EXPECT_EQ (valueOf (row.parameterId), leftAlone.count (row.parameterId) != 0 ? 127.0f : 0.0f) << row.parameterId;
}

//==============================================================================
namespace
{
/** An engine that opened the synthesizer's input port itself, as choosing the synthesizer's output does. */
class EngineWithItsOwnInput : public EngineBesideSynthesizerPorts
{
protected:
    // setMidiOutput also opens the synthesizer's input, so the engine owns that port and must
    // close it.
    EngineWithItsOwnInput() { engine->setMidiOutput (outputId); }
};
} // namespace

// The input thread is held inside the delivery of a reply, at the dump's lock, while the engine is destroyed: the engine
// must close the port, and so wait for that delivery, before the dump and its lock go. Done in the wrong order, the reply
// lands in a destroyed dump, which the sanitizer build reports as leaked.
TEST_F (EngineWithItsOwnInput, DestroyingItWhileAReplyIsBeingDeliveredWaitsForTheDelivery)
{
    ASSERT_TRUE (ports.isInputStarted (inputId));

    const auto reply = packPatchDumpReply (Bytes (160, 0x11));
    auto& dumpLock = Access::getDumpLock (*engine);
    std::atomic<bool> deliveryHeld { false };

    std::thread holder ([&]
    {
        // The dump lock is taken before delivering, so the input thread blocks inside the delivery
        // at that lock; the holder keeps it for 200 ms.
        const juce::ScopedLock lock (dumpLock);
        ports.deliverToInput (inputId, juce::MidiMessage (reply.data(), (int) reply.size()));
        deliveryHeld = true;

        // Long enough for the input thread to reach the lock and for the engine's destruction to begin.
        juce::Thread::sleep (200);
    });

    while (! deliveryHeld.load())
        juce::Thread::yield();

    // Gives the input thread time to reach the lock before destruction starts.
    juce::Thread::sleep (20);
    // The destructor must close the input and so wait for the held delivery, which ends once the
    // holder lets go of the lock.
    engine.reset();
    holder.join();

    // Afterwards the port is closed and the held delivery has completed.
    EXPECT_FALSE (ports.isInputOpen (inputId));
    EXPECT_TRUE (ports.waitUntilInputDelivered (inputId, 1000));
}
