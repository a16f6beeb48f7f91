// SPDX-License-Identifier: MIT
// Loading, reading and unloading as a host does, watched from outside the
// driver: the descriptor on the device, its lock and its line settings.
#include "device_probe.h"
#include "driver_library.h"
#include "expected_texts.h"
#include "host_fixture.h"
#include "child_process.h"
#include "other_holder.h"

#include <chrono>
#include <filesystem>
#include <dlfcn.h>

namespace {

using Clock = std::chrono::steady_clock;

long MillisecondsSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Much less than the 1000 ms a reading may wait for its reply.
constexpr long AtOnceMs = 300;

using HostLoad = HostTest;

TEST_P(HostLoad, LoadingOpensThePortAndSetsItRawAt9600Baud) {
    SetCookedLine(meterPath);
    ASSERT_FALSE(RawAt9600Baud8N1(LineSettings(meterPath)));

    Load();

    EXPECT_TRUE(PortHeld());
    EXPECT_TRUE(RawAt9600Baud8N1(LineSettings(meterPath)));
    EXPECT_EQ(NewlyReceived(), "");
}

// A program that the host starts while the start-up holds the port (here with
// posix_spawn, which runs no fork handler) does not inherit the device.
TEST_P(HostLoad, ProgramStartedWhileThePortIsHeldDoesNotInheritTheDevice) {
    Load();
    ASSERT_TRUE(PortHeld());
    const std::string descriptors = DescriptorsOfAProgramStartedNow();
    ASSERT_NE(descriptors, "");
    EXPECT_EQ(descriptors.find("-> " + std::filesystem::canonical(meterPath).string()), std::string::npos)
        << descriptors;
}

TEST_P(HostLoad, FirstReadingClosesThePortAndEachLaterReadingOpensItAgain) {
    Load();
    ASSERT_TRUE(PortHeld());

    EXPECT_EQ(driver.EAD(0), 7.02);
    EXPECT_TRUE(PortFree());

    // A reading finding a line that someone else set up sets it again.
    SetCookedLine(meterPath);
    EXPECT_EQ(driver.EAD(1), -123.0);
    EXPECT_TRUE(RawAt9600Baud8N1(LineSettings(meterPath)));
    EXPECT_TRUE(PortFree());

    EXPECT_EQ(driver.EAD(2), 25.0);
    EXPECT_TRUE(PortFree());
    EXPECT_EQ(NewlyReceived(), "?RD pH\r?RD mV\r?RD t\r");
    EXPECT_EQ(SimQueries(meter), 3);
}

TEST_P(HostLoad, WepReturnsOneAndLeavesThePortAsItIs) {
    Load();

    EXPECT_EQ(driver.WEP(0), 1);
    EXPECT_EQ(driver.WEP(-1), 1);
    EXPECT_TRUE(PortHeld());

    EXPECT_EQ(driver.EAD(0), 7.02);
    EXPECT_EQ(driver.WEP(0), 1);
    EXPECT_TRUE(PortFree());
    EXPECT_EQ(NewlyReceived(), "?RD pH\r");
}

TEST_P(HostLoad, TalksOnItsOwnPortOnly) {
    Load();
    EXPECT_TRUE(BystanderUntouched());

    EXPECT_EQ(driver.EAD(0), 7.02);
    EXPECT_EQ(driver.EA(1), -123);
    EXPECT_EQ(*driver.PEAD(2), 25.0);

    EXPECT_EQ(NewlyReceived(), "?RD pH\r?RD mV\r?RD t\r");
    EXPECT_TRUE(BystanderUntouched());
}

TEST_P(HostLoad, MissingDeviceLoadsAndReadingFailsAtOnce) {
    setenv(GetParam().portVariable, "/nonexistent/acidcom-meter", 1);
    Load();

    const auto start = Clock::now();
    EXPECT_EQ(driver.EAD(0), -777.0);
    EXPECT_EQ(driver.EA(0), -77700);
    EXPECT_LT(MillisecondsSince(start), AtOnceMs);
    EXPECT_EQ(NewlyReceived(), "");
}

TEST_P(HostLoad, HeldDeviceLoadsAndReadingFailsAtOnceUntilReleased) {
    {
        DeviceHolder other(meterPath);
        ASSERT_TRUE(other.Holding());
        Load();
        EXPECT_EQ(DescriptorsOn(meterPath), meterOwnDescriptors) << "the refused start-up kept a descriptor";

        const auto start = Clock::now();
        EXPECT_EQ(driver.EAD(0), -777.0);
        EXPECT_EQ(*driver.PEAD(1), -777.0);
        EXPECT_LT(MillisecondsSince(start), AtOnceMs);
        EXPECT_EQ(NewlyReceived(), "");
    }
    // Every reading tries the port again.
    EXPECT_EQ(driver.EAD(0), 7.02);
    EXPECT_EQ(NewlyReceived(), "?RD pH\r");
    EXPECT_TRUE(PortFree());
}

// Terminal programs that hold the device without the driver's lock: with it
// open (screen, a pyserial script) or by a UUCP lock file (minicom). One that
// came after a good reading is seen at the next: each reading fails at once
// and sends nothing, until the program is gone. A stale lock file, whose
// program has ended, holds nothing.
TEST_P(HostLoad, DeviceHeldWithoutTheLockGivesNoValueAtOnceUntilReleased) {
    Load();
    EXPECT_EQ(driver.EAD(0), 7.02);
    EXPECT_EQ(NewlyReceived(), "?RD pH\r");
    for (const HoldBy how : {HoldBy::OpenDescriptor, HoldBy::LockFile}) {
        SCOPED_TRACE(how == HoldBy::LockFile ? "lock file" : "open descriptor");
        {
            const OtherHolder other(meterPath, how);
            ASSERT_EQ(other.Error(), "");
            for (int reading = 0; reading < 2; ++reading) {
                const auto start = Clock::now();
                EXPECT_EQ(driver.EAD(1), -777.0);
                EXPECT_LT(MillisecondsSince(start), AtOnceMs);
            }
            EXPECT_EQ(NewlyReceived(), "");
        }
        EXPECT_EQ(driver.EAD(2), 25.0);
        EXPECT_EQ(NewlyReceived(), "?RD t\r");
    }
    const OtherHolder stale(meterPath, HoldBy::StaleLockFile);
    ASSERT_EQ(stale.Error(), "");
    EXPECT_EQ(driver.EAD(0), 7.02);
    EXPECT_TRUE(PortFree());
}

TEST_P(HostLoad, UnloadWithoutReadingReleasesThePortForTheNextLoad) {
    Load();
    ASSERT_TRUE(PortHeld());

    Unload();
    EXPECT_FALSE(DriverLibraryMapped(GetParam().path)) << "dlclose did not unload the library";
    EXPECT_TRUE(PortFree());

    Load();
    EXPECT_TRUE(PortHeld()) << "the start-up of the second load found the port taken";
    EXPECT_EQ(driver.EAD(0), 7.02);
    EXPECT_EQ(NewlyReceived(), "?RD pH\r");
    EXPECT_TRUE(PortFree());
}

INSTANTIATE_TEST_SUITE_P(Deliverables, HostLoad, testing::Values(Acidcom2, Acidcom1), DeliverableName);

} // namespace

// A host that loads both deliverables, the first one with its names global:
// each still reads on its own port and lists its own functions.
TEST_P(HostLoad, KeepsToItsOwnFunctionsWhenTheOtherDeliverableIsLoadedFirst) {
    const char* other = std::string(GetParam().name) == Acidcom2.name ? Acidcom1.path : Acidcom2.path;
    void* first = dlopen(other, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(first, nullptr) << dlerror();
    Load();
    const DirectoryEntry* table = driver.DLLFUNCTIONDIRECTORY(0);
    for (int i = 0; i < EXPECTED_DIRECTORY_SIZE; ++i)
        EXPECT_EQ(table[i].Entry, dlsym(driver.handle, ExpectedDirectory[i].exportName))
            << ExpectedDirectory[i].exportName;
    EXPECT_EQ(driver.EA(0), 702);
    EXPECT_EQ(*driver.PEAD(1), -123.0);
    EXPECT_EQ(NewlyReceived(), "?RD pH\r?RD mV\r");
    Unload();
    dlclose(first);
}
