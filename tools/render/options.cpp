/*
 * Turns qvfx-render's command line into a RenderOptions, and lays out the help and the manual page
 * from one set of texts. parseOptions() goes through the arguments once: takeValue() and
 * takeFlag() store what each option says while file names are collected aside, and
 * checkCombination() then settles from files and modes together what is read and written. A
 * refusal returns false with a reason for the user, and the options may be partly filled by then.
 * helpText() and manualPage() share the same tables, so a changed text shows in both.
 */
#include "tools/render/options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <vector>

#include "shared/param_text.h"
#include "tools/render/cutoff_range.h"

namespace {

constexpr long maxJobs = 256;

// The help, as data: --help lays it out for a terminal, the manual page in roff.
constexpr const char* synopsis[] = {
    "[-q] [--bundle DIR] [--cutoff HZ | --automate FILE] [--block N] [--type TYPE] [-b N] [-e E] IN OUT",
    "[-q] [--bundle DIR] [--cutoff HZ | --automate FILE] [--block N] [--type TYPE] [-b N] [-e E] [-j N] "
    "-o FOLDER IN...",
    "[-q] [--bundle DIR] [--cutoff HZ] [--rate HZ] [--block N] [--type TYPE] [-b N] [-e E] --demo [OUT]",
    "[-q] [--bundle DIR] [--cutoff HZ] [--rate HZ] --response SVG [--points]",
    "[--bundle DIR] --info",
    "--help | --version",
};

constexpr const char* summary = "Filters an audio file through the qvfx_hipass plug-in, a first-order high-pass, "
                                "loaded as a host loads it (VST 3, CLAP or LV2): one instance per channel. All "
                                "three formats give the same bits.";

// One row of the options list. The text may hold markers between @ signs, so both layouts pass it
// through withCutoffFacts() before they wrap or escape it.
struct OptionHelp {
    const char* flags;
    const char* text;
};

constexpr OptionHelp optionHelp[] = {
    {"--bundle DIR", "the plug-in to load: a qvfx_hipass.vst3 bundle, a qvfx_hipass.clap or a qvfx_hipass.lv2 "
                     "bundle (default: this build's VST 3 bundle, else the installed one)"},
    {"--cutoff HZ", "the cutoff, @CUTOFF_RANGE@ (default @CUTOFF_DEFAULT@), read as the plug-in reads typed text "
                    "(\"2k\" and \"2 kHz\" are 2000 Hz); the filter starts on it, with no glide"},
    {"--automate FILE", "cutoff automation: lines of \"time_seconds cutoff_hz\", times not decreasing; "
                        "# starts a comment"},
    {"--block N", "the block size the plug-in gets, 1 to 65536 samples (default 512)"},
    {"--type TYPE", "the output's type: wav, flac, ogg, aiff, aif, au, caf, w64, rf64 or mp3 (default: OUT's "
                    "extension, else the input's type; au on a stream)"},
    {"-b, --bits N", "the output's sample size: 8, 16, 24, 32 or 64 bits (default: the input's where the type "
                     "holds it, else the nearest)"},
    {"-e, --encoding E", "the output's sample encoding: signed, unsigned or float (sox's signed-integer, "
                         "unsigned-integer, floating-point); checked against the type"},
    {"-o, --output-folder FOLDER", "filter every IN into FOLDER, under its own name (with --type's extension, "
                                   "if given); FOLDER must exist"},
    {"-j, --jobs N", "with -o: render N files at once, 1 to 256 (default: one a processor core)"},
    {"--rate HZ", "the sample rate of the demo signal and the response, 8000 to 768000 Hz (default 48000, "
                  "\"44.1k\" is 44100); an input file brings its own, which the response then takes"},
    {"--demo", "filter the built-in demo signal (a sweep, silence, noise, 100 Hz under 5 kHz; at rates that "
               "cannot hold 20 or 5 kHz, below the Nyquist frequency instead) into OUT (default qvfx-demo.wav)"},
    {"--response SVG", "measure the magnitude response with sine probes and plot it beside the ideal one"},
    {"--points", "with --response: also print the measured points on standard output"},
    {"--info", "print the module's factory, classes and parameter as JSON"},
    {"-q, --quiet", "print no summary line and no progress; warnings and errors stay"},
    {"-h, --help", "print this help"},
    {"-V, --version", "print the versions of qvfx-render and of the module it loads"},
};

constexpr const char* notes[] = {
    "IN and OUT are audio files that libsndfile reads and writes. \"-\" is standard input or output (a file "
    "named - is ./-). Standard input and named pipes of WAV, AU, AIFF, Ogg or MP3 are read straight through; "
    "other types are kept whole first, in a file without a name in TMPDIR (default /tmp).",
    "OUT keeps the input's sample format where its type holds it, else the nearest one (24 bits for float in "
    "FLAC, for example). Float output never clips; integer output clips samples beyond full scale, and "
    "qvfx-render says how many.",
    "A file is replaced only once the render is complete: the new one is written beside it first (without a "
    "name until then, where Linux allows), flushed to the disk, and keeps the old one's mode, owner, group "
    "and extended attributes. A write-protected file, or one with other hard links, is left alone. A "
    "symbolic link is followed, and the file it points to is written. A pipe or a device, like standard "
    "output, is written straight through, in a type that streams there: au (the default there), flac, ogg or "
    "mp3. The input file itself is never written.",
    "With -o, each file is rendered as a single one would be, and a failure (named with its file) leaves "
    "that file's old output and the others go on. Two inputs with one output name, and an output that is one "
    "of the inputs, are failures of their own, found before anything is written. The files written are flushed "
    "to the disk together, every hundred or so, then put in place, then their folder is flushed: the exit "
    "status is 0 once every file is in place, 1 if any failed.",
    "Options take their value as --opt VALUE or --opt=VALUE; -- ends the options.",
    "Exit status: 0 done, 1 error, 2 usage error; an interrupt ends it by that signal, as it ends cp "
    "(the shell shows 130 for Ctrl-C), with nothing left behind.",
};

constexpr size_t helpWidth = 79;

// Words laid out from the column `indent` to helpWidth; the first line starts
// at `column`, which may lie anywhere up to indent.
std::string wrapped(const std::string& text, size_t indent, size_t column)
{
    // Pads from where the line stands to the indent: after "  --bundle DIR" (14 columns) with
    // indent 19, that is 5 spaces.
    std::string out(indent > column ? indent - column : 0, ' ');
    column = std::max(column, indent);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(at, end - at);
        // Still at the indent means no word is on this line yet, so the next one goes in without a
        // space or a break before it. A word wider than the line therefore stands alone and runs
        // over; it is never split.
        const bool lineStart = column == indent;
        // The 1 is the space before the word. At column 70 a word of 8 letters ends at 79 and
        // fits; one of 9 would end at 80 and moves to the next line.
        if (!lineStart && column + 1 + word.size() > helpWidth) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
        } else if (!lineStart) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        at = end + 1;
    }
    return out + "\n";
}

