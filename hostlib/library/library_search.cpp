// SPDX-License-Identifier: MIT
#include "library_search.h"

#include "file_name.h"
#include "library_file.h"

#include <algorithm>
#include <filesystem>
#include <vector>

// Reduces the folders of LibraryFolders to distinct canonical ones, keeping their order, then
// returns the first existing candidate. The folders that missed are gathered in looked for the
// caller's message.
std::string FindLibraryFile(const std::string& file, std::string& looked) {
    std::vector<std::string> folders;
    for (const std::string& folder : LibraryFolders()) {
        std::error_code failed;
        // A folder that cannot be made canonical comes back empty and is passed over without an
        // exception.
        const std::string normal = Utf8Name(std::filesystem::weakly_canonical(FilePath(folder), failed));
        if (!normal.empty() && std::find(folders.begin(), folders.end(), normal) == folders.end())
            folders.push_back(normal);
    }
    looked.clear();
    for (const std::string& folder : folders) {
        const std::string candidate = Utf8Name(FilePath(folder) / FilePath(file));
        std::error_code unknown;
        if (std::filesystem::exists(FilePath(candidate), unknown))
            return candidate;
        looked += (looked.empty() ? "" : ", ") + folder;
    }
    return {};
}
