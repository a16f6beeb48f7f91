// SPDX-License-Identifier: MIT
// The commands of acidcom. Each set-up function adds its command to acidcom
// with its options and returns what runs it once the command line is read.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>

struct Command {
    CLI::App* app;
    std::function<int()> run; // gives the exit status
};

Command SetUpRead(CLI::App& acidcom);
Command SetUpLog(CLI::App& acidcom);
Command SetUpTitrate(CLI::App& acidcom);
Command SetUpWatch(CLI::App& acidcom);
Command SetUpPlot(CLI::App& acidcom);
Command SetUpInfo(CLI::App& acidcom);
Command SetUpPorts(CLI::App& acidcom);
Command SetUpSimulate(CLI::App& acidcom);
Command SetUpDemo(CLI::App& acidcom);
