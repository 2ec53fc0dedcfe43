// Holds a program folder's lock until its standard input closes or it is
// killed: the other process of the folder lock tests.
#include "platform/folderlock.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    lv::platform::ProgramFolderLock lock(lv::platform::ProgramFolder::at(argv[1]));
    if (!lock.acquire(std::chrono::seconds(10)))
        return 1;
    std::printf("locked\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    return 0;
}
