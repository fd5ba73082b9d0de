#include "dump.h"

#include "sectors/disk.h"
#include "udisks/udisks.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // A disk this user may not open is asked of UDisks2.
    vandrelle::setDeviceOpener(vandrelle::openDeviceViaUDisks);
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return vandrelle::dump::run(args, stdout, stderr);
}
