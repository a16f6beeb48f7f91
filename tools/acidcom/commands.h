// The commands of acidcom. Each takes its arguments with argv[0] set to its
// name as messages show it ("acidcom read") and returns the exit status.
#pragma once

int RunRead(int argc, char** argv);
int RunLog(int argc, char** argv);
int RunPlot(int argc, char** argv);
int RunInfo(int argc, char** argv);
int RunPorts(int argc, char** argv);
int RunSimulate(int argc, char** argv);
int RunDemo(int argc, char** argv);
