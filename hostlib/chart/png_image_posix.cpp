// SPDX-License-Identifier: MIT
#include "png_image.h"

#include "library_file.h"
#include "library_search.h"
#include "png_plugin.h"

namespace {

// Handed to the plug-in as its take callback together with &png, so the void pointer is that
// std::string; the two must change together. Each call adds its bytes at the end, which keeps the
// parts in the order given.
void Append(void* png, const unsigned char* part, size_t bytes) {
    static_cast<std::string*>(png)->append(reinterpret_cast<const char*>(part), bytes);
}

} // namespace

bool RenderPng(const std::string& svg, std::string& png, std::string& error) {
    std::string looked;
    const std::string path = FindLibraryFile(PngPluginFile, looked);
    if (path.empty()) {
        error =
            std::string("PNG needs ") + PngPluginFile + ", which is in none of " + looked + "; write the chart as .svg";
        return false;
    }
    // Kept loaded once it is: GLib's types stay registered for the process.
    void* plugin = OpenLibrary(path, error);
    if (plugin == nullptr)
        return false;
    const auto render = reinterpret_cast<RenderPngFunction>(LibrarySymbol(plugin, PngPluginRender));
    if (render == nullptr) {
        error = path + " is no PNG plug-in: it exports no " + PngPluginRender;
        return false;
    }
    // Append only adds, so bytes left from the caller's earlier use would stand before the image.
    png.clear();
    char message[512] = "";
    // Only 1 counts as success. After a 0, png may already hold the first parts of an image, so
    // the result decides whether png may be used.
    if (render(svg.data(), svg.size(), Append, &png, message, sizeof message) == 1)
        return true;
    error = message;
    return false;
}
