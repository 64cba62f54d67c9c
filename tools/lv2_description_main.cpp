// qvfx-lv2-description <bundle folder> <module file name>: writes the LV2
// bundle's manifest.ttl and qvfx_hipass.ttl from the module's own port table
// and parameter table, so that the description cannot drift from the module.
// The build runs it after every link of the module.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "engine/params.h"
#include "lv2/lv2_ports.h"
#include "shared/plugin_description.h"
#include "tools/write_text.h"

namespace {

// Starts both files, so a prefix used in either text must be declared here or that file is no
// valid Turtle. The blank line at its end sets the first statement apart.
constexpr char prefixes[] = "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                            "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                            "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                            "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                            "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                            "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";

// A Turtle decimal: "20.0", "1000.0", "0.5".
std::string decimal(double value)
{
    // Seventeen significant digits let every finite double read back exactly: 0.5 prints as "0.5",
    // but 0.1 as "0.10000000000000001".
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    std::string s = text;
    // Whole numbers print without a point (20 gives "20"), which Turtle would read as an integer,
    // so ".0" is added. Text with an exponent, such as "1e+17", is already a Turtle number and
    // must not get a suffix.
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

// The LV2 unit of a parameter's plain unit, or null where LV2 names none.
const char* lv2Unit(const char* units)
{
    // Pairs of the parameter table's unit text and the Turtle term for it. The match is exact and
    // case-sensitive, and a term's prefix must be among those declared above.
    constexpr std::pair<const char*, const char*> known[] = {{"Hz", "units:hz"}};
    for (const auto& [ours, theirs] : known)
        if (std::strcmp(units, ours) == 0)
            return theirs;
    return nullptr;
}

// One port as a Turtle blank node. Each further property brings its own leading " ;", so optional
// ones can be left out without a stray separator.
std::string portText(uint32_t index, const Lv2Port& port)
{
    // Whatever is neither audio input nor audio output is described as a control input; a new port
    // kind needs a branch of its own here.
    const char* type = port.kind == Lv2PortKind::audioInput    ? "lv2:InputPort , lv2:AudioPort"
                       : port.kind == Lv2PortKind::audioOutput ? "lv2:OutputPort , lv2:AudioPort"
                                                               : "lv2:InputPort , lv2:ControlPort";
    std::string text = "[\n        a " + std::string(type) + " ;\n        lv2:index " + std::to_string(index) +
                       " ;\n        lv2:symbol \"" + port.symbol + "\" ;\n        lv2:name \"" + port.name + "\"";
    // A negative parameter means the port has none, so it gets no range. Otherwise the same index
    // is used in parameterInData and parameterDescriptions, so the two tables must keep the same
    // order.
    if (port.parameter >= 0) {
        const ParamDescriptor& entry = parameterInData[port.parameter];
        text += " ;\n        lv2:default " + decimal(entry.plainDefault) + " ;\n        lv2:minimum " +
                decimal(entry.plainMin) + " ;\n        lv2:maximum " + decimal(entry.plainMax);
        if (const char* unit = lv2Unit(parameterDescriptions[port.parameter].units))
            text += " ;\n        units:unit " + std::string(unit);
        if (entry.flags & paramFlagLogarithmic)
            text += " ;\n        lv2:portProperty pprops:logarithmic";
    }
    return text + "\n    ]";
}

std::string pluginText()
{
    std::string text = std::string(prefixes) + "<" + lv2PluginUri + ">\n    a lv2:Plugin , lv2:HighpassPlugin , doap:Project ;\n" +
                       "    doap:name \"" + productName + "\" ;\n" +
                       "    doap:license <http://opensource.org/licenses/MIT> ;\n" +
                       "    doap:maintainer [\n        foaf:name \"" + productVendor + "\" ;\n" +
                       "        foaf:homepage <" + productUrl + "> ;\n" +
                       "        foaf:mbox <mailto:" + productEmail + ">\n    ] ;\n" +
                       "    doap:release [ doap:revision \"" + productVersion + "\" ] ;\n" +
                       "    lv2:minorVersion " + std::to_string(productVersionNumber.minor) + " ;\n" +
                       "    lv2:microVersion " + std::to_string(productVersionNumber.patch) + " ;\n" +
                       "    lv2:optionalFeature lv2:hardRTCapable ;\n    lv2:port ";
    // All ports are objects of the single lv2:port above, parted by commas: the separator goes
    // before each port but the first. A port's place in lv2Ports is its lv2:index, so reordering
    // that table renumbers the ports for hosts.
    for (uint32_t index = 0; index < std::size(lv2Ports); ++index)
        text += (index != 0 ? " , " : "") + portText(index, lv2Ports[index]);
    return text + " .\n";
}

std::string manifestText(const std::string& moduleName)
{
    // Both names are relative references, resolved against the manifest's own folder. The seeAlso
    // name must match the one main writes.
    return std::string(prefixes) + "<" + lv2PluginUri + ">\n    a lv2:Plugin ;\n    lv2:binary <" + moduleName +
           "> ;\n    rdfs:seeAlso <qvfx_hipass.ttl> .\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qvfx-lv2-description <bundle folder> <module file name>\n");
        return 2;
    }
    const std::string bundle = argv[1];
    // Both texts are built before the first file is written. The first failed write ends the run
    // with 1; a wrong argument count gives 2.
    for (const auto& [name, text] : {std::pair{"manifest.ttl", manifestText(argv[2])},
                                     std::pair{"qvfx_hipass.ttl", pluginText()}}) {
        if (!writeText(bundle + "/" + name, text)) {
            std::fprintf(stderr, "qvfx-lv2-description: cannot write %s/%s\n", bundle.c_str(), name);
            return 1;
        }
    }
    return 0;
}
