// A second process that works on a hot folder, for the tests of several
// processes on one in folder. Arguments: the in, result, processed and error
// folders. It says "ready", then answers one line per command read from its
// standard input:
//   next    wait 1.5 s on its own clock, then GetNextFile: the path or "-"
//   finish  FinishCurrentFile: the code
//   oldread      as a finish starts: reads and retries the list of failed
//                operations (written from now on); the count of entries
//   oldadd PATH  lists a Delete of PATH in memory; the count of entries
//   oldwrite     as a finish ends: writes the list; "written"
//   idle N       N idle steps a second apart on its own clock, each
//                refreshing its semaphores as the engine's step does; "idle"
//   wait         one of the long waits of the file operations (a file that
//                never opens: 20 pauses of a second); "waited"
// and ends when its input ends (releasing what it holds), or when killed.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "ZNTWatchFolder.h"

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    ZNTWatchFolder w{ZNTFileTypeList(ZNTFileTypeAll)};
    w.mInFolder.SetPath(argv[1]);
    w.mResultFolder.SetPath(argv[2]);
    w.mProcessedFolder.SetPath(argv[3]);
    w.mErrorFolder.SetPath(argv[4]);
    w.mFlags = 0;
    gCurrentWatchFolder = &w;
    std::cout << "ready" << std::endl;
    std::string command;
    while (std::getline(std::cin, command)) {
        if (command == "next") {
            Sleep(1500);
            const ZNTFileSpec* f = ZNTWatchFolder::GetNextFile();
            std::cout << (f ? f->GetPath() : std::string("-")) << std::endl;
        } else if (command == "finish") {
            std::cout << ZNTWatchFolder::FinishCurrentFile() << std::endl;
        } else if (command == "oldread") {
            w.mWriteOldFiles = true;
            w.ReadOldFiles();
            w.RetryOldFiles();
            std::cout << w.mOldFiles.size() << std::endl;
        } else if (command.rfind("oldadd ", 0) == 0) {
            w.mOldFiles.push_back({ZNTFileSpec(command.substr(7)), ZNTFileSpec(),
                                   ZNTWatchFolder::OldFileOperation::Delete, 0});
            std::cout << w.mOldFiles.size() << std::endl;
        } else if (command.rfind("idle ", 0) == 0) {
            for (int step = std::stoi(command.substr(5)); step > 0; --step) {
                Sleep(1000);
                ZNTWatchFolder::RefreshSemaphores();
            }
            std::cout << "idle" << std::endl;
        } else if (command == "wait") {
            (void)ZNTWatchFolder::WaitUntilAccessible(ZNTFileSpec(std::string(argv[1]) + "\\never.pdf"));
            std::cout << "waited" << std::endl;
        } else if (command == "oldwrite") {
            w.WriteOldFiles();
            std::cout << "written" << std::endl;
        } else {
            std::cout << "?" << std::endl;
        }
    }
    gCurrentWatchFolder = nullptr;
    return 0;
}
