// The cutoffs qvfx-render takes, as the plug-in's parameter table bounds them.
#pragma once

#include <string>

bool cutoffInRange(double hz);

// "from 20 to 20000 Hz", for messages.
std::string cutoffRangeText();

// The text with "@CUTOFF_RANGE@" and "@CUTOFF_DEFAULT@" replaced by the
// range's text and the default in Hz ("1000").
std::string withCutoffFacts(const std::string& text);
