// qvfx-bundle-plist FORMAT BUNDLE: writes a macOS bundle's Contents/Info.plist
// and Contents/PkgInfo from the plug-in's description, for the VST 3, CLAP
// and Audio Unit bundles (vst3, clap, au). The Audio Unit's also lists its
// component: type, subtype, manufacturer, name, version, factory and tags.
#include <cstdio>
#include <cstring>
#include <string>

#include "shared/plugin_description.h"
#include "tools/write_text.h"

namespace {

// The texts here are the description's own: no character XML would escape.
std::string entry(const char* key, const std::string& value)
{
    // The first piece becomes a std::string so that the + signs join text; two bare literals could
    // not be added. The tabs and the closing line break place the pair directly inside the
    // top-level dict, so calls can be strung together.
    return "\t<key>" + std::string(key) + "</key>\n\t<string>" + value + "</string>\n";
}

// Joins the three numbers with dots, so 1, 4 and 2 give "1.4.2". Both version keys of the plist
// take this text and cannot drift apart.
std::string versionText()
{
    return std::to_string(productVersionNumber.major) + "." + std::to_string(productVersionNumber.minor) + "." +
           std::to_string(productVersionNumber.patch);
}

std::string audioComponents()
{
    // The value under version is an integer element, unlike the dotted text of the bundle keys.
    // The name has the form "vendor: plug-in", which Audio Unit hosts split at the colon.
    return "\t<key>AudioComponents</key>\n\t<array>\n\t\t<dict>\n"
           "\t\t\t<key>type</key>\n\t\t\t<string>" + std::string(auTypeCode) + "</string>\n"
           "\t\t\t<key>subtype</key>\n\t\t\t<string>" + auSubtypeCode + "</string>\n"
           "\t\t\t<key>manufacturer</key>\n\t\t\t<string>" + auManufacturerCode + "</string>\n"
           "\t\t\t<key>name</key>\n\t\t\t<string>" + productVendor + ": qvfx_hipass</string>\n"
           "\t\t\t<key>description</key>\n\t\t\t<string>" + productDescription + "</string>\n"
           "\t\t\t<key>version</key>\n\t\t\t<integer>" + std::to_string(auVersion) + "</integer>\n"
           "\t\t\t<key>factoryFunction</key>\n\t\t\t<string>" + auFactoryName + "</string>\n"
           "\t\t\t<key>sandboxSafe</key>\n\t\t\t<true/>\n"
           "\t\t\t<key>tags</key>\n\t\t\t<array>\n\t\t\t\t<string>Effects</string>\n"
           "\t\t\t\t<string>Filter</string>\n\t\t\t</array>\n"
           "\t\t</dict>\n\t</array>\n";
}

} // namespace

int main(int argc, char** argv)
{
    const std::string format = argc == 3 ? argv[1] : "";
    // A null extension marks a format that is not one of the three. argv[2] is read only after
    // that check, and a name from argv[1] gets there only when exactly two arguments were given.
    const char* extension = format == "vst3" ? "" : format == "clap" ? ".clap" : format == "au" ? ".component" : nullptr;
    if (extension == nullptr) {
        std::fprintf(stderr, "usage: qvfx-bundle-plist vst3|clap|au <bundle folder>\n");
        return 2;
    }
    const std::string contents = std::string(argv[2]) + "/Contents/";
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                        "<plist version=\"1.0\">\n<dict>\n";
    // The CLAP and Audio Unit bundles append their suffix to the identifier, which keeps them
    // apart from each other and from the VST 3 bundle.
    plist += entry("CFBundleDevelopmentRegion", "English") + entry("CFBundleExecutable", "qvfx_hipass") +
             entry("CFBundleIdentifier", std::string(macBundleIdentifier) + extension) +
             entry("CFBundleInfoDictionaryVersion", "6.0") + entry("CFBundleName", "qvfx_hipass") +
             entry("CFBundlePackageType", "BNDL") + entry("CFBundleSignature", "????") +
             entry("CFBundleShortVersionString", versionText()) + entry("CFBundleVersion", versionText());
    // Has to come before the closing dict tag, since the component list is one more key of the
    // same dictionary.
    if (format == "au")
        plist += audioComponents();
    plist += "</dict>\n</plist>\n";
    if (!writeText(contents + "Info.plist", plist) || !writeText(contents + "PkgInfo", "BNDL????")) {
        std::fprintf(stderr, "qvfx-bundle-plist: cannot write %sInfo.plist and PkgInfo\n", contents.c_str());
        return 1;
    }
    return 0;
}
