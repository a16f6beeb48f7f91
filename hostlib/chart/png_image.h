// SPDX-License-Identifier: MIT
// Renders an SVG document into a PNG image of the same size.
#pragma once

#include <string>

// The PNG of svg, on white, in png. False, with error saying why, when the
// document does not render.
bool RenderPng(const std::string& svg, std::string& png, std::string& error);
