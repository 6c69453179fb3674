/*
 * Replaces a file by writing the new bytes to a freshly named neighbour, then moving the old file
 * to its backup name and the new one into place. Each step runs only if the one before succeeded,
 * and a failed step removes the new file before it throws.
 */
#include "provider/config/FileGeneration.h"

#include "provider/TextException.h"
#include "provider/config/Log.h"

#include <cryptopp/osrng.h>

namespace {

// Sixteen hex digits no one can foresee.
std::string unforeseeableName() {
    std::uint8_t random[8];
    CryptoPP::OS_GenerateRandomBlock(false, random, sizeof random);
    static const char hex[] = "0123456789abcdef";
    std::string name;
    for (std::uint8_t byte : random) {
        // High half first: the byte 0x3a becomes "3a", so eight bytes give sixteen digits.
        name += hex[byte >> 4];
        name += hex[byte & 0xF];
    }
    return name;
}

}  // namespace

std::string generationName(const std::string& fileName) { return fileName + "." + unforeseeableName() + ".new"; }

std::unique_ptr<platform::files::OwnFile> newGeneration(const std::string& fileName, const std::string& bytes) {
    std::string name = generationName(fileName);
    // The folder part keeps its closing backslash. Without a backslash, npos plus one wraps to 0,
    // giving an empty folder and the whole name.
    auto cut = name.find_last_of('\\') + 1;
    auto file = std::make_unique<platform::files::OwnFile>(name.substr(0, cut), name.substr(cut));
    bool written =
        file->outcome() == platform::files::OwnFile::Outcome::created && file->write(bytes.data(), bytes.size());
    // close() stands first so that it runs even after a failed write, and its own failure counts
    // as one too.
    if (file->close() && written) return file;
    file->remove();
    return nullptr;
}

void replaceFile(const std::string& fileName, const std::string& backupFileName, const std::string& bytes, Log& log) {
    auto fail = [&log](const std::string& name, const char* what) {
        log.logMessage(name + " " + what + ".");
        throw TextException(name + " " + what + "!");
    };
    auto file = newGeneration(fileName, bytes);
    if (!file) fail(fileName + ".new", "cannot be written");
    const std::string& newFileName = file->path();
    if (platform::files::status(backupFileName) && !platform::files::removeFile(backupFileName)) {
        file->remove();
        log.logMessage(backupFileName + " cannot be removed");
        throw TextException(backupFileName + " cannot be removed!");
    }
    // A file that does not exist yet is no failure; there is just nothing to back up.
    if (platform::files::status(fileName) && !platform::files::renameFile(fileName, backupFileName)) {
        file->remove();
        fail(fileName, "cannot be renamed");
    }
    if (!platform::files::renameFile(newFileName, fileName)) {
        file->remove();
        fail(newFileName, "cannot be renamed");
    }
}
