/*
 * Holds the pixel rectangles the faceplate layout functions must return for each control at three
 * editor sizes, plus the fixed rectangles of the header row. EditorLayoutTests walks
 * expectedFaceplateBounds once per entry of editorSizes. For each row it picks the layout function
 * by the row's Control and index and compares the result with the bounds column at the same
 * position. The knob and switch rows are also matched by name against the layout tables, so their
 * index must follow the layout's own order.
 */
#pragma once

// Where the editor's controls must land at the smallest, the initial and the largest window size. The numbers were
// worked out by hand from the faceplate coordinates (single precision, ties to even), not taken from the code.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace editor_expectations
{
// Width and height of the whole editor window, the 50-pixel header included.
struct EditorSize { int width; int height; };

// Each row's bounds columns follow this order: column 0 is 1450 x 545, column 1 is 1320 x 460 and
// column 2 is 1920 x 800.
constexpr std::array<EditorSize, 3> editorSizes { { { 1450, 545 }, { 1320, 460 }, { 1920, 800 } } };

// Selects which layout function a row is checked against. FaceplateArea checks the area itself,
// and AllControlsPanel is computed from the editor size rather than from the area.
enum class Control
{
    // KeypadKey rows use the digit as index, so key 0 sits below keys 7 to 9, in the column of 2,
    // 5 and 8 (x 116 at the first size).
    FaceplateArea, Knob, Switch, SeqOnButton, StepFader, PresetDisplay, PresetDownButton, PresetUpButton, KeypadKey,
    // AllControlsPanel spans the full width below the header. At 1450 x 545 it is 0, 50, 1450,
    // 495, since 545 − 50 = 495.
    AllControlsPanel
};

// Rows are read in array order. Only Knob and Switch rows are tied to the layout tables by name;
// the other rows use the name only in failure messages.
struct ExpectedBounds
{
    // Control and index together decide which layout function checks a row and which table entry
    // it reads, so index must stay within that table.
    Control control;
    int index;          // knob and switch row, step fader 0..15, keypad digit
    const char* name;   // the parameter identifier for knobs and switches
    // Indexed by position in editorSizes, so adding a size means adding a column to every row.
    juce::Rectangle<int> bounds[3];  // at each of editorSizes
};

// Sizes scale with the faceplate area's width: knobs are 55 pixels square on the 1450-wide area,
// 50 on the 1314-wide one and 73 on the 1920-wide one. Switches are 28 x 52, 26 x 47 and 37 x 69.
// Controls sharing a row in the picture share a y; for example, the first thirteen knobs sit in
// rows at 119, 220, 320 and 420 at the first size.
inline const ExpectedBounds expectedFaceplateBounds[] {
    { Control::FaceplateArea, 0, "faceplateArea", { { 0, 71, 1450, 452 }, { 3, 50, 1314, 410 }, { 0, 126, 1920, 599 } } },
    { Control::Knob, 0, "osca_freq", { { 451, 119, 55, 55 }, { 412, 93, 50, 50 }, { 598, 190, 73, 73 } } },
    { Control::Knob, 1, "osca_pw", { { 758, 119, 55, 55 }, { 690, 93, 50, 50 }, { 1004, 190, 73, 73 } } },
    { Control::Knob, 2, "osca_volume", { { 848, 119, 55, 55 }, { 771, 93, 50, 50 }, { 1123, 190, 73, 73 } } },
    { Control::Knob, 3, "oscb_freq", { { 451, 220, 55, 55 }, { 412, 184, 50, 50 }, { 598, 323, 73, 73 } } },
    { Control::Knob, 4, "oscb_fine", { { 538, 220, 55, 55 }, { 490, 184, 50, 50 }, { 712, 323, 73, 73 } } },
    { Control::Knob, 5, "oscb_pw", { { 758, 220, 55, 55 }, { 690, 184, 50, 50 }, { 1004, 323, 73, 73 } } },
    { Control::Knob, 6, "oscb_volume", { { 848, 220, 55, 55 }, { 771, 184, 50, 50 }, { 1123, 323, 73, 73 } } },
    { Control::Knob, 7, "pmod_filter_env", { { 451, 320, 55, 55 }, { 412, 275, 50, 50 }, { 598, 455, 73, 73 } } },
    { Control::Knob, 8, "pmod_oscb", { { 540, 320, 55, 55 }, { 492, 275, 50, 50 }, { 715, 455, 73, 73 } } },
    { Control::Knob, 9, "noise", { { 848, 320, 55, 55 }, { 771, 275, 50, 50 }, { 1123, 455, 73, 73 } } },
    { Control::Knob, 10, "lfo_freq", { { 451, 420, 55, 55 }, { 412, 366, 50, 50 }, { 598, 589, 73, 73 } } },
    { Control::Knob, 11, "lfo_amount", { { 583, 420, 55, 55 }, { 531, 366, 50, 50 }, { 772, 589, 73, 73 } } },
    { Control::Knob, 12, "glide", { { 848, 420, 55, 55 }, { 771, 366, 50, 50 }, { 1123, 589, 73, 73 } } },
    { Control::Knob, 13, "vcf_freq", { { 967, 220, 55, 55 }, { 878, 185, 50, 50 }, { 1280, 324, 73, 73 } } },
    { Control::Knob, 14, "vcf_reso", { { 1056, 220, 55, 55 }, { 959, 185, 50, 50 }, { 1398, 324, 73, 73 } } },
    { Control::Knob, 15, "vcf_env_amount", { { 1145, 220, 55, 55 }, { 1040, 185, 50, 50 }, { 1516, 324, 73, 73 } } },
    { Control::Knob, 16, "vcf_attack", { { 967, 319, 55, 55 }, { 878, 275, 50, 50 }, { 1280, 455, 73, 73 } } },
    { Control::Knob, 17, "vcf_decay", { { 1056, 319, 55, 55 }, { 959, 275, 50, 50 }, { 1398, 455, 73, 73 } } },
    { Control::Knob, 18, "vcf_sustain", { { 1143, 319, 55, 55 }, { 1038, 275, 50, 50 }, { 1513, 455, 73, 73 } } },
    { Control::Knob, 19, "vcf_release", { { 1228, 319, 55, 55 }, { 1115, 275, 50, 50 }, { 1625, 455, 73, 73 } } },
    { Control::Knob, 20, "vca_attack", { { 965, 421, 55, 55 }, { 877, 367, 50, 50 }, { 1278, 590, 73, 73 } } },
    { Control::Knob, 21, "vca_decay", { { 1056, 421, 55, 55 }, { 959, 367, 50, 50 }, { 1398, 590, 73, 73 } } },
    { Control::Knob, 22, "vca_sustain", { { 1143, 421, 55, 55 }, { 1038, 367, 50, 50 }, { 1513, 590, 73, 73 } } },
    { Control::Knob, 23, "vca_release", { { 1228, 421, 55, 55 }, { 1115, 367, 50, 50 }, { 1625, 590, 73, 73 } } },
    { Control::Knob, 24, "master_tune", { { 1348, 221, 55, 55 }, { 1224, 186, 50, 50 }, { 1784, 325, 73, 73 } } },
    { Control::Knob, 25, "main_volume", { { 1345, 421, 55, 55 }, { 1221, 367, 50, 50 }, { 1781, 590, 73, 73 } } },
    { Control::Switch, 0, "oscb_sync", { { 551, 126, 28, 52 }, { 502, 100, 26, 47 }, { 730, 199, 37, 69 } } },
    { Control::Switch, 1, "osca_saw", { { 620, 126, 28, 52 }, { 564, 100, 26, 47 }, { 821, 199, 37, 69 } } },
    { Control::Switch, 2, "osca_tri", { { 663, 126, 28, 52 }, { 604, 100, 26, 47 }, { 879, 199, 37, 69 } } },
    { Control::Switch, 3, "osca_square", { { 707, 126, 28, 52 }, { 643, 100, 26, 47 }, { 937, 199, 37, 69 } } },
    { Control::Switch, 4, "oscb_saw", { { 620, 226, 28, 52 }, { 564, 192, 26, 47 }, { 821, 332, 37, 69 } } },
    { Control::Switch, 5, "oscb_tri", { { 663, 226, 28, 52 }, { 604, 192, 26, 47 }, { 879, 332, 37, 69 } } },
    { Control::Switch, 6, "oscb_square", { { 707, 226, 28, 52 }, { 643, 192, 26, 47 }, { 937, 332, 37, 69 } } },
    { Control::Switch, 7, "pmod_freq_a", { { 663, 331, 28, 46 }, { 604, 287, 26, 41 }, { 879, 471, 37, 61 } } },
    { Control::Switch, 8, "pmod_vcf", { { 708, 331, 28, 46 }, { 644, 287, 26, 41 }, { 938, 471, 37, 61 } } },
    { Control::Switch, 9, "unison", { { 780, 335, 21, 39 }, { 710, 290, 19, 35 }, { 1032, 476, 28, 51 } } },
    { Control::Switch, 10, "lfo_shape", { { 530, 423, 28, 52 }, { 483, 370, 26, 47 }, { 702, 592, 37, 69 } } },
    { Control::Switch, 11, "lfo_dest_freq", { { 688, 423, 28, 52 }, { 626, 370, 26, 47 }, { 911, 592, 37, 69 } } },
    { Control::Switch, 12, "lfo_dest_pwm", { { 732, 423, 28, 52 }, { 666, 370, 26, 47 }, { 970, 592, 37, 69 } } },
    { Control::Switch, 13, "lfo_dest_filter", { { 776, 423, 28, 52 }, { 706, 370, 26, 47 }, { 1028, 592, 37, 69 } } },
    { Control::Switch, 14, "vcf_keyboard", { { 1244, 226, 28, 52 }, { 1130, 192, 26, 47 }, { 1648, 332, 37, 69 } } },
    { Control::SeqOnButton, 0, "seqOnButton", { { 380, 179, 39, 18 }, { 348, 148, 35, 16 }, { 504, 270, 51, 24 } } },
    { Control::StepFader, 0, "stepFader 1", { { 233, 196, 19, 67 }, { 213, 164, 17, 61 }, { 308, 292, 25, 89 } } },
    { Control::StepFader, 1, "stepFader 2", { { 255, 196, 19, 67 }, { 233, 164, 17, 61 }, { 338, 292, 25, 89 } } },
    { Control::StepFader, 2, "stepFader 3", { { 278, 196, 19, 67 }, { 254, 164, 17, 61 }, { 367, 292, 25, 89 } } },
    { Control::StepFader, 3, "stepFader 4", { { 300, 196, 19, 67 }, { 274, 164, 17, 61 }, { 397, 292, 25, 89 } } },
    { Control::StepFader, 4, "stepFader 5", { { 322, 196, 19, 67 }, { 294, 164, 17, 61 }, { 427, 292, 25, 89 } } },
    { Control::StepFader, 5, "stepFader 6", { { 345, 196, 19, 67 }, { 315, 164, 17, 61 }, { 457, 292, 25, 89 } } },
    { Control::StepFader, 6, "stepFader 7", { { 367, 196, 19, 67 }, { 335, 164, 17, 61 }, { 486, 292, 25, 89 } } },
    { Control::StepFader, 7, "stepFader 8", { { 390, 196, 19, 67 }, { 355, 164, 17, 61 }, { 516, 292, 25, 89 } } },
    { Control::StepFader, 8, "stepFader 9", { { 233, 275, 19, 67 }, { 213, 236, 17, 61 }, { 308, 398, 25, 89 } } },
    { Control::StepFader, 9, "stepFader 10", { { 255, 275, 19, 67 }, { 233, 236, 17, 61 }, { 338, 398, 25, 89 } } },
    { Control::StepFader, 10, "stepFader 11", { { 278, 275, 19, 67 }, { 254, 236, 17, 61 }, { 367, 398, 25, 89 } } },
    { Control::StepFader, 11, "stepFader 12", { { 300, 275, 19, 67 }, { 274, 236, 17, 61 }, { 397, 398, 25, 89 } } },
    { Control::StepFader, 12, "stepFader 13", { { 322, 275, 19, 67 }, { 294, 236, 17, 61 }, { 427, 398, 25, 89 } } },
    { Control::StepFader, 13, "stepFader 14", { { 345, 275, 19, 67 }, { 315, 236, 17, 61 }, { 457, 398, 25, 89 } } },
    { Control::StepFader, 14, "stepFader 15", { { 367, 275, 19, 67 }, { 335, 236, 17, 61 }, { 486, 398, 25, 89 } } },
    { Control::StepFader, 15, "stepFader 16", { { 390, 275, 19, 67 }, { 355, 236, 17, 61 }, { 516, 398, 25, 89 } } },
    { Control::PresetDisplay, 0, "presetDisplay", { { 72, 139, 124, 56 }, { 69, 112, 112, 51 }, { 96, 216, 164, 74 } } },
    { Control::PresetDownButton, 0, "presetDownButton", { { 78, 360, 37, 35 }, { 74, 312, 33, 32 }, { 104, 509, 49, 46 } } },
    { Control::PresetUpButton, 0, "presetUpButton", { { 170, 360, 37, 35 }, { 157, 312, 33, 32 }, { 225, 509, 49, 46 } } },
    { Control::KeypadKey, 0, "key 0", { { 116, 342, 38, 38 }, { 108, 296, 34, 34 }, { 153, 485, 50, 50 } } },
    { Control::KeypadKey, 1, "key 1", { { 72, 191, 38, 38 }, { 69, 159, 34, 34 }, { 96, 286, 50, 50 } } },
    { Control::KeypadKey, 2, "key 2", { { 116, 191, 38, 38 }, { 108, 159, 34, 34 }, { 153, 286, 50, 50 } } },
    { Control::KeypadKey, 3, "key 3", { { 159, 191, 38, 38 }, { 148, 159, 34, 34 }, { 211, 286, 50, 50 } } },
    { Control::KeypadKey, 4, "key 4", { { 72, 239, 38, 38 }, { 69, 203, 34, 34 }, { 96, 349, 50, 50 } } },
    { Control::KeypadKey, 5, "key 5", { { 116, 239, 38, 38 }, { 108, 203, 34, 34 }, { 153, 349, 50, 50 } } },
    { Control::KeypadKey, 6, "key 6", { { 159, 239, 38, 38 }, { 148, 203, 34, 34 }, { 211, 349, 50, 50 } } },
    { Control::KeypadKey, 7, "key 7", { { 72, 288, 38, 38 }, { 69, 247, 34, 34 }, { 96, 414, 50, 50 } } },
    { Control::KeypadKey, 8, "key 8", { { 116, 288, 38, 38 }, { 108, 247, 34, 34 }, { 153, 414, 50, 50 } } },
    { Control::KeypadKey, 9, "key 9", { { 159, 288, 38, 38 }, { 148, 247, 34, 34 }, { 211, 414, 50, 50 } } },
    { Control::AllControlsPanel, 0, "allControlsPanel", { { 0, 50, 1450, 495 }, { 0, 50, 1320, 410 }, { 0, 50, 1920, 750 } } },
};

// A header control's name and rectangle. One rectangle serves every editor size.
struct ExpectedHeaderBounds
{
    const char* name;
    // Absolute editor pixels, not faceplate coordinates. The row runs left to right from x 335,
    // with boxes and buttons 30 pixels tall at y 8 and the two labels 20 tall at y 2.
    juce::Rectangle<int> bounds;
};

// The header row does not move or stretch with the window.
inline const ExpectedHeaderBounds expectedHeaderBounds[] {
    { "midiOutputLabel",  { 335, 2, 65, 20 } },
    { "midiOutputBox",    { 400, 8, 250, 30 } },
    { "midiChannelLabel", { 660, 2, 60, 20 } },
    { "midiChannelBox",   { 720, 8, 60, 30 } },
    { "midiStatusLabel",  { 790, 8, 175, 30 } },
    { "panelButton",      { 970, 8, 70, 30 } },
    { "allCcButton",      { 1045, 8, 70, 30 } },
    { "sendAllButton",    { 1120, 8, 92, 30 } },
    { "creditsButton",    { 1217, 8, 82, 30 } },
};
} // namespace editor_expectations
