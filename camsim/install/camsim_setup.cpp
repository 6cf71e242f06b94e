// Installs or removes the simulated camera in the current Wine prefix:
//   camsim_setup install | uninstall
#include <cstdio>
#include <cstring>
#include <exception>

#include "camsim.h"

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "install") != 0 && std::strcmp(argv[1], "uninstall") != 0)) {
        std::fprintf(stderr, "usage: camsim_setup install|uninstall\n");
        return 2;
    }
    try {
        if (std::strcmp(argv[1], "install") == 0)
            camsim::Install();
        else
            camsim::Uninstall();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
