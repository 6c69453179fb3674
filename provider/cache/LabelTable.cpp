/*
 * Keeps the label texts in a sorted set, so that readers get them in byte order.
 */
#include "provider/cache/LabelTable.h"

void LabelTable::addLabel(const std::string& labelString) {
    platform::Lock guard(lock);
    labelStrings.insert(labelString);
}

void LabelTable::getLabels(std::vector<std::string>& labels) const {
    labels.clear();
    platform::Lock guard(lock);
    labels.assign(labelStrings.begin(), labelStrings.end());
}
