// The output's libsndfile format: its container from --type, else from the
// output's extension, else the input's (a stream without either gets AU); its
// sample format the input's where the container holds it, else the nearest
// one it does.
#pragma once

#include <string>
#include <vector>

// The container a name stands for ("wav", "flac", ...: an extension without
// its dot, or a --type), or 0 when libsndfile here writes no such container.
int containerNamed(const std::string& name);

// The names containerNamed knows, for messages: "wav, flac, ...".
std::string containerNames();

// The extension of a path's last component, lower case and without the dot;
// empty when it has none.
std::string extensionOf(const std::string& path);

// The input's sample format (subtype) where the container holds it, else the
// nearest one it does: a wider integer, float for integers past 24 bits in a
// container without them, 24 bits for float in FLAC, PCM 16 for compressed
// input into PCM containers, the codec of a compressed-only container.
int nearestSubtype(int container, int inputSubtype, int channels, int sampleRate);

// Whether libsndfile writes the container through a pipe: its header needs
// no second look at the start of the file.
bool writesToStreams(int container);

// The bytes a sample of the sample format takes as stored, or 0 where its
// samples have no fixed size (the coded ones: ADPCM, FLAC, Vorbis, MP3, ...).
int storedBytesPerSample(int subtype);

// Whether the container holds coded audio alone (MP3, Ogg), which has no
// sample size or encoding to choose.
bool codesItsSamples(int container);

// The sample formats -b/--bits and -e/--encoding ask for, as sox names them
// (bits 8, 16, 24, 32 or 64; encoding signed, unsigned or float, or sox's
// signed-integer, unsigned-integer, floating-point), the first a container
// holds to be taken: none when neither is given. What is not given is the
// input's (inputSubtype, 0 where not known yet) where that goes with what is
// given, as sox keeps it; else an encoding takes its usual width and bits
// integers (8 bits: signed or unsigned; 64: float). False with a reason for a
// pair that names none.
bool requestedSubtypes(int bits, const std::string& encoding, std::vector<int>& subtypes, std::string& error,
                       int inputSubtype = 0);

// The whole choice; false with a one-line reason (an unknown --type, a
// container that cannot go to a stream, or requested sample formats of
// which the container holds none).
bool chooseOutputFormat(const std::string& type, const std::string& outputName, bool stream, int inputFormat,
                        const std::vector<int>& requested, int channels, int sampleRate, int& format,
                        std::string& error);