// Roff text: backslashes and minus signs escaped, no line starting a request.
std::string roff(const std::string& text)
{
    // A dot or a quote at the start of a line would be read as a request; \& prints nothing and
    // keeps it text. Only the first character is guarded, so the text must not hold a line break
    // followed by either.
    std::string out = !text.empty() && (text[0] == '.' || text[0] == '\'') ? "\\&" : "";
    for (char c : text) {
        // A plain minus may be set as a typographic hyphen, and an option copied from the page
        // would then not work; the escaped one stays a minus.
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

// Surrounding spaces are no part of a number's text.
std::string trimmed(const std::string& text)
{
    // Text of spaces alone becomes "", which both number parsers refuse. Tabs are not trimmed, so
    // they fail the checks too.
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// Decimal digits with an optional fraction, then, with spaces between
// allowed, an optional "k" or "K" (times 1000) and "Hz" in any case: the text
// a plug-in's parameter box takes, read by the plug-in's own parser, so that
// the two never disagree. No sign, no exponent, no hexadecimal.
bool isHzText(const std::string& text)
{
    // `at` is the one reading position the three helpers below share: each moves it past what it
    // matches and leaves it alone otherwise. For "2 kHz" it goes to 1 after the digit, 2 after the
    // space, 3 after the k and 5 after Hz, which is the end of the text, so it is accepted.
    size_t at = 0;
    auto digits = [&] {
        const size_t start = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            ++at;
        return at > start;
    };
    auto spaces = [&] {
        while (at < text.size() && text[at] == ' ')
            ++at;
    };
    auto letter = [&](char lower) {
        const bool match = at < text.size() && std::tolower(static_cast<unsigned char>(text[at])) == lower;
        at += match ? 1 : 0;
        return match;
    };
    // Digits may be missing before the point but not after it: ".5k" passes, "2." does not, and
    // text with neither digits nor a point fails.
    const bool whole = digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!digits())
            return false;
    } else if (!whole) {
        return false;
    }
    spaces();
    letter('k');
    spaces();
    // An h must bring its z, so "2h" is refused here. Without an h nothing is consumed, and the
    // end check below refuses whatever is left, such as the "e3" of "1e3".
    if (letter('h') && !letter('z'))
        return false;
    return at == text.size();
}

bool parseHz(const std::string& text, double& value)
{
    // The shape is checked before the plug-in's parser sees the text, so what is accepted does not
    // depend on how lenient that parser is. The last test turns away a run of digits so long that
    // its value is infinite.
    const std::string number = trimmed(text);
    return isHzText(number) && paramTextToPlain(number.c_str(), &value) && std::isfinite(value);
}

// Decimal digits alone.
bool parseInteger(const std::string& text, long& value)
{
    const std::string number = trimmed(text);
    // At most nine digits, so the largest, 999999999, fits a 32-bit long and std::stol cannot
    // throw. Leading zeros count towards the nine. A refused text leaves the value as it was.
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stol(number);
    return true;
}

// One option and its value, checked and stored; false with a reason.
bool takeValue(const std::string& name, const std::string& text, RenderOptions& options, std::string& error)
{
    // Names arrive in their long form, since parseOptions() has already replaced the short ones.
    // An option given twice is stored twice, so the later value wins.
    if (name == "--bundle") {
        options.bundle = text;
    } else if (name == "--automate") {
        options.automationFile = text;
    } else if (name == "--response") {
        options.responseSvg = text;
    } else if (name == "--type") {
        // As the extension, in any case.
        options.type.clear();
        for (const char c : text)
            options.type += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (name == "--cutoff") {
        // The number is parsed straight into the options, so a cutoff out of range is already
        // stored when it is refused; the caller stops at the first false.
        if (!parseHz(text, options.cutoffHz) || !cutoffInRange(options.cutoffHz)) {
            error = "bad --cutoff value '" + text + "': give a cutoff " + cutoffRangeText();
            return false;
        }
        options.cutoffGiven = true;
    } else if (name == "--bits") {
        long bits = 0;
        // Zero has to be refused: checkCombination() takes bits of 0 to mean that the option was
        // not given. The same holds for --jobs below.
        if (!parseInteger(text, bits) || bits < 1 || bits > 64) {
            error = "bad --bits value '" + text + "': give 8, 16, 24, 32 or 64";
            return false;
        }
        options.bits = static_cast<int>(bits);
    } else if (name == "--encoding") {
        options.encoding.clear();
        for (const char c : text)
            options.encoding += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (name == "--block") {
        long block = 0;
        if (!parseInteger(text, block) || block < 1 || block > 65536) {
            error = "bad --block value '" + text + "': give a block size from 1 to 65536 samples";
            return false;
        }
        options.blockSize = static_cast<int>(block);
    } else if (name == "--output-folder") {
        options.outputFolder = text;
    } else if (name == "--jobs") {
        long jobs = 0;
        if (!parseInteger(text, jobs) || jobs < 1 || jobs > maxJobs) {
            error = "bad --jobs value '" + text + "': give 1 to " + std::to_string(maxJobs) + " jobs";
            return false;
        }
        options.jobs = static_cast<int>(jobs);
    } else if (name == "--rate") {
        // The limits apply after the "k" is worked out: "44.1k" is compared as 44100, while a bare
        // "44.1" is below 8000 and refused. Both limits are themselves allowed.
        if (!parseHz(text, options.sampleRate) || options.sampleRate < 8000 || options.sampleRate > 768000) {
            error = "bad --rate value '" + text + "': give a sample rate from 8000 to 768000 Hz";
            return false;
        }
        options.rateGiven = true;
    }
    // A name without a branch above also ends here and counts as stored, so a new entry in
    // valueOptions needs its own branch or its value is silently dropped.
    return true;
}

// This list decides which options consume a value, and it also feeds the spelling suggestions.
// Only long names belong in it.
constexpr const char* valueOptions[] = {"--bundle", "--automate", "--response", "--type",          "--cutoff",
                                        "--block",  "--rate",     "--bits",     "--encoding",      "--jobs",
                                        "--output-folder"};
// Used for suggestions alone; what is accepted as a flag is decided in takeFlag(), so a new flag
// goes in both places.
constexpr const char* longFlags[] = {"--help", "--version", "--info", "--demo", "--points", "--quiet"};

bool takesValue(const std::string& name)
{
    return std::find(std::begin(valueOptions), std::end(valueOptions), name) != std::end(valueOptions);
}

// The edits (insertions, deletions, substitutions) between two names.
size_t editDistance(const std::string& a, const std::string& b)
{
    // A single row of the usual table is kept: after round i, row[j] is the distance between the
    // first i letters of a and the first j of b. It starts as the distances from an empty name,
    // which are j insertions.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // The value up and to the left would be overwritten as the row is updated in place, so it
        // is carried along here.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            // At this point row[j] is still from the round before (a deletion), row[j - 1] is
            // already from this one (an insertion), and the diagonal is a substitution, free where
            // the letters match.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The long option a mistyped name most likely meant, or "" when none is near.
std::string nearestOption(const std::string& name)
{
    std::string nearest;
    size_t best = 3; // at most two edits away
    auto consider = [&](const char* option) {
        // Strictly smaller, so among equally near names the first one tried stays, and options
        // with values are tried before flags. "--quite" is two substitutions from "--quiet" and
        // gets that suggestion; a name three edits from everything gets none.
        if (const size_t d = editDistance(name, option); d < best) {
            best = d;
            nearest = option;
        }
    };
    std::for_each(std::begin(valueOptions), std::end(valueOptions), consider);
    std::for_each(std::begin(longFlags), std::end(longFlags), consider);
    return nearest;
}

// A flag; false when the name is none.
bool takeFlag(const std::string& name, RenderOptions& options)
{
    if (name == "--help" || name == "-h")
        options.help = true;
    else if (name == "--version" || name == "-V")
        options.version = true;
    else if (name == "--info")
        options.info = true;
    else if (name == "--demo")
        options.demo = true;
    else if (name == "--points")
        options.printPoints = true;
    else if (name == "--quiet" || name == "-q")
        options.quiet = true;
    else
        return false;
    return true;
}

// What the files and modes given make of each other; false with a reason.
bool checkCombination(const std::vector<std::string>& files, RenderOptions& options, std::string& error)
{
    // The first conflict found is the one reported. These first checks hold for every mode; after
    // them the batch and --info return on their own, and the rest deals with a single render, the
    // demo and the response.
    if (options.cutoffGiven && !options.automationFile.empty()) {
        error = "give either --cutoff or --automate, not both";
        return false;
    }
    if (options.printPoints && options.responseSvg.empty()) {
        error = "--points goes with --response";
        return false;
    }
    // Zero stands for no --jobs, which takeValue() guarantees by refusing a typed 0.
    if (options.jobs != 0 && options.outputFolder.empty()) {
        error = "--jobs goes with -o FOLDER";
        return false;
    }
    if (!options.outputFolder.empty()) {
        if (options.info || options.demo || !options.responseSvg.empty()) {
            error = "-o FOLDER takes input files alone, not --info, --demo or --response";
            return false;
        }
        if (files.empty()) {
            error = "-o FOLDER needs the input files after it";
            return false;
        }
        if (std::find(files.begin(), files.end(), "-") != files.end()) {
            error = "standard input (-) cannot be one of many inputs; give files by name";
            return false;
        }
        if (options.rateGiven) {
            error = "--rate goes with --demo and --response: each input brings its own sample rate";
            return false;
        }
        // A batch fills inputs and leaves the single input and output untouched.
        options.inputs = files;
        return true;
    }
    if (options.info) {
        if (!files.empty() || options.demo || !options.responseSvg.empty()) {
            error = "--info takes no files";
            return false;
        }
        return true;
    }
    if (options.demo) {
        // The lone file of a demo is its output, not its input. The input stays empty, which the
        // checks on --rate and --automate below rely on.
        if (files.size() > 1) {
            error = "--demo takes at most one file, the output";
            return false;
        }
        options.output = files.empty() ? defaultDemoOutput : files[0];
    } else if (files.size() == 2) {
        options.input = files[0];
        options.output = files[1];
    } else if (files.size() == 1) {
        error = "missing the output file after " + files[0];
        return false;
    } else if (files.size() > 2) {
        error = "too many files: give one input and one output";
        return false;
    } else if (options.responseSvg.empty()) {
        // Reached with no files at all. With --response that is a complete request, and it goes on
        // to the checks below with both names empty.
        error = "nothing to do: give an input and an output file, --demo, --response or --info";
        return false;
    }
    if (!options.input.empty() && options.rateGiven) {
        error = "--rate goes with --demo and --response: " + options.input + " brings its own sample rate";
        return false;
    }
    // The output is empty here when only a response is asked for, so "--response r.svg --type wav"
    // is refused: no audio would be written for the type to apply to.
    if ((!options.type.empty() || options.bits != 0 || !options.encoding.empty()) && options.output.empty()) {
        error = "--type, --bits and --encoding go with an audio output: an output file or --demo";
        return false;
    }
    // A batch may use --automate as well, but it has returned before this point.
    if (!options.automationFile.empty() && !options.demo && options.input.empty()) {
        error = "--automate needs an input file or --demo";
        return false;
    }
    return true;
}

} // namespace

std::string usageLines()
{
    std::string text;
    // The seven spaces are as wide as "usage: ", so the forms line up below each other.
    for (const char* line : synopsis)
        text += std::string(text.empty() ? "usage: " : "       ") + "qvfx-render " + line + "\n";
    return text;
}

std::string helpText()
{
    std::string text = usageLines() + "\n" + wrapped(summary, 0, 0) + "\n";
    constexpr size_t textColumn = 19;
    for (const OptionHelp& option : optionHelp) {
        const std::string flags = std::string("  ") + option.flags;
        text += flags;
        // At least one space must separate the flags from the text. "  -e, --encoding E" is 18
        // wide and still shares its line; "  -o, --output-folder FOLDER" is 28 wide, so its text
        // starts on the next line, padded from column 0.
        if (flags.size() + 1 > textColumn) {
            text += '\n';
            text += wrapped(withCutoffFacts(option.text), textColumn, 0);
        } else {
            text += wrapped(withCutoffFacts(option.text), textColumn, flags.size());
        }
    }
    for (const char* note : notes) {
        text += '\n';
        text += wrapped(note, 0, 0);
    }
    return text;
}

std::string manualPage(const std::string& version)
{
    // The request lines are written with their escapes in place, and the version goes in as it is;
    // only the shared texts pass through roff().
    std::string page = ".TH QVFX-RENDER 1 \"\" \"qvfx-render " + version + "\" \"User Commands\"\n";
    page += ".SH NAME\nqvfx\\-render \\- filter audio files through the qvfx_hipass plug-in\n";
    page += ".SH SYNOPSIS\n";
    // The .br after each form ends its line; without it roff would fill the forms together into
    // one paragraph.
    for (const char* line : synopsis)
        page += ".B qvfx\\-render\n" + roff(line) + "\n.br\n";
    page += ".SH DESCRIPTION\n" + roff(summary) + "\n";
    for (const char* note : notes)
        page += ".PP\n" + roff(note) + "\n";
    page += ".SH OPTIONS\n";
    // The line after .TP is the tag and the one after that its indented text, so each must stay on
    // one line. Cutoff facts are put in before roff() so that any minus sign in them is escaped as
    // well.
    for (const OptionHelp& option : optionHelp)
        page += ".TP\n.B " + roff(option.flags) + "\n" + roff(withCutoffFacts(option.text)) + "\n";
    return page;
}

bool parseOptions(int argc, char** argv, RenderOptions& options, std::string& error)
{
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An unset shell variable ("$IN") must not pass for no file.
        if (arg.empty()) {
            error = "a file name is empty (an unset variable?): give the input and the output by name";
            return false;
        }
        // A lone "-" is a file name, standard input or output, and after "--" so is everything,
        // even "-x". Looking at arg[0] relies on empty arguments having been turned away above.
        if (optionsEnded || arg == "-" || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Only arguments with two dashes are split, and at the first equals sign: "--bundle=a=b"
        // gives the value "a=b", while "-b=16" stays whole and ends as an unknown option.
        const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        // sox's short names of the sample format's options, and the batch's.
        const std::string given = arg.substr(0, equals);
        // From here on the long name is used, in messages too: a "-b" at the end of the line is
        // reported as "--bits needs a value".
        const std::string name = given == "-b"   ? "--bits"
                                 : given == "-e" ? "--encoding"
                                 : given == "-o" ? "--output-folder"
                                 : given == "-j" ? "--jobs"
                                                 : given;
        if (takesValue(name)) {
            std::string value;
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < argc) {
                // The next argument is taken whatever it looks like, a leading dash included, and
                // the loop does not see it again.
                value = argv[++i];
            } else {
                error = name + " needs a value";
                return false;
            }
            // An unset shell variable ("--automate $UNSET") must not pass for the default.
            if (value.empty()) {
                error = name + " needs a value, not an empty one";
                return false;
            }
            if (!takeValue(name, value, options, error))
                return false;
        } else if (equals == std::string::npos && takeFlag(name, options)) {
            continue;
        } else if (equals != std::string::npos && takeFlag(name, options)) {
            // A known flag with a value attached, such as "--quiet=1". takeFlag() has set it in
            // order to recognize it, but the parse fails here.
            error = name + " takes no value";
            return false;
        } else {
            // Any "=value" is already cut off, so it does not add to the distance. Short names get
            // no suggestion, as nearly any would be within two edits.
            const std::string nearest = name.rfind("--", 0) == 0 ? nearestOption(name) : "";
            error = "unknown option " + name + (nearest.empty() ? "" : "; did you mean " + nearest + "?");
            return false;
        }
    }
    // Looked at only after the whole line is read, so a bad option still fails beside --help,
    // while conflicts between valid ones do not matter. Help comes before the version if both are
    // given.
    if (options.help)
        return true;
    if (options.version) {
        if (!files.empty())
            error = "--version takes no files";
        return files.empty();
    }
    return checkCombination(files, options, error);
}
