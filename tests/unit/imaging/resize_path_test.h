// A test run once for each of the resize's code paths, skipped where the
// processor does not offer that path.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "resize_dispatch.h"

namespace zelo::imaging::test {

class OfferedPathTest : public testing::TestWithParam<ResizePath> {
protected:
    void SetUp() override {
        if (!IsResizePathSupported(GetParam()))
            GTEST_SKIP() << ResizePathName(GetParam()) << " is not offered by this processor";
    }
};

inline std::string PathName(const testing::TestParamInfo<ResizePath>& info) { return ResizePathName(info.param); }

} // namespace zelo::imaging::test
