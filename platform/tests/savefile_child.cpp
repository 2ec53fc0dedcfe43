// Saves two documents over one target again and again until it is killed.
// The savefile test kills it at random moments and checks what is left.
#include "platform/savefile.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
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
    }
}
