// SPDX-License-Identifier: MIT
// `acidcom read` against a simulated meter, in each output format and with
// each way of choosing the driver.
#include "csv_format.h"
#include "log_time.h"
#include "run_acidcom.h"
#include "sample.h"
#include "simulated_meter.h"

#include <dlfcn.h>
#include <link.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

// Runs acidcom with RunAcidcom and checks the exit status, standard output and standard error in
// the RunResult. A test keeps its SimulatedMeter alive while the program runs and passes Path() as
// the device; Queries() then tells how often the meter was asked. Single tests cover the text, CSV
// and JSON formats, and two parameterised suites choose the driver library or search for it. The
// last tests name libraries whose file name tells no port, that are missing or that are no driver.
// Degrees is two literals because a C right after \xB0 would be read as part of the hex escape.
const std::string Degrees = "\xC2\xB0"
                            "C";

// Inspect prints each field as key, tab and value. The value stays raw JSON, so a string keeps its
// quotes and the tests compare with "\"\"" or null. A failed parse does not stop the test here;
// the map may then be empty.
std::map<std::string, std::string> JsonFields(const std::string& out) {
    const RunResult parsed = Inspect({"json"}, out);
    EXPECT_EQ(parsed.status, 0) << parsed.err << "\nfrom: " << out;
    std::map<std::string, std::string> fields;
    for (const std::string& line : Lines(parsed.out)) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            fields[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return fields;
}

TEST(CliRead, TextShowsEachChannelWithItsUnit) {
    SimulatedMeter meter(DistinctValues());
    const RunResult run = RunAcidcom({"read", "--device", meter.Path()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = Lines(run.out);
    // Stops the test on a wrong count, because the indexing below would run past the end.
    ASSERT_EQ(lines.size(), 3u) << run.out;
    // Values are right-aligned, so 4.01, -87 and 21 end at the same character and the units follow
    // it.
    EXPECT_EQ(lines[0], "pH               4.01");
    EXPECT_EQ(lines[1], "Potential         -87 mV");
    EXPECT_EQ(lines[2], "Temperature        21 " + Degrees);
}

TEST(CliRead, NoValueStandsInTheValueColumn) {
    SimConfig config;
    // The meter gives this same reply for each channel, and it holds no number, so all three lines
    // lack a value.
    config.reply = "x\r";
    SimulatedMeter meter(config);
    const RunResult run = RunAcidcom({"read", "--device", meter.Path()});
    // The failure shows in the status only after the channels have been printed; the output is not
    // left empty.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "pH           no value\n"
                       "Potential    no value\n"
                       "Temperature  no value\n");
}

TEST(CliRead, CsvIsAHeaderAndOneRowOfTheChosenChannels) {
    SimulatedMeter meter(DistinctValues());
    // The columns follow the order of --channel: "t,ph" puts celsius before ph.
    const RunResult run = RunAcidcom({"read", "--device", meter.Path(), "--format", "csv", "--channel", "t,ph"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0], "time,celsius,ph,note");
    // The empty note after the last comma counts as a cell, so a good row has four: time, celsius,
    // ph and note.
    const std::vector<std::string> row = SplitCsvLine(lines[1]);
    ASSERT_EQ(row.size(), 4u) << lines[1];
    double seconds = 0;
    EXPECT_TRUE(ReadLogTime(row[0], seconds)) << row[0];
    // The clock is read after the run, so the tolerance of 30 s leaves room for starting the
    // program and reading.
    EXPECT_NEAR(seconds, static_cast<double>(time(nullptr)), 30);
    EXPECT_EQ(row[1], "21");
    EXPECT_EQ(row[2], "4.01");
    EXPECT_EQ(row[3], "");
    EXPECT_EQ(meter.Queries(), 2) << "only the two chosen channels are read";
}

TEST(CliRead, JsonIsOneObjectWithTimeAndValues) {
    SimulatedMeter meter(DistinctValues());
    const RunResult run = RunAcidcom({"read", "--device", meter.Path(), "-f", "json"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> fields = JsonFields(run.out);
    // The count must come before the lookups below, because operator[] adds a missing key with an
    // empty value. The five are time, ph, mv, celsius and note.
    ASSERT_EQ(fields.size(), 5u) << run.out;
    double seconds = 0;
    // Drops the first and last character, the JSON quotes around the time, before it is parsed.
    EXPECT_TRUE(ReadLogTime(fields["time"].substr(1, fields["time"].size() - 2), seconds)) << fields["time"];
    EXPECT_EQ(fields["ph"], "4.01");
    EXPECT_EQ(fields["mv"], "-87");
    EXPECT_EQ(fields["celsius"], "21");
    EXPECT_EQ(fields["note"], "\"\"");
}

TEST(CliRead, JsonGivesNullForAChannelWithoutValue) {
    SimConfig config;
    config.reply = "pH  garbage\r";
    SimulatedMeter meter(config);
    const RunResult run = RunAcidcom({"read", "--device", meter.Path(), "-f", "json", "-c", "ph"});
    EXPECT_EQ(run.status, 1);
    std::map<std::string, std::string> fields = JsonFields(run.out);
    EXPECT_EQ(fields["ph"], "null");
    EXPECT_EQ(fields["note"], "\"nodata\"");
}

// Two meters in one reading, each column named by its port, in the order of --port.
TEST(CliRead, TwoMetersAreNamedByPort) {
    SimulatedMeter com1(DistinctValues());
    SimulatedMeter com2;
    // The devices pair with the ports by position: the first -d belongs to port 2 and the second
    // to port 1. The meters report different values, so a swapped pair would show.
    const RunResult text = RunAcidcom({"read", "--port", "2,1", "-d", com2.Path(), "-d", com1.Path(), "-c", "ph,t"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(Lines(text.out),
              (std::vector<std::string>{"COM2 pH               7.02", "COM2 Temperature        25 " + Degrees,
                                        "COM1 pH               4.01", "COM1 Temperature        21 " + Degrees}));
    // Here ports and devices are both turned round, and each port must still get its own meter.
    const RunResult json = RunAcidcom({"read", "--port", "1,2", "-d", com1.Path(), "-d", com2.Path(), "-f", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    std::map<std::string, std::string> fields = JsonFields(json.out);
    EXPECT_EQ(fields["com1_ph"], "4.01");
    EXPECT_EQ(fields["com2_ph"], "7.02");
    EXPECT_EQ(fields["com2_celsius"], "25");
}

// Each way of naming the driver reaches the library of that port, which opens
// the device that --device gives.
struct DriverCase {
    const char* name;
    // Added after the common arguments; empty when acidcom has to choose the port by itself.
    std::vector<std::string> options;
    const char* title;
};

// GoogleTest finds this overload by the argument's type and prints the name in failure messages
// instead of the bytes of the struct.
void PrintTo(const DriverCase& c, std::ostream* out) { *out << c.name; }

class CliReadDriver : public testing::TestWithParam<DriverCase> {};

TEST_P(CliReadDriver, ReadsThroughTheChosenLibrary) {
    SimulatedMeter meter(DistinctValues());
    std::vector<std::string> args{"read", "-c", "ph", "-d", meter.Path()};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    const RunResult run = RunAcidcom(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "pH              4.01\n");

    // Turns the call into {"info", "-d", path, options...}: the erase removes elements 1 and 2,
    // which are "-c" and "ph".
    args[0] = "info";
    args.erase(args.begin() + 1, args.begin() + 3);
    const RunResult info = RunAcidcom(args);
    ASSERT_EQ(info.status, 0) << info.err;
    // The reading alone cannot tell the libraries apart, since both would open the same meter; the
    // title does.
    EXPECT_NE(info.out.find(GetParam().title), std::string::npos) << info.out;
}

// With no option at all the title is that of Com2. The names become parts of test names, so they
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Choices, CliReadDriver,
                         testing::Values(DriverCase{"DefaultPort", {}, "en Com2:"},
                                         DriverCase{"Port1", {"--port", "1"}, "en Com1:"},
                                         DriverCase{"Port2", {"-p", "2"}, "en Com2:"},
                                         DriverCase{"Library1", {"--library", ACIDCOM1_PATH}, "en Com1:"},
                                         DriverCase{"LibraryWithPort", {"-l", ACIDCOM2_PATH, "-p", "2"}, "en Com2:"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where --port looks for its library: beside acidcom, in the library folder
// of an installation around it, then on the dynamic linker's path.
struct SearchCase {
    const char* name;
    bool installLibrary; // copy ACIDCOM2.so to the library folder beside bin/
    bool linkerPath;     // put the build folder on LD_LIBRARY_PATH
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

class CliDriverSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(CliDriverSearch, FindsTheLibraryOrSaysWhereItLooked) {
    namespace fs = std::filesystem;
    ScratchFolder folder;
    // The copy runs from the scratch folder, so the library in the build folder is not beside it
    // and only the places that the case prepares can supply one.
    auto [settings, libraryFolder] = CopyAcidcomInto(folder);
    if (GetParam().installLibrary) {
        fs::create_directories(libraryFolder);
        fs::copy_file(ACIDCOM2_PATH, libraryFolder + "/ACIDCOM2.so");
    }
    // Concerns only the case "Nowhere": a library installed on this machine would be found, and
    // the expected error could not appear.
    if (!GetParam().installLibrary && !GetParam().linkerPath && fs::exists(ACIDCOM_LIBDIR "/ACIDCOM2.so"))
        GTEST_SKIP() << "an installed ACIDCOM2.so in " ACIDCOM_LIBDIR " would be found";
    const std::string buildFolder = fs::path(ACIDCOM2_PATH).parent_path();
    if (GetParam().linkerPath)
        settings.environment = {{"LD_LIBRARY_PATH", buildFolder}};
    const RunResult run = RunAcidcom({"info"}, settings);
    if (GetParam().installLibrary || GetParam().linkerPath) {
        ASSERT_EQ(run.status, 0) << run.err;
        // The reported path tells which place supplied the library: the copy in the scratch folder
        // or the build's own file.
        const std::string found = GetParam().installLibrary ? libraryFolder + "/ACIDCOM2.so" : ACIDCOM2_PATH;
        EXPECT_EQ(Lines(run.out).at(0), "Library      " + found);
    } else {
        EXPECT_EQ(run.status, 1);
        // rfind from position 0 can match only at the start, so this checks a prefix. The slash
        // binds before the plus, so "bin, " is joined to the folder together with the comma of the
        // message.
        EXPECT_EQ(run.err.rfind(
                      "acidcom info: cannot find ACIDCOM2.so: not in " + folder / "bin, " + libraryFolder + ", ", 0),
                  0u)
            << run.err;
        // The start and the end of the message are checked apart, which leaves open the places
        // listed between them.
        EXPECT_NE(run.err.find(", nor on the dynamic linker's path; give its path with --library PATH\n"),
                  std::string::npos)
            << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Places, CliDriverSearch,
                         testing::Values(SearchCase{"InstalledBesideBin", true, false},
                                         SearchCase{"OnTheLinkerPath", false, true},
                                         SearchCase{"Nowhere", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A library whose file name does not tell its port: the port comes from its
// title, and a --port that its title contradicts is refused.
TEST(CliRead, TheTitleOfALibraryTellsItsPort) {
    ScratchFolder folder;
    const std::string library = folder / "driver.so";
    std::filesystem::copy_file(ACIDCOM2_PATH, library);
    SimulatedMeter meter(DistinctValues());

    const RunResult read =
        RunAcidcom({"read", "-c", "ph", "-l", library, "-d", meter.Path()}, WithEnvironment({{"ACIDCOM_COM1", ""}}));
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "pH              4.01\n");
    const RunResult info =
        RunAcidcom({"info", "-l", library, "-d", meter.Path()}, WithEnvironment({{"ACIDCOM_COM1", ""}}));
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("\nPort         COM2\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("    COM1  /dev/ttyS0               default\n"), std::string::npos)
        << "only the library's port keeps the device:\n"
        << info.out;
    // The device given with -d went to COM2, the port taken from the title; COM1 above kept its
    // default.
    EXPECT_NE(info.out.find("  * COM2  " + meter.Path()), std::string::npos) << info.out;

    const RunResult contradicted = RunAcidcom({"read", "-l", library, "-p", "1", "-d", meter.Path()});
    EXPECT_EQ(contradicted.status, 2);
    EXPECT_EQ(contradicted.out, "");
    // A usage error, hence status 2. The title is UTF-8, and its escape needs no split literal
    // because the t after it is no hex digit.
    EXPECT_EQ(contradicted.err, "acidcom read: --port 1 contradicts " + library +
                                    ", which drives COM2 (its title: \"pHm\xC3\xA8tre PHM210 en Com2:\")\n"
                                    "Try 'acidcom read --help'.\n");
    // The one query is the pH of the first read; neither info nor the refused call asked the
    // meter.
    EXPECT_EQ(meter.Queries(), 1) << "no reading after the refusal";
}

TEST(CliRead, ALibraryThatCannotBeLoadedIsNamed) {
    ScratchFolder folder;
    // The scratch folder is empty, so the file cannot exist. Only the start of the message is
    // fixed, as the reason after it may vary.
    const RunResult missing = RunAcidcom({"read", "--library", folder / "ACIDCOM2.so"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("acidcom read: cannot load " + folder / "ACIDCOM2.so"), std::string::npos)
        << missing.err;
    EXPECT_EQ(missing.out, "");

    // A bare file name is a file in the current folder, not a name for the linker.
    const RunResult bare = RunAcidcom({"info", "--library", "libm.so.6", "--port", "2"});
    EXPECT_EQ(bare.status, 1);
    EXPECT_EQ(bare.err.rfind("acidcom info: cannot load ./libm.so.6: ", 0), 0u) << bare.err;

    // A shared library that is no driver: it has no function directory.
    void* libm = dlopen("libm.so.6", RTLD_NOW);
    // dlinfo points map at an entry that the loader owns; the path is copied out of it while libm
    // is still loaded.
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(libm, RTLD_DI_LINKMAP, &map), 0);
    const std::string path = map->l_name;
    // The file name tells no port, so --port gives it. The library itself loads, and the failure
    // is the export it lacks.
    const RunResult foreign = RunAcidcom({"info", "--library", path, "--port", "2"});
    EXPECT_EQ(foreign.status, 1);
    EXPECT_EQ(foreign.err, "acidcom info: " + path + " exports no DLLFUNCTIONDIRECTORY: not a measurement driver\n");
}

} // namespace
