/*
 * Turns SVG text into PNG bytes: librsvg draws the document on a cairo surface in memory, then
 * cairo encodes that surface piece by piece into the caller's string. Render hands the surface
 * over to RenderPng, which must destroy it. A failure at either step returns false with a message
 * in error.
 */
#include "png_image.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <memory>

namespace {

// Adds a part of the image to the string given.
cairo_status_t TakePart(void* png, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(png)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The image of the document at its own size on white; null with error set
// when the document does not render.
cairo_surface_t* Render(const std::string& svg, std::string& error) {
    GError* failure = nullptr;
    std::unique_ptr<RsvgHandle, decltype(&g_object_unref)> handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &failure), g_object_unref);
    double width = 0, height = 0;
    if (!handle || !rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height)) {
        // failure is still null when the document parsed but gives no size in pixels.
        error = failure ? failure->message : "the chart has no size";
        if (failure)
            g_error_free(failure);
        return nullptr;
    }
    // Adding 0.5 rounds to the nearest pixel: 400.6 gives 401.
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width + 0.5), static_cast<int>(height + 0.5));
    cairo_t* cairo = cairo_create(surface);
    // The surface starts out black, which would show wherever the document draws nothing.
    cairo_set_source_rgb(cairo, 1, 1, 1);
    cairo_paint(cairo);
    const RsvgRectangle viewport{0, 0, width, height};
    if (!rsvg_handle_render_document(handle.get(), cairo, &viewport, &failure)) {
        error = failure->message;
        g_error_free(failure);
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_destroy(cairo);
    return surface;
}

} // namespace

bool RenderPng(const std::string& svg, std::string& png, std::string& error) {
    std::string cause;
    cairo_surface_t* surface = Render(svg, cause);
    if (surface == nullptr) {
        error = "cannot render the chart: " + cause;
        return false;
    }
    // TakePart only appends, so earlier content must go first; a failed encoding can leave part of
    // an image here.
    png.clear();
    const bool encoded = cairo_surface_write_to_png_stream(surface, TakePart, &png) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!encoded)
        error = "cannot encode the chart as PNG";
    return encoded;
}
