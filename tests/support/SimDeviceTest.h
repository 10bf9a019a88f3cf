// A test against one of the stand-in drivers through its controller: the driver must answer,
// and it is reset before and after each test, so that no script or record outlives its test.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

template <typename Controller>
class SimDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device_.valid())
            << "the stand-in driver does not answer, error " << device_.openError();
        ASSERT_EQ(ERROR_SUCCESS, device_.reset());
    }

    void TearDown() override {
        if (device_.valid()) {
            EXPECT_EQ(ERROR_SUCCESS, device_.reset());
        }
    }

    Controller device_ = Controller::open();
};
