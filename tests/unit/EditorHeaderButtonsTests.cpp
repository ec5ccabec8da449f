/*
 * Checks that the header's send-all button puts every control change on both of the engine's
 * paths, the host's MIDI and the chosen output port, with the same bytes in the same order.
 */
#include "support/EngineMidiCapture.h"
#include "support/MidiBytes.h"
#include "unit/EditorTestSupport.h"

namespace
{
class EditorHeaderButtons : public EditorFixture
{
protected:
    void SetUp() override
    {
        ports.addOutput ("PRO 800", "synth-out");
        engine->setMidiOutput ("synth-out");
    }

    // Returns the port's messages after the first count. Count is clamped to the log's size, so a
    // shorter log gives an empty list.
    std::vector<MidiBytes> sentToPortSince (size_t count) const
    {
        const auto sent = bytesOf (ports.getSentMessages ("synth-out"));
        return { sent.begin() + (std::ptrdiff_t) std::min (count, sent.size()), sent.end() };
    }
};
} // namespace

TEST_F (EditorHeaderButtons, SendAllSendsEveryControlInTableOrderToHostAndPort)
{
    setParameter ("osca_freq", 99.0f);
    setParameter ("osca_tri", 100.0f);
    setParameter ("vcf_keyboard", 60.0f);
    engine->setMidiChannel (5);
    takeHostMidi (*engine);
    engine->timerCallback();
    // Counted after the tick has flushed the parameter changes, so only the button's output is
    // compared below.
    const auto alreadySent = ports.getSentMessages ("synth-out").size();

    openEditor();
    ASSERT_TRUE (children->complete);
    click (*children->sendAllButton);
    engine->timerCallback();

    // Osc A frequency (CC 8), Osc A triangle (CC 49) and keyboard tracking (CC 60) moved; everything else at 0.
    const auto expected = sendAllMessages (0xb4, { { 8, 99 }, { 49, 127 }, { 60, 64 } });
    // 0xb4 is a control change on channel 5, the channel set above.
    EXPECT_EQ (takeHostMidi (*engine), expected);
    EXPECT_EQ (sentToPortSince (alreadySent), expected);
}
