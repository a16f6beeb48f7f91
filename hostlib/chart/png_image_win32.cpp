// SPDX-License-Identifier: MIT
// Windows builds have no cairo to render with: a chart is SVG there.
#include "png_image.h"

bool RenderPng(const std::string&, std::string&, std::string& error) {
    error = "PNG needs a build of acidcom with cairo, which this Windows build is not; write the chart as .svg";
    return false;
}
