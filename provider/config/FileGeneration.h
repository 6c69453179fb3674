// Writing a whole file of the installation folder again, where other users
// may plant links: the new contents go into a file of their own first, which
// is put in place last.
#pragma once

#include "platform/files.h"

#include <memory>
#include <string>

class Log;

// A name beside the file that no other user can foresee: "<fileName>.<16 hex digits>.new".
std::string generationName(const std::string& fileName);

// The bytes as the next generation of a file of the shared folder, written
// under a name beside it that no other user can foresee, made only if
// nothing of it exists, so that no link planted there is written through:
// the file, closed, or none when it could not be written (it is gone then).
std::unique_ptr<platform::files::OwnFile> newGeneration(const std::string& fileName, const std::string& bytes);

// Puts the bytes in place of the file: a new generation, then the file
// itself renamed to `backupFileName` (an older backup removed first), then
// the new generation renamed into place, so that neither a failure nor a
// crash leaves a truncated file behind. A failure is logged ("NAME cannot be
// written.") and thrown as TextException ("NAME cannot be written!").
void replaceFile(const std::string& fileName, const std::string& backupFileName, const std::string& bytes, Log& log);
