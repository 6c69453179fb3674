// The settings files the repository ships for an installation folder
// (dist/), read as the provider reads them there.
#include "provider/workfile/KeywordProperties.h"

#include "tests/unit/config/LoggedFolder.h"

TEST(ShippedSettings, TheKeywordSettingsNameEveryKeywordAndEndLinesWithCrLf) {
    LoggedFolder logged;
    // ZARN_SOURCE_DIR is a string literal joined to "/dist" by the compiler. The backslash is
    // added because the installation directory is handed over with its trailing separator.
    const std::string installation = platform::files::windowsPath(ZARN_SOURCE_DIR "/dist") + "\\";
    KeywordProperties settings(installation, logged.log);
    // A key whose value reads as empty fails here, and the message names the key.
    for (const char* key : {"Author", "Comment", "Copyright", "Date", "Filename", "FilePath", "Header", "Revision",
                            "HeaderPath", "Log", "Logfile", "Owner", "Version", "Label", "Project", "VER", "Endlog",
                            "MarkerCharacter", "TerminatorMarker", "CopyrightSymbol", "CopyrightMessage",
                            "NoLabelLabel", "MultipleLabels", "UseUnixPathSeparator", "WordWrapColumn"})
        EXPECT_NE(settings.getProperty(key), "") << key;
    // The value is compared after its escapes are read, so it must come out as the two characters
    // CR and LF.
    EXPECT_EQ(settings.getProperty("EOLSequence"), "\r\n");
    EXPECT_EQ(settings.getProperty("MarkerCharacter"), "$");
    EXPECT_EQ(settings.getProperty("TerminatorMarker"), ":");
    EXPECT_TRUE(logged.logLines().empty()) << "every line is readable";
}
