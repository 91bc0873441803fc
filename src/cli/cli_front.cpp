// quillon-cli: the program scripts call. decode runs here, on Qt Core and
// the decoder alone, so decoding a log starts without loading the line, the
// settings store, the keyring and D-Bus; every other command (and the
// overall help) is quillon-cli-full's, started in this process's place from
// the folder of this program.

#include "cli/cli_common.h"

#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// quillon-cli-full beside this program (a build run in place), else in the
// installation's "<prefix>/libexec/quillon3" for a program in "<prefix>/bin";
// found through the kernel's link to the running binary, never through PATH
// or the current directory.
std::string fullProgram()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    const std::string path(self, std::size_t(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    const std::string folder = path.substr(0, slash + 1);
    const std::string beside = folder + "quillon-cli-full";
    if (::access(beside.c_str(), X_OK) == 0)
        return beside;
    const std::string suffix = "/bin/";
    if (folder.size() > suffix.size() && folder.compare(folder.size() - suffix.size(), suffix.size(), suffix) == 0) {
        const std::string installed =
            folder.substr(0, folder.size() - suffix.size()) + "/libexec/quillon3/quillon-cli-full";
        if (::access(installed.c_str(), X_OK) == 0)
            return installed;
    }
    return beside;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc >= 2 && std::strcmp(argv[1], "decode") == 0) {
        QStringList args;
        for (int i = 2; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        try {
            return cli::runDecode(args);
        } catch (const std::exception &e) {
            return cli::failure(QString::fromUtf8(e.what()));
        }
    }
    const std::string full = fullProgram();
    if (!full.empty())
        ::execv(full.c_str(), argv);  // returns only when it failed
    std::fprintf(stderr, "quillon-cli: cannot start %s: %s\n", full.empty() ? "quillon-cli-full" : full.c_str(),
                 std::strerror(errno));
    return cli::ExitFailed;
}
