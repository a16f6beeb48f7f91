// SPDX-License-Identifier: MIT
#include "svg_parts.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

namespace {

// Indexed by a character's place in the search string of Escaped, so the two orders must match: <
// is found at 1 and gives &lt;.
const char* const EscapeOf[] = {"&amp;", "&lt;", "&gt;", "&quot;"}; // of & < > "

} // namespace

// Goes through the input once and never through its own output, so the & of an inserted entity is
// not escaped again. The bytes of a multi-byte UTF-8 character match none of the four and pass
// unchanged.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        const size_t special = std::string_view("&<>\"").find(c);
        out += special == std::string_view::npos ? std::string(1, c) : std::string(EscapeOf[special]);
    }
    return out;
}

// high must be above low, since the logarithm needs a positive span. For 3.1 to 9.4 and count 5,
// raw is 1.26 and power 1; factor 1 is too small, so the step is 2 and the axis runs from 2 to 10.
Ticks NiceTicks(double low, double high, int count) {
    const double raw = (high - low) / count;
    const double power = std::pow(10, std::floor(std::log10(raw)));
    double step = power;
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (raw <= step)
            break;
    }
    // Step 0.5 gives 1 decimal, step 20 gives 0. The 1e-9 keeps a power of ten whose logarithm
    // lands just under a whole number from gaining a decimal.
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    // The tolerance keeps a bound that already lies on a tick, but for rounding, from being pushed
    // out by a whole step.
    return {std::floor(low / step + 1e-9) * step, std::ceil(high / step - 1e-9) * step, step, decimals};
}

std::string TickLabel(double value, int decimals) {
    // A tiny negative remainder would otherwise be printed as "-0.0".
    return fmt::format("{:.{}f}", std::fabs(value) < 1e-12 ? 0.0 : value, decimals);
}

std::string Line(double x1, double y1, double x2, double y2, const char* stroke) {
    return fmt::format("<line x1=\"{:.2f}\" y1=\"{:.2f}\" x2=\"{:.2f}\" y2=\"{:.2f}\" stroke=\"{}\"/>\n", x1, y1, x2,
                       y2, stroke);
}

// Escapes title and subtitle itself, so callers pass them raw; text escaped beforehand would show
// its entities.
std::string SvgHead(double width, double height, const std::string& title, const std::string& subtitle, double left) {
    return fmt::format("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0:.2f}\" height=\"{1:.2f}\" "
                       "viewBox=\"0 0 {0:.2f} {1:.2f}\" "
                       "font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" fill=\"#111827\">\n"
                       "<title>{2}</title>\n"
                       "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
                       "<text x=\"{3:.2f}\" y=\"32\" font-size=\"20\" font-weight=\"bold\">{2}</text>\n"
                       "<text x=\"{3:.2f}\" y=\"56\" font-size=\"13\" fill=\"#4b5563\">{4}</text>\n",
                       width, height, Escaped(title), left, Escaped(subtitle));
}
