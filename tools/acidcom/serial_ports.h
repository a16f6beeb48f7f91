// The serial devices of this machine as `acidcom ports` lists them, each
// probed as the driver's port would open it; and the words of its help,
// which name the places each platform keeps them in.
#pragma once

#include <string>
#include <vector>

struct ListedPort {
    std::string shown;   // the name as listed: with where a link leads, or which variable maps it
    std::string state;   // "can be opened", "busy: ..."
    std::string adapter; // with verbose: the adapter behind it; may be empty
};

struct PortList {
    std::vector<ListedPort> ports;
    int hidden = 0; // left out of ports: devices without hardware behind them, unless all
};

// Lists and probes the devices: all includes those without hardware behind
// them, verbose looks up the adapter behind each.
PortList ListSerialPorts(bool all, bool verbose);

struct PortsTexts {
    const char* description;
    const char* notes;
    const char* allGloss;
    const char* verboseGloss;
    const char* noneFound; // the line when nothing was found
    const char* hidden;    // the note of PortList::hidden, {} the count
};
extern const PortsTexts PortsHelp;
