#include "dump.h"

#include "sectors/disk.h"
#include "udisks/udisks.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Past a file-size limit (ulimit -f) a write fails like one to a full
    // disk, for the report and the saved dump alike, instead of ending the
    // tool halfway.
    std::signal(SIGXFSZ, SIG_IGN);
    // A disk this user may not open is asked of UDisks2.
    vandrelle::setDeviceOpener(vandrelle::openDeviceViaUDisks);
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return vandrelle::dump::run(args, stdout, stderr);
}
