// Renders an SVG document into a PNG image of the same size.
#pragma once

#include <string>

// Renders svg and writes the PNG to path ('-' for standard output). False,
// with error naming the file and the cause, when it could not.
bool WritePngOfSvg(const std::string& svg, const std::string& path, std::string& error);
