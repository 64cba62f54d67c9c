/*
 * Looks for the bundle in a fixed order of folders and takes the first whose module file exists.
 * findDefaultBundle passes the executable's folder and HOME to defaultBundleCandidates, which only
 * builds strings, then tests each result on disk.
 */
#include "tools/bundle_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "tools/bundle_path.h"

namespace {

const char* const bundleName = "qvfx_hipass.vst3";

// "/usr/bin" -> "/usr"; "/bin" -> "" (so "/bin/.." joins as "/...").
std::string parentOf(const std::string& dir)
{
    const size_t cut = dir.find_last_of('/');
    return cut == std::string::npos ? std::string() : dir.substr(0, cut);
}

bool isFile(const std::string& path)
{
    struct stat info{};
    // stat follows links, so a link to a regular file counts; a failed stat gives false.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folder of the running executable, links resolved; empty if unknown.
std::string executableDirectory()
{
    // With a null buffer realpath allocates the result, which is freed below once parentOf has
    // copied from it.
    char* path = realpath("/proc/self/exe", nullptr);
    if (path == nullptr)
        return {};
    const std::string dir = parentOf(path);
    std::free(path);
    return dir;
}

} // namespace

std::vector<std::string> defaultBundleCandidates(const std::string& executableDir, const std::string& home)
{
    std::vector<std::string> folders;
    if (!executableDir.empty()) {
        // For /usr/bin, up is /usr and the second candidate equals the first system folder; the
        // search below keeps it from being listed twice.
        const std::string up = parentOf(executableDir);
        folders.push_back(up + "/" + bundleName);
        folders.push_back(up + "/lib/vst3/" + bundleName);
    }
    if (!home.empty())
        folders.push_back(home + "/.vst3/" + bundleName);
    for (const char* system : {"/usr/lib/vst3/", "/usr/local/lib/vst3/"})
        if (std::find(folders.begin(), folders.end(), system + std::string(bundleName)) == folders.end())
            folders.push_back(system + std::string(bundleName));
    return folders;
}

bool findDefaultBundle(std::string& bundle, std::string& error)
{
    const char* home = std::getenv("HOME");
    const std::vector<std::string> folders = defaultBundleCandidates(executableDirectory(), home ? home : "");
    for (const std::string& folder : folders) {
        if (isFile(bundleModulePath(folder))) {
            bundle = folder;
            return true;
        }
    }
    error = "no qvfx_hipass bundle found in";
    for (size_t i = 0; i < folders.size(); ++i)
        error += (i == 0 ? " " : ", ") + folders[i];
    error += "; give its folder with --bundle DIR";
    return false;
}
