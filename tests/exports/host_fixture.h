// SPDX-License-Identifier: MIT
// A host process with a simulated meter on the deliverable's port and a
// second simulator, the bystander, on the other port. Each test loads the
// library itself, so that it can change the devices first.
#pragma once

#include "driver_library.h"
#include "meter_sim.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

struct Deliverable {
    const char* name;          // "ACIDCOM2"
    const char* path;          // the built library
    const char* portVariable;  // device map entry of its port
    const char* otherVariable; // device map entry of the other port
    const char* detail;        // DETAIL, byte for byte
    const char* titre;         // TITRE, byte for byte
};

inline void PrintTo(const Deliverable& deliverable, std::ostream* out) { *out << deliverable.name; }

extern const Deliverable Acidcom2;
extern const Deliverable Acidcom1;

std::string DeliverableName(const testing::TestParamInfo<Deliverable>& info);

class HostTest : public testing::TestWithParam<Deliverable> {
  protected:
    void SetUp() override;
    void TearDown() override;

    // dlopen the deliverable; a failure ends the test.
    void Load();
    void Unload();

    // The meter's port is held by this process: one descriptor more than the
    // simulator's own, and locked.
    testing::AssertionResult PortHeld();
    // Only the simulator's own descriptor is open on the device, and it is not locked.
    testing::AssertionResult PortFree();

    // The bystander has received nothing and is not held.
    testing::AssertionResult BystanderUntouched();

    // Bytes the meter received since the last call.
    std::string NewlyReceived();

    MeterSim* meter = nullptr;
    MeterSim* bystander = nullptr;
    std::string meterPath;
    std::string bystanderPath;
    int meterOwnDescriptors = 0; // the simulator's own, on its device
    int bystanderOwnDescriptors = 0;
    DriverLibrary driver;

  private:
    std::size_t seen_ = 0;
};
