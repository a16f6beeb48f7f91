// SPDX-License-Identifier: MIT
#include "volume_entry.h"

#include "equivalence_points.h"
#include "log_number.h"

#include <fmt/core.h>

namespace {

// A volume this many steps past the last one is asked about before it is taken.
constexpr double StepsAsked = 10;

} // namespace

// Tries the commands first, then the number; the total goes through NextVolumeProblem before it is
// accepted, whether it was typed, added or stepped.
VolumeEntry ReadVolumeEntry(const std::string& line, double previous, double stepMl, size_t number) {
    std::string text = line;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\t'))
        text.pop_back();
    // On a blank line the loop has left nothing: find_first_not_of gives npos, and erase keeps the
    // text empty.
    text.erase(0, text.find_first_not_of(" \t"));
    if (text == "q" || text == "quit")
        return {EntryKind::End, 0, ""};
    if (text == "u" || text == "undo")
        return {EntryKind::Undo, 0, ""};
    if (text.empty() && stepMl <= 0)
        return {EntryKind::Refused, 0,
                "type the volume added in mL (12.5), or +ML to add to it (+0.5); u takes back, q ends"};
    // This total stands only for a bare Enter; typed text replaces it below.
    double volume = previous + stepMl;
    const bool increment = !text.empty() && text[0] == '+';
    double given = 0;
    // The plus is cut off before parsing, and a negative number is refused in either form, so an
    // increment cannot lower the total.
    if (!text.empty() && (!ReadNumber(increment ? text.substr(1) : text, given) || given < 0))
        return {
            EntryKind::Refused, 0,
            "'" + text +
                "' is no volume: type the volume added in mL (12.5), or +ML to add to it (+0.5); u takes back, q ends"};
    if (!text.empty())
        volume = increment ? previous + given : given;
    const std::string problem = NextVolumeProblem(previous, volume, number);
    if (!problem.empty())
        return {EntryKind::Refused, 0, problem};
    return {EntryKind::Volume, volume, ""};
}

std::string VolumeDoubt(double volume, const std::vector<double>& volumes, double stepMl, double buretteMl) {
    if (buretteMl > 0 && volume > buretteMl)
        return fmt::format("{} mL is more than the {} mL of the burette", FormatNumber(volume),
                           FormatNumber(buretteMl));
    const size_t count = volumes.size();
    const double last = count > 0 ? volumes.back() : 0;
    // Without a fixed step the last two readings set it: after 24.3 and 24.5 mL it is 0.2, so 248
    // is doubted, 223.5 mL on against a limit of 2. With fewer than two readings it is 0 and the
    // check is skipped.
    const double step = stepMl > 0 ? stepMl : count > 1 ? last - volumes[count - 2] : 0;
    if (step > 0 && volume - last > StepsAsked * step)
        return fmt::format("{} mL is {} mL past the last {} mL, more than {} steps of {} mL", FormatNumber(volume),
                           FormatNumber(volume - last), FormatNumber(last), StepsAsked, FormatNumber(step));
    return {};
}
