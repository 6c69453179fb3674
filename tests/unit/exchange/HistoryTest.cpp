// The history and the properties of a file against a scripted server: what
// is asked of the server, and what the dialogs showed.
#include "tests/unit/exchange/DailyWorkFixture.h"

#include "protocol/Notifications.h"

#include <algorithm>
#include <set>

namespace {

// Drives the history and properties entry points on a provider whose server is scripted, then
// reads what the scripted dialogs recorded. Every command goes through run, which pairs the
// client's call with the server's side of it. The script has to answer in the order the provider
// asks: the folder's listing first, then a file's full information. What one command fetched stays
// for the next in the same test, so an empty server side stands for a command that must ask
// nothing.
SCCRTN history(void* context, LONG n, LPCSTR* files) { return SccHistory(context, nullptr, n, files, 0, nullptr); }

}  // namespace

// Several files are refused before any folder is looked up.
TEST_F(DailyWork, AHistoryOfTwoFilesIsRefused) {
    SCCRTN result = run(names({"a.c", "b.c"}), [&](LONG n, LPCSTR* files) { return history(context, n, files); }, [] {});
    EXPECT_EQ(result, SCC_E_OPNOTSUPPORTED);
    EXPECT_EQ(count("SccHistory"), 1);
    EXPECT_TRUE(dialogs->history.seen().empty());
    // Only a fetch, which asks nothing itself: null shows that the refused call left no directory
    // manager behind.
    EXPECT_EQ(app().fetchDirectoryManager("Alpha", "Trunk", ""), nullptr);
}

// The full information is asked for before the first history opens; the
// second history of the file asks nothing: the next request the server sees
// is the one of b.c.
TEST_F(DailyWork, TheFullInformationIsFetchedOnce) {
    auto historyOf = [&](const char* shortName, const std::function<void()>& serverSide) {
        return run(names({shortName}), [&](LONG n, LPCSTR* files) { return history(context, n, files); }, serverSide);
    };
    // The script answers the listing before the information, because the file has to be known from
    // its folder before its revisions can be asked for.
    EXPECT_EQ(historyOf("a.c",
                        [&] {
                            answerListing();
                            answerLogfileInfo(server);
                        }),
              SCC_OK);
    ASSERT_EQ(dialogs->history.seen().size(), 1u);
    // This reference is read only up to the next history, which adds to the same list.
    const RevisionHistoryDialog& shown = dialogs->history.seen()[0];
    EXPECT_EQ(shown.getCaption(), "Revision History for: C:\\work\\a\\a.c");
    ASSERT_EQ(shown.getEntries().size(), 2u);
    EXPECT_EQ(shown.getEntries()[0].revision, "1.2");
    EXPECT_EQ(shown.getEntries()[1].revision, "1.1");
    // The description is that of the newest revision, although no entry is selected yet.
    EXPECT_EQ(shown.getDescription(), "Revision 1.2");
    EXPECT_TRUE(shown.getSelection().empty());
    EXPECT_FALSE(shown.isCompareEnabled());

    // The dialog opens again, hence the second entry in seen(), but no script stands ready to
    // answer a request.
    EXPECT_EQ(historyOf("a.c", [] {}), SCC_OK);
    EXPECT_EQ(dialogs->history.seen().size(), 2u);

    std::string asked;
    historyOf("b.c", [&] {
        std::unique_ptr<ClientRequestGetLogfileInfo> request;
        // The request is read by hand to keep its file name. Had the second history of a.c sent
        // one, it would be first in line here and asked would be "a.c".
        std::int32_t number = readExchange(server, &request);
        asked = request->shortWorkfileName.get();
        server.send(logfileInfoAnswer(*request));
        // The end has to carry the number of the exchange it closes, so the number read with the
        // request is sent back.
        server.send(transactionEnd(number));
    });
    EXPECT_EQ(asked, "b.c");
    EXPECT_EQ(dialogs->history.seen().size(), 3u);
}

namespace {

// What becomes of the request for full archive information.
struct NoInformation {
    // Also becomes the test's name once its spaces are dropped, so it must hold only letters,
    // digits and spaces and stay unique without them.
    const char* what;
    void (*serverSide)(ScriptedServer& server);
};

// Addresses a notification to the folder the request named, so that it concerns the very record
// being fetched. The type cannot be deduced from the argument; the caller has to spell it out.
template <class Notification>
Notification aboutA(const ClientRequestGetLogfileInfo& request) {
    Notification notification;
    notification.projectName = request.projectName;
    notification.viewName = request.viewName;
    notification.appendedPath = request.appendedPath;
    return notification;
}

// The first two rows never deliver the information. The last two deliver it and then take away the
// record it belongs to.
const NoInformation noInformation[] = {
    {"refused", [](ScriptedServer& server) { answerLogfileInfo(server, false); }},
    {"connection lost",
     [](ScriptedServer& server) {
         // The request is read before hanging up, so that the connection is lost while the answer
         // is awaited.
         readExchange<ClientRequestGetLogfileInfo>(server);
         server.hangUp();
     }},
    {"record replaced",
     [](ScriptedServer& server) {
         std::unique_ptr<ClientRequestGetLogfileInfo> request;
         std::int32_t number = readExchange(server, &request);
         server.send(logfileInfoAnswer(*request));
         auto checkIn = aboutA<ServerNotificationCheckIn>(*request);
         checkIn.summary = summary("a.c", "1.3");
         // Sent between the answer and the end of the exchange: the caller must find the record
         // already replaced when it wakes. After the end, it could still see the information in
         // time.
         server.send(checkIn);
         server.send(transactionEnd(number));
     }},
    {"record removed",
     [](ScriptedServer& server) {
         std::unique_ptr<ClientRequestGetLogfileInfo> request;
         std::int32_t number = readExchange(server, &request);
         server.send(logfileInfoAnswer(*request));
         auto removal = aboutA<ServerNotificationRemove>(*request);
         removal.shortWorkfileName = "a.c";
         server.send(removal);
         server.send(transactionEnd(number));
     }},
};

class HistoryWithoutInformation : public DailyWork, public ::testing::WithParamInterface<NoInformation> {};

}  // namespace

