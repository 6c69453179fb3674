/*
 * Presents an archive's attributes as a row of check boxes. A static table ties each control and
 * its caption string to the getter that decides its state; open evaluates the getters for the
 * record given at construction, and doModal does so before the front end runs.
 */
#include "provider/dialogs/AttributesDialog.h"

#include "provider/cache/ArchiveRecord.h"
#include "provider/config/Log.h"
#include "provider/dialogs/DialogFrontEnd.h"
#include "provider/resources/AttributesDialogResource.h"

// The array size must match the rows: a missing row would be filled with a null getter, which
// open() would call through. The row's position is also its index in checked.
const std::array<AttributesDialog::Box, 9> AttributesDialog::boxes = {{
    {IDC_ATTRIBUTES_CHECK_LOCKS, IDS_ATTRIBUTES_CHECK_LOCKS, &ArchiveAttributes::isCheckLock},
    {IDC_ATTRIBUTES_DELETE_WORKFILE, IDS_ATTRIBUTES_DELETE_WORKFILE, &ArchiveAttributes::isDeleteWork},
    {IDC_ATTRIBUTES_EXPAND_KEYWORDS, IDS_ATTRIBUTES_EXPAND_KEYWORDS, &ArchiveAttributes::isExpandKeywords},
    {IDC_ATTRIBUTES_JOURNAL_CHANGES, IDS_ATTRIBUTES_JOURNAL_CHANGES, &ArchiveAttributes::isJournalfile},
    {IDC_ATTRIBUTES_COMPUTE_DELTA, IDS_ATTRIBUTES_COMPUTE_DELTA, &ArchiveAttributes::isComputeDelta},
    {IDC_ATTRIBUTES_BINARY_FILE, IDS_ATTRIBUTES_BINARY_FILE, &ArchiveAttributes::isBinaryfile},
    {IDC_ATTRIBUTES_PROTECT_WORKFILE, IDS_ATTRIBUTES_PROTECT_WORKFILE, &ArchiveAttributes::isProtectWorkfile},
    {IDC_ATTRIBUTES_PROTECT_ARCHIVE, IDS_ATTRIBUTES_PROTECT_ARCHIVE, &ArchiveAttributes::isProtectArchive},
    {IDC_ATTRIBUTES_COMPRESS_ARCHIVE, IDS_ATTRIBUTES_COMPRESS_ARCHIVE, &ArchiveAttributes::isCompression},
}};

AttributesDialog::AttributesDialog(const ArchiveRecord& summary)
    : attributes(summary.getAttributes()), shortWorkfileName(summary.getShortWorkfileName()) {}

void AttributesDialog::doModal() {
    open();
    DialogFrontEnd::current().runAttributesDialog(*this);
}

void AttributesDialog::open() {
    // Each getter is called through its member pointer: for i = 5 this stores isBinaryfile() in
    // checked[5].
    for (std::size_t i = 0; i < boxes.size(); ++i) checked[i] = (attributes.*boxes[i].isSet)();
    caption = formatText("ZARN Attributes for %s", shortWorkfileName.c_str());
}
