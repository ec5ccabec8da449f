#pragma once

#include "engine/QuorvelAudioProcessor.h"

#include <cstdint>
#include <string>
#include <vector>

/** A saved-state block as bytes: "VC2!", the text's length, the text, a zero byte. */
using StateBytes = std::vector<std::uint8_t>;

StateBytes saveState (QuorvelAudioProcessor& processor);

/** Restores from an exactly sized heap copy, so that a read past the end shows up under the address sanitizer. */
void restoreState (QuorvelAudioProcessor& processor, const StateBytes& bytes);

std::string xmlTextOf (const StateBytes& block);
StateBytes blockFromXmlText (const std::string& text);
