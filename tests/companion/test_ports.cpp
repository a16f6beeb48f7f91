// SPDX-License-Identifier: MIT
// The serial ports of this machine through the companion library: the
// devices that the device map points at, how each opens, and the USB facts
// of a sysfs fixture; an older caller's smaller structs, a list longer than
// the caller's array.
#include "libacidcom.h"
#include "meter_sim.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class Ports : public testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        sim = StartMeterSim(SimConfig{}, &error);
        ASSERT_NE(sim, nullptr) << error;
        folder = std::filesystem::temp_directory_path() / ("acidcom-ports-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        // Named as the fixture's adapter is named in sysfs.
        link = folder / "ttyUSB0";
        std::filesystem::create_symlink(SimDevicePath(sim), link);
        setenv("ACIDCOM_SYSFS", SYSFS_FIXTURE, 1);
        setenv("ACIDCOM_COM1", "", 1);
        setenv("ACIDCOM_COM2", "", 1);
        setenv("ACIDCOM_COM3", link.c_str(), 1);
        setenv("ACIDCOM_COM4", "/dev/null", 1);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        if (sim)
            StopMeterSim(sim);
    }

    // The entry of the device that port n's variable points at.
    static const acidcom_port* Mapped(const std::vector<acidcom_port>& ports, int port) {
        for (const acidcom_port& entry : ports)
            if (entry.com_port == port)
                return &entry;
        return nullptr;
    }

    MeterSim* sim = nullptr;
    std::filesystem::path folder;
    std::string link;
};

TEST_F(Ports, EachDeviceSaysHowItOpensAndWhatIsBehindIt) {
    const int32_t count = acidcom_list_ports(ACIDCOM_PORTS_ADAPTERS, nullptr, 0, nullptr);
    ASSERT_GE(count, 2);
    std::vector<acidcom_port> ports(static_cast<size_t>(count));
    ports[0].size = sizeof(acidcom_port);
    int32_t hidden = -1;
    ASSERT_EQ(acidcom_list_ports(ACIDCOM_PORTS_ADAPTERS, ports.data(), count, &hidden), count);
    EXPECT_GE(hidden, 0);
    const acidcom_port* meter = Mapped(ports, 3);
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->size, sizeof(acidcom_port));
    EXPECT_EQ(meter->cause, ACIDCOM_CAUSE_FINE) << meter->state;
    EXPECT_STREQ(meter->state, "can be opened");
    EXPECT_EQ(meter->device, link);
    EXPECT_EQ(meter->target, SimDevicePath(sim));
    EXPECT_EQ(meter->adapter, 1);
    EXPECT_STREQ(meter->description, "USB-Serial Controller");
    EXPECT_STREQ(meter->manufacturer, "Prolific Technology Inc.");
    EXPECT_STREQ(meter->vendor_id, "067b");
    EXPECT_STREQ(meter->product_id, "2303");
    EXPECT_STREQ(meter->serial_number, "AB12CD34");
    const acidcom_port* null = Mapped(ports, 4);
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(null->cause, ACIDCOM_CAUSE_NOT_SERIAL);
    EXPECT_STREQ(null->state, "not a serial device");
    EXPECT_EQ(null->adapter, 0);
}

// Structs of an older caller, as long as their size field says; and no more of them than it has room for.
TEST_F(Ports, TheCallersStructsAndArrayBoundWhatIsWritten) {
    struct Older {
        uint32_t size;
        int32_t cause;
        int32_t com_port;
    };
    std::vector<Older> older(64, Older{0, -1, -1});
    older[0].size = sizeof(Older);
    const int32_t count = acidcom_list_ports(0, reinterpret_cast<acidcom_port*>(older.data()), 63, nullptr);
    ASSERT_GE(count, 2);
    ASSERT_LE(count, 63);
    int mapped = 0;
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(older[i].size, sizeof(Older));
        mapped += older[i].com_port == 3 && older[i].cause == ACIDCOM_CAUSE_FINE;
    }
    EXPECT_EQ(mapped, 1);
    EXPECT_EQ(older[count].cause, -1) << "written past the list";
    acidcom_port one[2];
    std::memset(one, 0x5A, sizeof one);
    one[0].size = sizeof(acidcom_port);
    EXPECT_EQ(acidcom_list_ports(0, one, 1, nullptr), count);
    EXPECT_EQ(one[1].cause, 0x5A5A5A5A) << "written past the caller's capacity";
    EXPECT_EQ(acidcom_list_ports(0, nullptr, 1, nullptr), -1);
}

} // namespace
