// SPDX-License-Identifier: MIT
// A clean serial unit on a freshly scripted fake platform for each test.
#pragma once

#include "comm.h"
#include "comm_fake.h"
#include "serial_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Calls = std::vector<std::string>;

class FakePlatform : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Reset();
        for (PortEntry& entry : PortTable)
            entry = ClosedPort;
        for (OwedReply& owed : RepliesOwed)
            owed = OwedReply{};
    }

    // Opens port 2 as the driver does and starts the record afresh.
    static void OpenPortTwo() {
        ASSERT_TRUE(OpenPort(2, 100, 100));
        fake::ForgetCalls();
    }
};
