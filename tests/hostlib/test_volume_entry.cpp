// SPDX-License-Identifier: MIT
// What a titration makes of the lines typed: volumes in all or added, the
// fixed step, taking back and ending, what it refuses, and the volumes it
// asks about before taking them.
#include "volume_entry.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Two tables drive the two steps a typed line goes through. ReadVolumeEntry turns the line into a
// volume, an undo, an end or a refusal, given the volume before it and the fixed step. VolumeDoubt
// then compares a volume with those so far, the step and the burette, and returns a question, or
// an empty text when there is nothing to ask. Both tests look for a part of the message, so its
// other words may change.
struct EntryCase {
    const char* line;
    double previous, stepMl;
    EntryKind kind;
    double volume;       // for Volume
    const char* problem; // part of the reason, for Refused
};

void PrintTo(const EntryCase& entry, std::ostream* out) {
    *out << '"' << entry.line << "\" after " << entry.previous << " mL, step " << entry.stepMl;
}

class TypedVolume : public testing::TestWithParam<EntryCase> {};

TEST_P(TypedVolume, IsReadAsTheTitrationTakesIt) {
    const EntryCase& entry = GetParam();
    // The 4 is the number of the reading, which the refusal of "8" after 10 mL must name.
    const VolumeEntry read = ReadVolumeEntry(entry.line, entry.previous, entry.stepMl, 4);
    EXPECT_EQ(read.kind, entry.kind);
    if (entry.kind == EntryKind::Volume) {
        EXPECT_DOUBLE_EQ(read.volume, entry.volume);
    }
    if (entry.kind == EntryKind::Refused) {
        EXPECT_NE(read.problem.find(entry.problem), std::string::npos) << read.problem;
    }
}

// An empty line stands for one fixed step: 10 mL with a step of 0.25 gives 10.25, and with a step
// of 0 it is refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, TypedVolume,
    testing::Values(EntryCase{"12.5", 10, 0, EntryKind::Volume, 12.5, ""},
                    EntryCase{" 12.5 \r", 10, 0, EntryKind::Volume, 12.5, ""},
                    EntryCase{"+0.5", 10, 0, EntryKind::Volume, 10.5, ""},
                    EntryCase{"", 10, 0.25, EntryKind::Volume, 10.25, ""},
                    EntryCase{"", 10, 0, EntryKind::Refused, 0, "type the volume added"},
                    EntryCase{"q", 10, 0, EntryKind::End, 0, ""}, EntryCase{"quit", 10, 0, EntryKind::End, 0, ""},
                    EntryCase{"u", 10, 0, EntryKind::Undo, 0, ""}, EntryCase{"undo", 10, 0, EntryKind::Undo, 0, ""},
                    EntryCase{"12,5x", 10, 0, EntryKind::Refused, 0, "'12,5x' is no volume"},
                    EntryCase{"-2", 10, 0, EntryKind::Refused, 0, "is no volume"},
                    EntryCase{"8", 10, 0, EntryKind::Refused, 0, "the volume of reading 4, 8 mL, is less than"},
                    EntryCase{"+0", 10, 0, EntryKind::Refused, 0, "is the same as the 10 mL before it"}));

struct DoubtCase {
    const char* name;
    double volume;
    std::vector<double> volumes; // so far
    // 0 stands for no fixed step and for no burette limit.
    double stepMl, buretteMl;
    const char* doubt; // part of the question; empty: taken without one
};

void PrintTo(const DoubtCase& doubt, std::ostream* out) { *out << doubt.name; }

class DoubtfulVolume : public testing::TestWithParam<DoubtCase> {};

TEST_P(DoubtfulVolume, IsAskedAboutBeforeItIsTaken) {
    const DoubtCase& doubt = GetParam();
    const std::string asked = VolumeDoubt(doubt.volume, doubt.volumes, doubt.stepMl, doubt.buretteMl);
    // An empty text is found in any string, so the rows without a question need the exact
    // comparison.
    if (*doubt.doubt == '\0')
        EXPECT_EQ(asked, "");
    else
        EXPECT_NE(asked.find(doubt.doubt), std::string::npos) << asked;
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, DoubtfulVolume,
    testing::Values(DoubtCase{"WithinTheBurette", 25, {0, 24}, 0, 25, ""},
                    DoubtCase{"PastTheBurette", 25.5, {0, 24}, 0, 25, "25.5 mL is more than the 25 mL of the burette"},
                    DoubtCase{"TenStepsOn", 15, {0, 10}, 0.5, 0, ""},
                    DoubtCase{"PastTenSteps", 15.5, {0, 10}, 0.5, 0, "more than 10 steps of 0.5 mL"},
                    DoubtCase{"PastTenOfTheLastStep", 24.8, {0, 1, 2}, 0, 0, "22.8 mL past the last 2 mL"},
                    DoubtCase{"NoStepYet", 248, {0}, 0, 0, ""}),
    [](const testing::TestParamInfo<DoubtCase>& info) { return std::string(info.param.name); });

} // namespace
