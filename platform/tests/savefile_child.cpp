// The savefile test's writer process.
//   platform_save_child TARGET            saves two documents over TARGET in turn until
//                                         killed, writing one byte to stdout after each save
//   platform_save_child --once TARGET N   saves N bytes over TARGET once; prints the
//                                         message of a failed save and exits 1
// The test kills the first at chosen moments, and runs the second under a file
// size limit, and checks what is left on disk.
#include "platform/savefile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--once") {
        const std::string error = lv::platform::saveFileAtomically(argv[2], std::string(std::strtoul(argv[3], nullptr, 10), 'n'));
        std::fputs(error.c_str(), stdout);
        return error.empty() ? 0 : 1;
    }
    if (argc != 2)
        return 2;
    const std::string first(700 * 1024, 'a');
    const std::string second(1100 * 1024, 'b');
    for (unsigned i = 0;; ++i) {
        const std::string error = lv::platform::saveFileAtomically(argv[1], (i % 2) ? second : first);
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        if (::write(STDOUT_FILENO, "s", 1) != 1)
            return 1;
    }
}
