// The main of test programs whose tests call COM from the test thread and
// from threads they start, as a host's worker threads do: the process joins
// the multithreaded apartment before any test runs, and every thread that
// the tests start is in it too.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr)) {
        std::fprintf(stderr, "CoInitializeEx(COINIT_MULTITHREADED) failed: 0x%08lX\n", static_cast<unsigned long>(hr));
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    CoUninitialize();
    return result;
}
