// The lines the IDE's text output receives, without a server.
#include "provider/entry/IdeOutput.h"
#include "provider/entry/ProviderContext.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Line = std::pair<DWORD, std::string>;

// The callback type has no argument for user data, so the received lines are kept in a global.
std::vector<Line> received;

// The answer SCC_MSG_RTN_OK lets the operation go on, also when it replies to SCC_MSG_DOCANCEL.
long SCCAPI receive(LPCSTR text, DWORD type) {
    received.emplace_back(type, text);
    return SCC_MSG_RTN_OK;
}

class TextOutputLines : public ::testing::Test {
protected:
    void SetUp() override {
        // The global outlives a test, so lines of the previous one are dropped here.
        received.clear();
        context.textOut = &receive;
    }
    ProviderContext context;
};

}  // namespace

TEST_F(TextOutputLines, ProgressCountsWithThousandsAndNamesTheShortName) {
    const IdeOutput output(&context);
    {
        // The inner block destroys the progress object before the lines are compared, so anything
        // it sends at its end is included.
        FileProgress progress(output, "Checking in", 1000);
        // The index counts from zero: 119 is shown as "120 of 1,000", and 999 as the last file.
        EXPECT_TRUE(progress.next(119, "C:\\work\\src\\main.c"));
        EXPECT_TRUE(progress.next(999, "C:\\work\\last.h"));
        EXPECT_EQ(progress.result(SCC_E_NONSPECIFICERROR), SCC_E_NONSPECIFICERROR);
    }
    EXPECT_EQ(received, (std::vector<Line>{{SCC_MSG_STARTCANCEL, ""},
                                           {SCC_MSG_DOCANCEL, ""},
                                           {SCC_MSG_STATUS, "Checking in 120 of 1,000: main.c"},
                                           {SCC_MSG_DOCANCEL, ""},
                                           {SCC_MSG_STATUS, "Checking in 1,000 of 1,000: last.h"},
                                           {SCC_MSG_STOPCANCEL, ""}}));
}

// A server's text with a line end stays one line; a call of one file offers
// no Cancel button; a context without a callback, or none, tells nothing.
TEST_F(TextOutputLines, AFailureIsOneLineAndOnlyWhereTheIdeListens) {
    const IdeOutput output(&context);
    {
        FileProgress progress(output, "Getting", 1);
        EXPECT_TRUE(progress.next(0, "C:\\a.c"));
        // The given code is returned unchanged, so a caller can report and return in one step. The
        // carriage return and line feed appear as \x0D and \x0A.
        EXPECT_EQ(output.fileFailed("C:\\a.c", "refused\r\nby the server", SCC_E_FILENOTCONTROLLED),
                  SCC_E_FILENOTCONTROLLED);
    }
    EXPECT_EQ(received, (std::vector<Line>{{SCC_MSG_ERROR, "C:\\a.c: refused\\x0D\\x0Aby the server"}}));

    received.clear();
    ProviderContext silent;
    for (const IdeOutput& none : {IdeOutput(&silent), IdeOutput(nullptr), IdeOutput()}) {
        FileProgress progress(none, "Getting", 3);
        // With nobody to ask, next() still answers true, so the work is not taken as cancelled.
        EXPECT_TRUE(progress.next(1, "C:\\a.c"));
        none.error("lost");
    }
    EXPECT_TRUE(received.empty());
}
