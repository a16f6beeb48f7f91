// SPDX-License-Identifier: MIT
// Where a library of ours is: the first of the folders it is looked for in
// that holds it.
#pragma once

#include <string>

// The path of file in the first folder of LibraryFolders that holds it, the
// folders made canonical and each looked in once. Empty when none holds it,
// with looked naming them: "/opt/acidcom/bin, /opt/acidcom/lib".
std::string FindLibraryFile(const std::string& file, std::string& looked);
