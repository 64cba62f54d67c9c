/*
 * Settles on one libsndfile format number, the container's bits joined with the sample format's,
 * from the options, the output's name and the input's format. What a container holds is asked of
 * libsndfile through sf_format_check for the actual channels and rate, so the tables here give
 * only names and an order of preference. requestedSubtypes turns the bits and encoding into a list
 * of candidates, which chooseOutputFormat tries in a container it has settled first; with an empty
 * list it takes nearestSubtype's answer. Throughout, 0 stands for "none", both as a container and
 * as a sample format.
 */
#include "tools/render/output_format.h"

#include <sndfile.h>

#include <cctype>
#include <vector>

#include "tools/render/shown_name.h"

namespace {

struct Container {
    const char* name;
    int format;
};

// Names are compared exactly, so they must be lower case here, as extensionOf returns them. The
// order is also the order in which error messages list them.
constexpr Container containers[] = {
    {"wav", SF_FORMAT_WAV},   {"flac", SF_FORMAT_FLAC}, {"ogg", SF_FORMAT_OGG},   {"aiff", SF_FORMAT_AIFF},
    {"aif", SF_FORMAT_AIFF},  {"au", SF_FORMAT_AU},     {"caf", SF_FORMAT_CAF},   {"w64", SF_FORMAT_W64},
    {"rf64", SF_FORMAT_RF64}, {"mp3", SF_FORMAT_MPEG},
};

// The container a stream gets when neither --type nor an extension names one:
// it keeps every sample format the plug-in's input can have, and sox reads it
// from a pipe (-t au).
constexpr int streamDefault = SF_FORMAT_AU;

constexpr int vorbisChannelsMost = 255;
constexpr int vorbisRateMost = 200000;

bool holds(int format, int channels, int sampleRate)
{
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    return sf_format_check(&info) != 0;
}

// The sample formats to try for an input's, nearest first.
std::vector<int> preferences(int subtype)
{
    // These lists may name formats the container lacks, as nearestSubtype tests each in turn.
    // 32-bit integers into FLAC fail as PCM_32 and as FLOAT, then pass as PCM_24; signed 8-bit
    // input into WAV becomes unsigned 8-bit.
    switch (subtype) {
    case SF_FORMAT_PCM_S8: return {SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8, SF_FORMAT_PCM_16};
    case SF_FORMAT_PCM_U8: return {SF_FORMAT_PCM_U8, SF_FORMAT_PCM_S8, SF_FORMAT_PCM_16};
    case SF_FORMAT_PCM_16: return {SF_FORMAT_PCM_16, SF_FORMAT_PCM_24};
    case SF_FORMAT_PCM_24: return {SF_FORMAT_PCM_24, SF_FORMAT_PCM_32, SF_FORMAT_FLOAT};
    case SF_FORMAT_PCM_32: return {SF_FORMAT_PCM_32, SF_FORMAT_FLOAT, SF_FORMAT_PCM_24};
    case SF_FORMAT_FLOAT: return {SF_FORMAT_FLOAT, SF_FORMAT_PCM_24};
    case SF_FORMAT_DOUBLE: return {SF_FORMAT_DOUBLE, SF_FORMAT_FLOAT, SF_FORMAT_PCM_24};
    // No width of 20 bits is on offer, so 24 is the least that loses nothing.
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24: return {SF_FORMAT_PCM_24};
    case SF_FORMAT_ALAC_32: return {SF_FORMAT_PCM_32, SF_FORMAT_PCM_24};
    default: return {SF_FORMAT_PCM_16};
    }
}

} // namespace

int containerNamed(const std::string& name)
{
    // Knowing the name is not enough: the linked libsndfile must also accept the container with
    // some sample format, tried with one channel at 48000 Hz. Where nearestSubtype finds none, its
    // 0 leaves the bare container, which holds refuses as well. A build without MP3 support thus
    // makes "mp3" an unknown name, and containerNames leaves it out.
    for (const Container& c : containers)
        if (name == c.name && holds(c.format | nearestSubtype(c.format, SF_FORMAT_PCM_16, 1, 48000), 1, 48000))
            return c.format;
    return 0;
}

std::string containerNames()
{
    std::string names;
    for (const Container& c : containers)
        if (containerNamed(c.name) != 0)
            names += (names.empty() ? "" : ", ") + std::string(c.name);
    return names;
}

