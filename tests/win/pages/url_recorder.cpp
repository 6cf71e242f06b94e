// Stands in for a web browser in the test prefix: writes the address it was
// asked to open and the show command it was started with into a file.
//   zelo_url_recorder OUTFILE URL
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    GetStartupInfoA(&si);
    const int show = (si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : -1;
    // Written under another name first so that a reader never sees half of it.
    char temp[MAX_PATH + 8];
    std::snprintf(temp, sizeof(temp), "%s.tmp", argv[1]);
    FILE* f = std::fopen(temp, "w");
    if (f == nullptr) return 1;
    std::fprintf(f, "%d\n%s\n", show, argv[2]);
    std::fclose(f);
    return MoveFileExA(temp, argv[1], MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
