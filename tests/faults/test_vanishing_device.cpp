// SPDX-License-Identifier: MIT
// A meter that goes away between readings and comes back at the same link,
// as a USB serial adapter does when it is pulled and plugged in again.
#include "ph_driver.h"
#include "process_usage.h"
#include "pty_meter.h"
#include "serial_line.h"

#include <filesystem>
#include <string>

namespace {

class VanishingDevice : public PtyMeter {
  protected:
    void SetUp() override {
        PtyMeter::SetUp();
        std::string folder = testing::TempDir() + "vanishing-XXXXXX";
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        folder_ = folder;
        link = folder_ / "phm210";
    }
    void TearDown() override {
        PtyMeter::TearDown();
        std::filesystem::remove_all(folder_);
    }

    void Plug() { Start({.linkPath = link}); }
    void Unplug() {
        Stop();
        ASSERT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link))) << "the link went with it";
    }

    std::filesystem::path link;

  private:
    std::filesystem::path folder_;
};

// Much less than the time limit of a reading.
constexpr double AtOnceMs = 100;

TEST_F(VanishingDevice, ReadingsFailAtOnceWhileItIsGoneAndWorkAgainWhenItIsBack) {
    Plug();
    EXPECT_EQ(EAD(0), 7.02);
    const int descriptors = OpenDescriptors(); // the simulator's own included
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Unplug();
        for (const DefaultReply& channel : DefaultReplies) {
            const Timed reading = Read(channel.channel);
            EXPECT_EQ(reading.value, NoValue) << channel.command;
            EXPECT_LT(reading.ms, AtOnceMs) << channel.command;
        }
        Plug();
        for (const DefaultReply& channel : DefaultReplies)
            EXPECT_EQ(EAD(channel.channel), channel.value) << channel.command;
        EXPECT_EQ(OpenDescriptors(), descriptors);
        EXPECT_FALSE(PortTable[1].Opened);
    }
}

// The start-up holds the port until the first reading; when the device goes
// meanwhile, that reading finds the line down and fails at once, letting the
// dead descriptor go, and the next one fails at once too.
TEST_F(VanishingDevice, GoingAwayWhileThePortIsHeldCostsOneReadingAndNoDescriptor) {
    Plug();
    // The watch for other holders of the device lasts from the first open to the unload.
    EXPECT_EQ(EAD(0), 7.02);
    const int descriptors = OpenDescriptors();
    StartUp();
    ASSERT_TRUE(PortTable[1].Opened);
    ASSERT_EQ(OpenDescriptors(), descriptors + 1);
    Unplug();

    const Timed held = Read(0);
    EXPECT_EQ(held.value, NoValue);
    EXPECT_LT(held.ms, AtOnceMs);
    EXPECT_FALSE(PortTable[1].Opened);
    const Timed next = Read(0);
    EXPECT_EQ(next.value, NoValue);
    EXPECT_LT(next.ms, AtOnceMs);

    Plug();
    EXPECT_EQ(EAD(1), -123);
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

} // namespace
