// SPDX-License-Identifier: MIT
// The plug-in that renders PNG: a library of its own, so that librsvg, cairo
// and the libraries under them are loaded by a program that draws a PNG, and
// by no other. Its one export, in C, as dlsym finds it.
#pragma once

#include <cstddef>

// The plug-in's file, looked for where the drivers are.
constexpr const char* PngPluginFile = "acidcom-png.so";
constexpr const char* PngPluginRender = "acidcom_render_png";

extern "C" {
// Renders the SVG document of svgBytes bytes at its own size on white, and
// gives the PNG to take (called once per part, in order, with to). 1 when
// the whole image was given; 0 with a message (NUL-ended, cut to
// errorBytes) when the document does not render or the image not encode.
using RenderPngFunction = int (*)(const char* svg, size_t svgBytes,
                                  void (*take)(void* to, const unsigned char* part, size_t bytes), void* to,
                                  char* error, size_t errorBytes);
}
