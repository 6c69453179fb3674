// The archive attributes of one file as check boxes. It only displays: the
// boxes toggle when clicked but are never read, and OK stays disabled.
#pragma once

#include "provider/cache/ArchiveAttributes.h"

#include <array>
#include <cstddef>
#include <string>

class ArchiveRecord;

class AttributesDialog {
public:
    struct Box {
        int controlId;
        const char* caption;
        bool (ArchiveAttributes::*isSet)() const;
    };
    // In the dialog's tab order.
    static const std::array<Box, 9> boxes;

    explicit AttributesDialog(const ArchiveRecord& summary);

    // Returns when the dialog is closed.
    void doModal();
    // Each box checked when its attribute is set; the caption naming the file.
    void open();

    // Box `index` of `boxes`.
    bool isChecked(std::size_t index) const { return checked[index]; }
    const std::string& getCaption() const { return caption; }

private:
    ArchiveAttributes attributes;
    std::string shortWorkfileName;
    std::array<bool, boxes.size()> checked{};
    std::string caption;
};
