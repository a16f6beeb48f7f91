// SPDX-License-Identifier: MIT
// The pyserial dialogue (pyserial_dialogue.py --on-request) run as a
// companion process: one dialogue per request, so that its readings can be
// interleaved with the others and Python's start-up is never counted.
#pragma once

#include "child_process.h"
#include "dialogue.h"

#include <string>
#include <vector>

class PyserialClient {
  public:
    // Starts python on script for device, with the script's options. The
    // first Run tells whether it works.
    PyserialClient(const std::string& python, const std::string& script, const std::string& device,
                   const std::vector<std::string>& options = {});
    ~PyserialClient();
    PyserialClient(const PyserialClient&) = delete;
    PyserialClient& operator=(const PyserialClient&) = delete;

    // Has the script hold one dialogue and reads its result. answered is true
    // when the reply equals expected. Returns false, with error set, when the
    // script gave no result (it says why on stderr).
    bool Run(const std::string& expected, Dialogue& dialogue, std::string& error);

  private:
    ChildProcess script_;
    std::string startError_;
};
