#pragma once
// A table-driven scene test whose scenes start from the fixed start (ZQ_SAME_START), as the
// program does when asked to repeat itself: the same start gives the same pictures. A start seed
// left by another test is cleared first. Test thread only.

#include <gtest/gtest.h>

#include <cstdlib>

namespace zq::test {

template <typename Row>
class FromTheFixedStart : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        unsetenv("ZQ_START_SEED");
        setenv("ZQ_SAME_START", "1", 1);
    }
    void TearDown() override { unsetenv("ZQ_SAME_START"); }
};

} // namespace zq::test
