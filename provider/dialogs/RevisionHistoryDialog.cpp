/*
 * Shows a file's revisions and starts comparisons from the selected ones. Positions in selection
 * index entries, and every accepted change of selection runs applySelectionRule, which sets the
 * button, its caption and the description together. pressCompare relies on that rule and on the
 * sorted order that select leaves.
 */
#include "provider/dialogs/RevisionHistoryDialog.h"

#include "provider/config/Log.h"
#include "provider/dialogs/DialogFrontEnd.h"
#include "provider/resources/RevisionHistoryDialogResource.h"

#include <algorithm>

namespace {

// Every line break (CR LF, LF or a lone CR) becomes one blank: the box
// shows a description as one line.
std::string oneLine(const std::string& text) {
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // The CR of a CR LF pair is dropped and its LF gives the blank, so "a\r\nb\rc" becomes "a
        // b c" and not "a  b c".
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        line += c == '\n' || c == '\r' ? ' ' : c;
    }
    return line;
}

}  // namespace

RevisionHistoryDialog::RevisionHistoryDialog(const LogfileInfo& info, std::string workfileName, VisualCompare compare)
    : workfileName(std::move(workfileName)), compare(std::move(compare)), compareCaption(IDS_HISTORY_COMPARE_WORKFILE) {
    for (const RevisionHeader& header : info.revisions.revisionHeaders)
        entries.push_back(Entry{header.revisionString(), oneLine(header.description.get())});
}

void RevisionHistoryDialog::doModal() {
    open();
    DialogFrontEnd::current().runRevisionHistoryDialog(*this);
}

void RevisionHistoryDialog::open() {
    caption = formatText("Revision History for: %s", workfileName.c_str());
    selection.clear();
    // Set here because the rule below returns early on an empty selection and leaves the
    // description as it is.
    description = entries.empty() ? std::string() : entries.front().description;
    compareCaption = IDS_HISTORY_COMPARE_WORKFILE;
    applySelectionRule();
}

bool RevisionHistoryDialog::select(std::vector<std::size_t> positions) {
    // Sorting puts the highest position last, so one check of back() covers them all: with three
    // entries, {3, 1, 3} becomes {1, 3} and is refused because 3 is out of range. The old
    // selection is replaced only after that check.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    if (!positions.empty() && positions.back() >= entries.size()) return false;
    selection = std::move(positions);
    applySelectionRule();
    return true;
}

bool RevisionHistoryDialog::selectRevisions(const std::vector<std::string>& revisions) {
    std::vector<std::size_t> positions;
    for (const std::string& revision : revisions) {
        auto found =
            std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.revision == revision; });
        // One unknown revision refuses the whole set before select is called, so the earlier
        // selection stands.
        if (found == entries.end()) return false;
        positions.push_back(static_cast<std::size_t>(found - entries.begin()));
    }
    return select(std::move(positions));
}

// With none or more than two selected, the button goes off and the rest
// stays as it was.
void RevisionHistoryDialog::applySelectionRule() {
    compareEnabled = selection.size() == 1 || selection.size() == 2;
    if (!compareEnabled) return;
    if (selection.size() == 2) {
        compareCaption = IDS_HISTORY_COMPARE_REVISIONS;
        // Two revisions have no single description to show, so the text is emptied.
        description.clear();
    } else {
        compareCaption = IDS_HISTORY_COMPARE_WORKFILE;
        description = entries[selection.front()].description;
    }
}

bool RevisionHistoryDialog::pressCompare() {
    if (!compareEnabled || !compare) return false;
    CompareRevisions revisions{workfileName, entries[selection.front()].revision, {}};
    // Positions are sorted and entries run newest first, so selecting {4, 1} compares entry 1, the
    // newer, with entry 4. With one selected, secondRevision stays empty.
    if (selection.size() == 2) revisions.secondRevision = entries[selection.back()].revision;
    compare(revisions);
    return true;
}

void RevisionHistoryDialog::answer(const RevisionHistoryAnswers& answers) {
    // A set that names an unlisted revision is skipped without a compare, and the sets after it
    // still run.
    for (const std::vector<std::string>& revisions : answers.compares)
        if (selectRevisions(revisions)) pressCompare();
}
