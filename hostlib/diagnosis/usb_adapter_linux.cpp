// SPDX-License-Identifier: MIT
#include "usb_adapter.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr int MaxLevels = 8; // from the tty's device up to its USB device

// A missing or unreadable file leaves the string empty, so optional attributes need no check of
// their own.
std::string Attribute(const fs::path& folder, const char* name) {
    std::ifstream in(folder / name);
    std::string value;
    std::getline(in, value);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r'))
        value.pop_back();
    return value;
}

// "ttyUSB0" of /dev/ttyUSB0, and of a link to it whose own name says nothing.
std::string TtyName(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    if (name.rfind("tty", 0) == 0)
        return name;
    std::error_code error;
    return fs::weakly_canonical(path, error).filename().string();
}

} // namespace

std::optional<UsbAdapter> UsbAdapterOf(const std::string& path) {
    const char* variable = std::getenv("ACIDCOM_SYSFS");
    const fs::path root = variable && *variable ? variable : "/sys";
    std::error_code error;
    const fs::path top = fs::canonical(root, error);
    // Resolving the links first matters: parent_path then climbs the real device tree instead of
    // class/tty. A tty without a device folder sets error, and the loop below never starts.
    fs::path folder = fs::canonical(root / "class" / "tty" / TtyName(path) / "device", error);
    for (int level = 0; !error && level < MaxLevels && folder != top && folder.has_relative_path(); ++level) {
        if (fs::exists(folder / "idVendor", error)) {
            return UsbAdapter{Attribute(folder, "product"), Attribute(folder, "manufacturer"),
                              Attribute(folder, "idVendor"), Attribute(folder, "idProduct"),
                              Attribute(folder, "serial")};
        }
        folder = folder.parent_path();
    }
    return std::nullopt;
}

std::string DescribeAdapter(const UsbAdapter& adapter) {
    std::string text = adapter.product.empty() ? "USB serial adapter" : adapter.product;
    if (!adapter.manufacturer.empty())
        text += " (" + adapter.manufacturer + ")";
    text += ", " + adapter.vendorId + ":" + adapter.productId;
    return text + (adapter.serial.empty() ? ", no serial number" : ", serial number " + adapter.serial);
}
