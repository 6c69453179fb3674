// The revision a get or check-out fetches, chosen from the revisions of the
// file's full archive information.
#pragma once

#include "provider/dialogs/DialogResult.h"

#include <string>
#include <string_view>
#include <vector>

class ArchiveRecord;

struct ByRevisionAnswers {
    std::string revision;  // chosen from the list
    bool pressOk = false;  // otherwise Cancel
};

class ByRevisionDialog {
public:
    // The revisions of the summary's full archive information in its order,
    // newest first. A summary without it lists nothing, so the dialog can
    // then only be cancelled.
    explicit ByRevisionDialog(const ArchiveRecord& summary);

    DialogResult doModal();
    // Nothing selected.
    void open();

    // One that is not listed changes nothing and gives false.
    bool selectRevision(std::string_view revision);
    // Applies the answers as a user would; true when OK was taken.
    bool answer(const ByRevisionAnswers& answers);

    bool isOkEnabled() const { return selected; }
    // False (and nothing changes) while OK is disabled.
    bool pressOk();
    // The revision keeps the last selection.
    void pressCancel() { okPressed = false; }

    const std::vector<std::string>& getRevisions() const { return revisions; }
    const std::string& getRevision() const { return revision; }

private:
    std::vector<std::string> revisions;
    bool selected = false;
    bool okPressed = false;
    std::string revision;
};
