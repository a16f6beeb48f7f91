// SPDX-License-Identifier: MIT
// The words of acidcom ports' help, which name the places each platform
// keeps its serial devices in. One declaration; ports_help_linux.cpp and
// ports_help_win32.cpp.
#pragma once

struct PortsTexts {
    const char* description;
    const char* notes;
    const char* allGloss;
    const char* verboseGloss;
    const char* noneFound; // the line when nothing was found
    const char* hidden;    // the note of the devices left out, {} the count
};
extern const PortsTexts PortsHelp;
