#pragma once

#include <string>

// Makes sure the directory part of a full file name exists, creating every
// missing level. Throws TextException when the directory itself cannot be
// created.
void createWorkfileDirectory(const std::string& fileName);
