// The PEAK chunk of a float WAV-family header carries the time it was
// written. libsndfile leaves the chunk out of WAV and AIFF when asked, but
// writes it into RF64 anyway: there its time stamp is cleared, so that the
// same render gives the same bytes.
#pragma once

#include <cstddef>

// A header that starts with "RF64" or "RIFF": the time stamp of its PEAK
// chunk, if the bytes hold one, set to 0. Nothing else changes.
void clearPeakTimeStamp(char* header, size_t size);
