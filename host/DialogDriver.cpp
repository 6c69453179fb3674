#include "host/DialogDriver.h"

#include "platform/automation.h"

#include <cstdlib>

namespace automation = platform::automation;

namespace {

constexpr std::uint32_t findTimeout = 20000;

const char* const knownActions[] = {"set", "text", "enabled", "items", "selected", "click", "capture", "wait"};

std::string quote(const std::string& text) { return "\"" + text + "\""; }

template <class T>
std::string shown(const std::optional<T>& value) {
    if (!value) return "none";
    if constexpr (std::is_same_v<T, bool>) return *value ? "1" : "0";
    else return std::to_string(*value);
}

}  // namespace

DialogDriver::DialogDriver(std::string caption, std::vector<std::vector<std::string>> actions)
    : caption_(std::move(caption)), actions_(std::move(actions)) {}

DialogDriver::~DialogDriver() { thread_.join(); }

bool DialogDriver::valid() const {
    for (const std::vector<std::string>& words : actions_) {
        if (words.size() < 2) return false;
        bool known = false;
        for (const char* name : knownActions) known = known || words[0] == name;
        if (!known || words.size() > (words[0] == "set" ? 3u : 2u)) return false;
    }
    return true;
}

void DialogDriver::start() {
    thread_.start([this] { run(); });
}

std::string DialogDriver::finish() {
    thread_.join();
    return report_;
}

void DialogDriver::run() {
    auto window = automation::findWindow(caption_, findTimeout);
    if (!window) {
        report_ = "dialog " + quote(caption_) + " not found\n";
        return;
    }
    report_ = "dialog " + quote(caption_) + "\n";
    for (const std::vector<std::string>& words : actions_) {
        const std::string& verb = words[0];
        int id = std::atoi(words[1].c_str());
        std::string line = "  " + verb + " " + words[1];
        if (verb == "set") {
            line += automation::setControlText(*window, id, words.size() > 2 ? words[2] : "") ? "" : " = failed";
        } else if (verb == "text") {
            auto text = automation::controlText(*window, id);
            line += " = " + (text ? quote(*text) : "none");
        } else if (verb == "enabled") {
            line += " = " + shown(automation::isEnabled(*window, id));
        } else if (verb == "items") {
            auto items = automation::listItems(*window, id);
            line += " =";
            if (!items) line += " none";
            for (std::size_t i = 0; items && i < items->size(); ++i) line += (i ? ", " : " ") + quote((*items)[i]);
        } else if (verb == "selected") {
            line += " = " + shown(automation::selectedItem(*window, id));
        } else if (verb == "click") {
            line += automation::click(*window, id) ? "" : " = refused";
        } else if (verb == "capture") {
            line += automation::captureWindow(*window, words[1]) ? "" : " = failed";
        } else if (verb == "wait") {
            platform::sleepMilliseconds(static_cast<std::uint32_t>(std::atoi(words[1].c_str())));
        }
        report_ += line + "\n";
    }
}
