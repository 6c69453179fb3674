/*
 * Drives one dialog from a second thread and writes down what each action gave. The owner checks
 * valid(), calls start(), makes the call that shows the dialog, then calls finish(). The thread
 * looks for a window with the caption, works through the actions in order and fills report_. It
 * shares callEnded_ with the owner, while report_ belongs to the thread until it is joined. An
 * action that fails is noted in its line, and the next one still runs.
 */
#include "host/DialogDriver.h"

#include "host/Report.h"
#include "platform/automation.h"

#include <cstdlib>

namespace automation = platform::automation;

namespace {

// Passed to each single search. callEnded_ is looked at only between searches, so a larger value
// also makes finish() wait longer for a dialog that never came.
constexpr std::uint32_t findPoll = 250;

// The counts leave out the verb itself: set with 1 and 1 takes two or three words in all.
struct Action {
    const char* verb;
    std::size_t arguments, optional;
};

// A verb added here needs its branch in run() too, or it passes valid() and reports nothing but
// its own line.
const Action knownActions[] = {{"set", 1, 1},      {"text", 1, 0},    {"enabled", 1, 0}, {"checked", 1, 0},
                               {"items", 1, 0},    {"selected", 1, 0}, {"select", 2, 0}, {"click", 1, 0},   {"capture", 1, 0},
                               {"wait", 1, 0},     {"layout", 0, 0},  {"focus", 0, 0}};

// An empty optional prints as none, so a value that could not be read stays distinct from 0.
template <class T>
std::string shown(const std::optional<T>& value) {
    if (!value) return "none";
    if constexpr (std::is_same_v<T, bool>) return *value ? "1" : "0";
    else return std::to_string(*value);
}

using automation::Rect;
int Rect::* const coordinates[] = {&Rect::left, &Rect::top, &Rect::width, &Rect::height};

// A rectangle in pixels as the dialog units the dialog maps onto it, as
// "left,top,width,height"; a coordinate that no whole number of dialog units
// maps onto stays in pixels, marked "px".
std::string inDialogUnits(automation::Window window, const Rect& pixels) {
    // Counts each coordinate up by one unit until its mapping reaches the pixels. If 2 units map
    // to 4 pixels and 3 units to 6, a width of 5 stops at 3 units, and as 6 is not 5 it prints
    // "5px".
    Rect units;
    for (;;) {
        auto mapped = automation::toPixels(window, units);
        if (!mapped) return "none";
        bool grown = false;
        for (int Rect::*c : coordinates) {
            if ((*mapped).*c < pixels.*c) {
                ++(units.*c);
                grown = true;
            }
        }
        // One coordinate may have arrived while others still grow, so the rectangle is mapped
        // again until none is short.
        if (grown) continue;
        std::string text;
        for (int Rect::*c : coordinates) {
            text += text.empty() ? "" : ",";
            text += (*mapped).*c == pixels.*c ? std::to_string(units.*c) : std::to_string(pixels.*c) + "px";
        }
        return text;
    }
}

std::string described(automation::Window window, const automation::Layout& layout) {
    return layout.className + " " + quoted(layout.text) + " style=" + hex(layout.style) + " exstyle=" + hex(layout.exStyle) +
           (layout.listStyle ? " list=" + hex(*layout.listStyle) : "") + " rect=" + inDialogUnits(window, layout.rect);
}

// The dialog, then one line for each control in tab order.
std::string layoutLines(automation::Window window) {
    auto layout = automation::dialogLayout(window);
    if (!layout) return " = none";
    std::string lines = "\n    dialog " + described(window, layout->dialog) + " font=" + quoted(layout->fontFace) + "," +
                        std::to_string(layout->fontPoints);
    for (const automation::Layout& control : layout->controls)
        lines += "\n    control " + std::to_string(control.id) + " " + described(window, control);
    return lines;
}

}  // namespace

DialogDriver::DialogDriver(std::string caption, std::vector<std::vector<std::string>> actions)
    : caption_(std::move(caption)), actions_(std::move(actions)) {}

// The thread works on this object's members, so it must have ended before they are destroyed.
DialogDriver::~DialogDriver() { thread_.join(); }

// run() indexes the words of an action without checking, so only a driver that passed here may be
// started. An action with no words is refused.
bool DialogDriver::valid() const {
    for (const std::vector<std::string>& words : actions_) {
        const Action* action = nullptr;
        for (const Action& known : knownActions)
            if (!words.empty() && words[0] == known.verb) action = &known;
        if (!action || words.size() < 1 + action->arguments || words.size() > 1 + action->arguments + action->optional)
            return false;
    }
    return true;
}

void DialogDriver::start() {
    thread_.start([this] { run(); });
}

std::string DialogDriver::finish() {
    // Set before the join: without it the thread would go on searching for a dialog that never
    // appears, and the join would not return.
    callEnded_ = true;
    thread_.join();
    return report_;
}

// Looks for the dialog for as long as the call runs, however slowly the
// system shows it; once the call has returned, it will not come.
void DialogDriver::run() {
    std::optional<automation::Window> window;
    // The search comes before the flag, so the caption is looked for at least once even if the
    // call has already returned.
    while (!(window = automation::findWindow(caption_, findPoll)) && !callEnded_) {
    }
    if (!window) {
        report_ = "dialog " + quoted(caption_) + " not found\n";
        return;
    }
    report_ = "dialog " + quoted(caption_) + "\n";
    for (const std::vector<std::string>& words : actions_) {
        const std::string& verb = words[0];
        const std::string argument = words.size() > 1 ? words[1] : "";
        // Zero for a word that is no number, such as the file name of capture, which uses the
        // argument instead.
        int id = std::atoi(argument.c_str());
        std::string line = "  " + verb + (argument.empty() ? "" : " " + argument);
        if (verb == "set") {
            line += automation::setControlText(*window, id, words.size() > 2 ? words[2] : "") ? "" : " = failed";
        } else if (verb == "text") {
            auto text = automation::controlText(*window, id);
            line += " = " + (text ? quoted(*text) : "none");
        } else if (verb == "enabled") {
            line += " = " + shown(automation::isEnabled(*window, id));
        } else if (verb == "checked") {
            line += " = " + shown(automation::isChecked(*window, id));
        } else if (verb == "items") {
            auto items = automation::listItems(*window, id);
            line += " =";
            if (!items) line += " none";
            for (std::size_t i = 0; items && i < items->size(); ++i) line += (i ? ", " : " ") + quoted((*items)[i]);
        } else if (verb == "selected") {
            line += " = " + shown(automation::selectedItem(*window, id));
        } else if (verb == "select") {
            line += " " + words[2];
            line += automation::selectItem(*window, id, std::atoi(words[2].c_str())) ? "" : " = refused";
        } else if (verb == "click") {
            line += automation::click(*window, id) ? "" : " = refused";
        } else if (verb == "capture") {
            line += automation::captureWindow(*window, argument) ? "" : " = failed";
        } else if (verb == "wait") {
            platform::sleepMilliseconds(static_cast<std::uint32_t>(id));
        } else if (verb == "layout") {
            line += layoutLines(*window);
        } else if (verb == "focus") {
            line += " = " + shown(automation::focusedControl(*window));
        }
        report_ += line + "\n";
    }
}
