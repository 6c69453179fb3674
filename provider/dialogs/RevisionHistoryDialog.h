// The revisions of one file with their check-in descriptions; one selected
// revision compares with the workfile, two with each other.
#pragma once

#include "protocol/ArchiveRecords.h"
#include "provider/dialogs/VisualCompare.h"

#include <cstddef>
#include <string>
#include <vector>

struct RevisionHistoryAnswers {
    // Each a set of revisions selected, then Compare pressed; Close follows.
    std::vector<std::vector<std::string>> compares;
};

class RevisionHistoryDialog {
public:
    struct Entry {
        std::string revision;
        std::string description;  // as shown: one line
    };

    // The revisions of `info` are copied, newest first; `compare` runs when
    // the Compare button is pressed.
    RevisionHistoryDialog(const LogfileInfo& info, std::string workfileName, VisualCompare compare);

    // Returns when the dialog is closed.
    void doModal();
    // Nothing selected, the newest revision's description shown, the caption
    // naming the workfile.
    void open();

    // The list's whole selection, as positions; one that is not listed
    // changes nothing and gives false. Then the selection rule runs.
    bool select(std::vector<std::size_t> positions);
    // The same by revision strings (the first entry of each).
    bool selectRevisions(const std::vector<std::string>& revisions);
    // One selected: that revision against the workfile; two: the newer
    // against the older. Returns when the tool has ended; false (and nothing
    // runs) while the button is disabled.
    bool pressCompare();
    void answer(const RevisionHistoryAnswers& answers);

    const std::string& getCaption() const { return caption; }
    const std::vector<Entry>& getEntries() const { return entries; }
    const std::vector<std::size_t>& getSelection() const { return selection; }
    const std::string& getDescription() const { return description; }
    // Enabled with one or two revisions selected.
    bool isCompareEnabled() const { return compareEnabled; }
    const char* getCompareCaption() const { return compareCaption; }

private:
    void applySelectionRule();

    std::vector<Entry> entries;
    std::string workfileName;
    VisualCompare compare;
    std::string caption;
    std::vector<std::size_t> selection;
    std::string description;
    bool compareEnabled = false;
    const char* compareCaption;
};
