// SPDX-License-Identifier: MIT
#include "png_plugin.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace {

// Where the parts of the image go.
struct Taker {
    // The two host arguments packed as one, since cairo passes a single closure pointer through to
    // its write function.
    void (*take)(void* to, const unsigned char* part, size_t bytes);
    void* to;
};

// Called by cairo for each piece of encoded data. take returns nothing, so success is reported
// every time and the encoding runs on to its end.
cairo_status_t TakePart(void* taker, const unsigned char* data, unsigned int length) {
    const Taker& parts = *static_cast<const Taker*>(taker);
    parts.take(parts.to, data, length);
    return CAIRO_STATUS_SUCCESS;
}

// Returns the export's failure value, so a caller can report and leave in one statement. With
// errorBytes 512, up to 511 bytes of the message are kept and the last place is the NUL that
// strncpy leaves out when the text fills the room. With 0 nothing is written, and errorBytes - 1
// cannot wrap around.
int Refused(const std::string& message, char* error, size_t errorBytes) {
    if (errorBytes > 0) {
        std::strncpy(error, message.c_str(), errorBytes - 1);
        error[errorBytes - 1] = '\0';
    }
    return 0;
}

// The image of the document at its own size on white; null with error set
// when the document does not render.
cairo_surface_t* Render(const std::string& svg, std::string& error) {
    GError* failure = nullptr;
    // Releases the handle on every return below; unique_ptr does not call its deleter for null,
    // which is what a failed parse leaves here.
    std::unique_ptr<RsvgHandle, decltype(&g_object_unref)> handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &failure), g_object_unref);
    double width = 0, height = 0;
    // Two different failures meet here: a document that did not parse has set failure, while one
    // without a size in pixels leaves it null and needs a text of its own.
    if (!handle || !rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height)) {
        error = failure ? failure->message : "the chart has no size";
        if (failure)
            g_error_free(failure);
        return nullptr;
    }
    // Rounds to the nearest whole pixel: 655.6 becomes 656. RGB24 keeps no transparency, so the
    // white has to be painted before the document is drawn over it.
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width + 0.5), static_cast<int>(height + 0.5));
    cairo_t* cairo = cairo_create(surface);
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
    // The context goes, the surface stays: the caller owns it and destroys it after encoding.
    cairo_destroy(cairo);
    return surface;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int
acidcom_render_png(const char* svg, size_t svgBytes, void (*take)(void* to, const unsigned char* part, size_t bytes),
                   void* to, char* error, size_t errorBytes) {
    // The signature that the host looks the export up by.
    static_assert(std::is_same_v<decltype(&acidcom_render_png), RenderPngFunction>);
    std::string cause;
    cairo_surface_t* surface = Render(std::string(svg, svgBytes), cause);
    if (surface == nullptr)
        return Refused("cannot render the chart: " + cause, error, errorBytes);
    Taker taker{take, to};
    // cairo hands parts on while it encodes, so take may have received some of them even when this
    // ends in a failure.
    const bool encoded = cairo_surface_write_to_png_stream(surface, TakePart, &taker) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return encoded ? 1 : Refused("cannot encode the chart as PNG", error, errorBytes);
}