std::string extensionOf(const std::string& path)
{
    // The directories go first, so that a dot in one of them is not taken for the extension's:
    // "mix.d/take" has none. A name that only starts with a dot, such as ".wav", has none either,
    // and "take." gives an empty one.
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return "";
    std::string extension = name.substr(dot + 1);
    // tolower is undefined for negative values other than EOF, which a plain char can hold for
    // bytes past 127, hence the cast to unsigned char.
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

namespace {

// A codec's own container, for the codecs libsndfile writes only there (it
// accepts MP3 in WAV when asked, then writes none): 0 for every other format.
int codecContainer(int subtype)
{
    switch (subtype) {
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III: return SF_FORMAT_MPEG;
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS: return SF_FORMAT_OGG;
    default: return 0;
    }
}

} // namespace

int nearestSubtype(int container, int inputSubtype, int channels, int sampleRate)
{
    // Keeping the input's own format comes first, so u-law in WAV stays u-law. A codec tied to
    // another container skips this step even if sf_format_check would accept the pair: MP3 input
    // into WAV goes on to the preferences and becomes PCM_16.
    const int ownContainer = codecContainer(inputSubtype);
    if ((ownContainer == 0 || ownContainer == container) && holds(container | inputSubtype, channels, sampleRate))
        return inputSubtype;
    for (int subtype : preferences(inputSubtype))
        if (holds(container | subtype, channels, sampleRate))
            return subtype;
    // A container of compressed audio only takes its codec.
    for (int subtype : {SF_FORMAT_PCM_16, SF_FORMAT_VORBIS, SF_FORMAT_MPEG_LAYER_III})
        if (holds(container | subtype, channels, sampleRate))
            return subtype;
    // Nothing fits at this channel count and rate; chooseOutputFormat turns the 0 into an error.
    return 0;
}

bool writesToStreams(int container)
{
    for (int format : {SF_FORMAT_AU, SF_FORMAT_FLAC, SF_FORMAT_OGG, SF_FORMAT_MPEG})
        if (container == format)
            return true;
    return false;
}

int storedBytesPerSample(int subtype)
{
    // The sizes serve the 4 GiB arithmetic in output_size.cpp, so they are bytes in the file, not
    // in memory. u-law and A-law are coded but still take one byte for each sample; a 0 from the
    // default is counted there as 2.
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 0;
    }
}

bool codesItsSamples(int container) { return container == SF_FORMAT_OGG || container == SF_FORMAT_MPEG; }

bool requestedSubtypes(int bits, const std::string& encoding, std::vector<int>& subtypes, std::string& error,
                       int inputSubtype)
{
    // Cleared before anything else, so that true with an empty list means that nothing was asked
    // for.
    subtypes.clear();
    if (bits == 0 && encoding.empty())
        return true;
    // An unknown encoding is passed on unchanged and matches no row below, so it ends in the error
    // at the bottom.
    const std::string e = encoding == "signed-integer"     ? "signed"
                          : encoding == "unsigned-integer" ? "unsigned"
                          : encoding == "floating-point"   ? "float"
                                                           : encoding;
    const struct {
        const char* encoding;
        int bits;
        int subtype;
    } formats[] = {
        {"signed", 8, SF_FORMAT_PCM_S8},  {"unsigned", 8, SF_FORMAT_PCM_U8}, {"signed", 16, SF_FORMAT_PCM_16},
        {"signed", 24, SF_FORMAT_PCM_24}, {"signed", 32, SF_FORMAT_PCM_32},  {"float", 32, SF_FORMAT_FLOAT},
        {"float", 64, SF_FORMAT_DOUBLE},
    };
    // What is not given is the input's, where that goes with what is given
    // (as sox keeps it): -e signed alone keeps 24-bit input at 24 bits, -b 32
    // alone keeps float input float. Otherwise an encoding alone takes its
    // usual width, and bits alone integers (but 64: float).
    const char* inputEncoding = "";
    int inputBits = 0;
    // An input format outside the table, such as Vorbis or the 0 of an input not known yet, leaves
    // "" and 0. No row matches those, so the usual widths and encodings apply.
    for (const auto& f : formats)
        if (f.subtype == inputSubtype) {
            inputEncoding = f.encoding;
            inputBits = f.bits;
        }
    auto exists = [&](const std::string& enc, int width) {
        for (const auto& f : formats)
            if (f.encoding == enc && f.bits == width)
                return true;
        return false;
    };
    int wanted = bits;
    std::string wantedEncoding = e;
    // With -e float, 64-bit float input stays at 64 bits, while 24-bit input gets 32, as no 24-bit
    // float exists in the table.
    if (wanted == 0)
        wanted = exists(e, inputBits) ? inputBits : e == "float" ? 32 : e == "unsigned" ? 8 : 16;
    // An encoding still empty after this means "any integer". -b 16 on float input lands here, as
    // there is no 16-bit float, and gives signed 16-bit.
    if (wantedEncoding.empty())
        wantedEncoding = exists(inputEncoding, wanted) ? inputEncoding : wanted == 64 ? "float" : "";
    // More than one row can match: -b 8 on float input gives signed and then unsigned 8-bit, and
    // WAV, which holds only the second, takes that one.
    for (const auto& f : formats) {
        const bool encodingFits = wantedEncoding.empty() ? std::string(f.encoding) != "float" : wantedEncoding == f.encoding;
        if (f.bits == wanted && encodingFits)
            subtypes.push_back(f.subtype);
    }
    if (subtypes.empty())
        error = "no sample format is " + (e.empty() ? "" : e + " ") + std::to_string(wanted) +
                "-bit: give -b 8, 16, 24 or 32 with -e signed, -b 8 with -e unsigned, -b 32 or 64 with -e float";
    return !subtypes.empty();
}