// Whatever kept the full information away, the history logs why, shows
// nothing and fails.
TEST_P(HistoryWithoutInformation, ShowsNothingAndFails) {
    SCCRTN result = run(names({"a.c"}), [&](LONG n, LPCSTR* files) { return history(context, n, files); },
                        [&] {
                            // The listing is answered in all rows, which leaves the second request
                            // as the only cause of the failure.
                            answerListing();
                            GetParam().serverSide(server);
                        });
    EXPECT_EQ(result, SCC_E_NONSPECIFICERROR);
    EXPECT_TRUE(dialogs->history.seen().empty());
    EXPECT_EQ(count("No revisions of a.c could be had from the server."), 1);
}

INSTANTIATE_TEST_SUITE_P(Fetches, HistoryWithoutInformation, ::testing::ValuesIn(noInformation),
                         [](const ::testing::TestParamInfo<NoInformation>& info) {
                             std::string name = info.param.what;
                             // remove() moves the kept characters forward and erase() cuts off the
                             // rest: "connection lost" becomes "connectionlost". Spaces are not
                             // allowed in a test name.
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

// The boxes checked for an attribute word, by control id: Compute Delta is
// checked when bit 9 is clear.
TEST_F(DailyWork, PropertiesShowTheArchiveAttributes) {
    struct Case {
        const char* shortName;
        std::int32_t attributes;
        // Control ids expected to be checked; a box of boxIds that is missing here must be
        // unchecked.
        std::set<int> checked;
    };
    // 0x0224 sets bits 2, 5 and 9: bit 9 keeps 1015 out of the set, the other two leave 1009 and
    // 1011. With 0, only 1015 is checked.
    const Case cases[] = {
        {"a.c", 0, {1015}},
        {"b.c", 0x0224, {1009, 1011}},  // Expand Keywords, Binary File, no Compute Delta
    };
    const int boxIds[] = {1007, 1008, 1009, 1013, 1015, 1011, 1012, 1010, 1014};

    bool listed = false;
    for (const Case& c : cases) {
        SCCRTN result = run(names({c.shortName}),
                            [&](LONG, LPCSTR* files) { return SccProperties(context, nullptr, files[0]); },
                            [&] {
                                // The folder is listed once, during the first case. That one
                                // listing therefore has to hold the files of all cases, and the
                                // second run has nothing to answer.
                                if (listed) return;
                                listed = true;
                                std::vector<SkinnyLogfileInfo> summaries;
                                for (const Case& each : cases)
                                    summaries.push_back(archive(each.shortName, {}, each.attributes));
                                answerListing(std::move(summaries));
                            });
        EXPECT_EQ(result, SCC_OK);
        ASSERT_FALSE(dialogs->attributesSeen().empty());
        const AttributesDialog& shown = dialogs->attributesSeen().back();
        EXPECT_EQ(shown.getCaption(), std::string("ZARN Attributes for ") + c.shortName);
        for (int id : boxIds) {
            // isChecked takes a position in boxes, not a control id, so the id is looked up first.
            // The assertion below keeps end() from being turned into a position.
            auto box = std::find_if(AttributesDialog::boxes.begin(), AttributesDialog::boxes.end(),
                                    [id](const AttributesDialog::Box& b) { return b.controlId == id; });
            ASSERT_NE(box, AttributesDialog::boxes.end()) << id;
            EXPECT_EQ(shown.isChecked(static_cast<std::size_t>(box - AttributesDialog::boxes.begin())),
                      c.checked.count(id) == 1)
                << c.shortName << ", box " << id;
        }
    }
    EXPECT_EQ(dialogs->attributesSeen().size(), 2u);

    // A file without archive shows nothing.
    EXPECT_EQ(run(names({"c.c"}), [&](LONG, LPCSTR* files) { return SccProperties(context, nullptr, files[0]); },
                  [] {}),
              SCC_OK);
    // Still two: c.c was not in the listing, and the call succeeds without opening a dialog.
    EXPECT_EQ(dialogs->attributesSeen().size(), 2u);
}