// format is written only on success, and error only on failure. The container must be settled
// before the sample format, since the checks in between and the search after them depend on it.
bool chooseOutputFormat(const std::string& type, const std::string& outputName, bool stream, int inputFormat,
                        const std::vector<int>& requested, int channels, int sampleRate, int& format,
                        std::string& error)
{
    const std::string shown = shownName(outputName);
    int container = 0;
    // An unknown --type is an error, whereas an unknown extension below merely counts as no
    // extension.
    if (!type.empty()) {
        container = containerNamed(type);
        if (container == 0) {
            error = "unknown --type " + type + ": give one of " + containerNames();
            return false;
        }
    } else {
        // "take.xyz" from FLAC input is written as FLAC. The mask drops the input's sample format
        // and byte order, leaving bare container bits that can be compared and joined with a new
        // sample format.
        container = containerNamed(extensionOf(outputName));
        if (container == 0)
            container = stream ? streamDefault : inputFormat & SF_FORMAT_TYPEMASK;
    }
    // libvorbis encodes no more than this: past it, libsndfile's writer fails to start.
    if (container == SF_FORMAT_OGG && (channels > vorbisChannelsMost || sampleRate > vorbisRateMost)) {
        error = "cannot write " + shown + ": Vorbis, the codec of Ogg, encodes at most " +
                std::to_string(vorbisChannelsMost) + " channels at up to " + std::to_string(vorbisRateMost) +
                " Hz, and the input has " + std::to_string(channels) + " channel" + (channels == 1 ? "" : "s") +
                " at " + std::to_string(sampleRate) + " Hz; write WAV, W64 or CAF instead";
        return false;
    }
    // This holds for a container taken from the extension too: a named pipe called "out.wav" is
    // refused rather than switched to AU. fitOutputSize relies on WAV never reaching a stream.
    if (stream && !writesToStreams(container)) {
        error = shown + " is a stream (a pipe, a device or standard output), and that type cannot be written "
                "to one: its header is completed at the end. Give --type au, flac, ogg or mp3, or write to a file";
        return false;
    }
    // A request is met or refused, never replaced by the nearest format: -e float into MP3 fails
    // here, although without it MP3 would take the same input.
    if (!requested.empty()) {
        for (int subtype : requested)
            if (holds(container | subtype, channels, sampleRate)) {
                format = container | subtype;
                return true;
            }
        error = "cannot write " + shown + ": its type holds no such sample format (-b, -e); WAV, AIFF, W64 "
                "and RF64 hold most, FLAC integers alone";
        return false;
    }
    const int subtype = nearestSubtype(container, inputFormat & SF_FORMAT_SUBMASK, channels, sampleRate);
    if (subtype == 0) {
        error = "cannot write " + shown + ": the type holds no sample format for " + std::to_string(channels) +
                " channels at " + std::to_string(sampleRate) + " Hz";
        return false;
    }
    format = container | subtype;
    return true;
}
