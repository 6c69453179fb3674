#include "host/Session.h"

#include "host/Report.h"
#include "host/TemplateDialog.h"
#include "platform/automation.h"

#include <cstdlib>
#include <functional>
#include <map>

namespace {

const char* resultName(long code) {
    switch (code) {
#define NAME(c) \
    case c: return #c;
        NAME(SCC_I_SHARESUBPROJOK) NAME(SCC_I_FILEDIFFERS) NAME(SCC_I_RELOADFILE) NAME(SCC_I_FILENOTAFFECTED)
        NAME(SCC_I_PROJECTCREATED) NAME(SCC_I_OPERATIONCANCELED) NAME(SCC_I_ADV_SUPPORT) NAME(SCC_OK)
        NAME(SCC_E_INITIALIZEFAILED) NAME(SCC_E_UNKNOWNPROJECT) NAME(SCC_E_COULDNOTCREATEPROJECT)
        NAME(SCC_E_NOTCHECKEDOUT) NAME(SCC_E_ALREADYCHECKEDOUT) NAME(SCC_E_FILEISLOCKED) NAME(SCC_E_FILEOUTEXCLUSIVE)
        NAME(SCC_E_ACCESSFAILURE) NAME(SCC_E_CHECKINCONFLICT) NAME(SCC_E_FILEALREADYEXISTS)
        NAME(SCC_E_FILENOTCONTROLLED) NAME(SCC_E_FILEISCHECKEDOUT) NAME(SCC_E_NOSPECIFIEDVERSION)
        NAME(SCC_E_OPNOTSUPPORTED) NAME(SCC_E_NONSPECIFICERROR) NAME(SCC_E_OPNOTPERFORMED)
        NAME(SCC_E_TYPENOTSUPPORTED) NAME(SCC_E_VERIFYMERGE) NAME(SCC_E_FIXMERGE) NAME(SCC_E_SHELLFAILURE)
        NAME(SCC_E_INVALIDUSER) NAME(SCC_E_PROJECTALREADYOPEN) NAME(SCC_E_PROJSYNTAXERR) NAME(SCC_E_INVALIDFILEPATH)
        NAME(SCC_E_PROJNOTOPEN) NAME(SCC_E_NOTAUTHORIZED) NAME(SCC_E_FILESYNTAXERR) NAME(SCC_E_FILENOTEXIST)
        NAME(SCC_E_CONNECTIONFAILURE)
#undef NAME
    default: return "unknown";
    }
}

// A text into a fixed buffer of the host, always terminated.
void copyText(char* buffer, const char* text, std::size_t size) {
    std::snprintf(buffer, size, "%s", text);
}

// The status bits by name, as a person reads them.
std::string statusWords(long status) {
    if (status == 0) return "not-controlled";
    static const std::pair<long, const char*> bits[] = {
        {SCC_STATUS_CONTROLLED, "controlled"}, {SCC_STATUS_CHECKEDOUT, "checked-out"},
        {SCC_STATUS_OUTOTHER, "out-other"},    {SCC_STATUS_OUTMULTIPLE, "out-multiple"},
        {SCC_STATUS_DELETED, "deleted"},       {SCC_STATUS_MODIFIED, "modified"},
        {SCC_STATUS_OUTOFDATE, "out-of-date"}, {SCC_STATUS_OUTBYUSER, "out-by-user"}};
    std::string words;
    for (const auto& [bit, word] : bits)
        if (status & bit) {
            if (!words.empty()) words += ",";
            words += word;
        }
    return words;
}

bool number(const std::string& word, long& value) {
    char* end = nullptr;
    value = std::strtol(word.c_str(), &end, 0);
    return !word.empty() && *end == '\0';
}

}  // namespace

std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

bool Session::load() {
    std::string error;
    provider_ = Provider::load(providerPath_, error);
    if (!provider_) {
        std::fprintf(out_, "load failed: %s: %s\n", providerPath_.c_str(), error.c_str());
        return false;
    }
    for (const std::string& name : provider_->missing()) std::fprintf(out_, "missing entry point: %s\n", name.c_str());
    std::fprintf(out_, "loaded %s\n", providerPath_.c_str());
    return true;
}

void Session::result(const char* entryPoint, long code) {
    std::fprintf(out_, "%s -> %ld %s\n", entryPoint, code, resultName(code));
}

void Session::output(const char* name, const std::string& value) {
    std::fprintf(out_, "  %s = %s\n", name, value.c_str());
}

bool Session::run(const std::vector<std::string>& words) {
    if (words.empty()) return true;
    const std::string& command = words[0];
    std::vector<std::string> arguments(words.begin() + 1, words.end());

    if (command == "reload") {
        context_ = nullptr;
        for (void*& options : options_) options = nullptr;
        provider_.reset();
        std::fprintf(out_, "unloaded %s\n", providerPath_.c_str());
        return load();
    }
    if (command == "repeat") {
        long count = 0;
        if (arguments.size() < 2 || !number(arguments[0], count)) return false;
        std::vector<std::string> inner(arguments.begin() + 1, arguments.end());
        for (long i = 0; i < count; ++i)
            if (!run(inner)) return false;
        return true;
    }
    if (command == "echo") {
        std::string text;
        for (const std::string& argument : arguments) text += (text.empty() ? "" : " ") + argument;
        std::fprintf(out_, "%s\n", text.c_str());
        return true;
    }
    if (!provider_) {
        std::fprintf(out_, "no provider loaded\n");
        return false;
    }
    if (command == "dialog") {
        if (arguments.empty()) return false;
        std::vector<std::vector<std::string>> actions(1);
        for (auto word = arguments.begin() + 1; word != arguments.end(); ++word) {
            if (*word == ";") actions.emplace_back();
            else actions.back().push_back(*word);
        }
        if (actions.back().empty()) actions.pop_back();
        auto dialog = std::make_unique<DialogDriver>(arguments[0], std::move(actions));
        if (!dialog->valid()) return false;
        dialog->start();
        dialogs_.push_back(std::move(dialog));
        return true;
    }
    if (command == "resource-string") {
        long id = 0;
        if (arguments.size() != 1 || !number(arguments[0], id)) return false;
        auto text = provider_->library().resourceString(static_cast<unsigned>(id));
        std::fprintf(out_, "resource-string %ld = %s\n", id, text ? quoted(*text).c_str() : "none");
        return true;
    }
    if (command == "hold-file") {
        // hold-file PATH: opened and shared with no one until the host ends.
        if (arguments.size() != 1) return false;
        bool held = platform::automation::holdFileExclusively(arguments[0]);
        std::fprintf(out_, "hold-file %s\n", held ? "held" : "failed");
        return held;
    }
    if (command == "version-info") {
        auto version = provider_->library().fileVersion();
        std::fprintf(out_, "version-info = %s\n", version ? version->c_str() : "none");
        return true;
    }
    bool known = command == "template-dialog" ? showTemplate(arguments) : call(command, arguments);
    for (const auto& dialog : dialogs_) std::fputs(dialog->finish().c_str(), out_);
    dialogs_.clear();
    return known;
}

bool Session::showTemplate(const std::vector<std::string>& arguments) {
    long id = 0, entries = 0;
    if (arguments.empty() || arguments.size() > 2 || !number(arguments[0], id) ||
        (arguments.size() == 2 && (!number(arguments[1], entries) || entries < 0)))
        return false;
    auto inProvider = reinterpret_cast<const void*>(provider_->entry().SccGetVersion);
    auto closed =
        inProvider ? showDialogTemplate(inProvider, static_cast<int>(id), static_cast<int>(entries)) : std::nullopt;
    std::string shown = closed ? "closed " + std::to_string(*closed) : "none";
    std::fprintf(out_, "template-dialog %ld -> %s\n", id, shown.c_str());
    return true;
}

bool Session::call(const std::string& name, const std::vector<std::string>& arguments) {
    const EntryPoints& scc = provider_->entry();
    // Names given on the command line, as the IDE's array of file names.
    std::vector<const char*> names;
    for (const std::string& argument : arguments) names.push_back(argument.c_str());
    const LONG count = static_cast<LONG>(names.size());
    LPCSTR* const files = names.empty() ? nullptr : names.data();
    const char* const first = names.empty() ? "" : names[0];

    // Calls the entry point when the provider exports it and prints its result.
    auto invoke = [&](const char* entryPoint, const void* pointer, const std::function<long()>& body) {
        if (!pointer) {
            std::fprintf(out_, "%s: not exported by the provider\n", entryPoint);
            return false;
        }
        result(entryPoint, body());
        return true;
    };
#define ENTRY(proc) #proc, reinterpret_cast<const void*>(scc.proc)

    if (name == "SccGetVersion") {
        if (!scc.SccGetVersion) return invoke(ENTRY(SccGetVersion), nullptr);
        LONG version = scc.SccGetVersion();
        std::fprintf(out_, "SccGetVersion -> %s (%ld.%ld)\n", hex(static_cast<std::uint32_t>(version)).c_str(),
                     static_cast<long>(version >> 16), static_cast<long>(version & 0xffff));
        return true;
    }
    if (name == "SccInitialize") {
        char sccName[SCC_NAME_LEN + 1] = "";
        char auxPathLabel[SCC_AUXLABEL_LEN + 1] = "";
        LONG caps = 0, checkoutCommentLen = -1, commentLen = -1;
        void* context = nullptr;
        long rc = 0;
        if (!invoke(ENTRY(SccInitialize), [&] {
                return rc = scc.SccInitialize(&context, nullptr, names.empty() ? "scc-host" : first, sccName, &caps,
                                              auxPathLabel, &checkoutCommentLen, &commentLen);
            }))
            return false;
        output("lpSccName", quoted(sccName));
        output("lpSccCaps", hex(static_cast<std::uint32_t>(caps)));
        output("lpAuxPathLabel", quoted(auxPathLabel));
        output("pnCheckoutCommentLen", std::to_string(checkoutCommentLen));
        output("pnCommentLen", std::to_string(commentLen));
        output("context", context ? "set" : "none");
        if (rc == SCC_OK) context_ = context;
        return true;
    }
    if (name == "SccUninitialize") {
        void* context = context_;
        context_ = nullptr;
        return invoke(ENTRY(SccUninitialize), [&] { return scc.SccUninitialize(context); });
    }
    if (name == "SccSetOption") {
        long option = 0, value = 0;
        if (arguments.size() != 2 || !number(arguments[0], option) || !number(arguments[1], value)) return false;
        return invoke(ENTRY(SccSetOption), [&] {
            return scc.SccSetOption(context_, static_cast<LONG>(option), static_cast<LONG>(value));
        });
    }
    if (name == "SccIsMultiCheckoutEnabled") {
        BOOL multi = 2;
        if (!invoke(ENTRY(SccIsMultiCheckoutEnabled), [&] { return scc.SccIsMultiCheckoutEnabled(context_, &multi); }))
            return false;
        output("pbMultiCheckout", std::to_string(multi));
        return true;
    }
    if (name == "SccWillCreateSccFile") {
        std::vector<BOOL> sccFiles(names.size(), 2);
        if (!invoke(ENTRY(SccWillCreateSccFile),
                    [&] { return scc.SccWillCreateSccFile(context_, count, files, sccFiles.data()); }))
            return false;
        for (std::size_t i = 0; i < sccFiles.size(); ++i)
            output(("pbSccFiles[" + std::to_string(i) + "]").c_str(), std::to_string(sccFiles[i]));
        return true;
    }
    if (name == "SccGetEvents") {
        char fileName[SCC_PRJPATH_LEN + 1] = "";
        LONG status = 0, remaining = 0;
        return invoke(ENTRY(SccGetEvents), [&] { return scc.SccGetEvents(context_, fileName, &status, &remaining); });
    }
    if (name == "SccAddFromScc") {
        LONG added = -1;
        LPCSTR* addedNames = nullptr;
        if (!invoke(ENTRY(SccAddFromScc), [&] { return scc.SccAddFromScc(context_, nullptr, &added, &addedNames); }))
            return false;
        output("lpnFiles", std::to_string(added));
        return true;
    }
    if (name == "SccOpenProject") {
        // SccOpenProject LOCALPATH
        char projName[SCC_PRJPATH_LEN + 1] = "";
        char auxProjPath[SCC_PRJPATH_LEN + 1] = "";
        char user[SCC_USER_LEN + 1] = "";
        if (!invoke(ENTRY(SccOpenProject), [&] {
                return scc.SccOpenProject(context_, nullptr, user, projName, first, auxProjPath, "", nullptr, 0);
            }))
            return false;
        output("lpProjName", quoted(projName));
        output("lpAuxProjPath", quoted(auxProjPath));
        return true;
    }
    if (name == "SccGetProjPath") {
        // SccGetProjPath LOCALPATH [allow-change]
        char projName[SCC_PRJPATH_LEN + 1] = "";
        char auxProjPath[SCC_PRJPATH_LEN + 1] = "";
        char localPath[SCC_PRJPATH_LEN + 1] = "";
        copyText(localPath, first, sizeof localPath);
        char user[SCC_USER_LEN + 1] = "";
        BOOL allowChange = names.size() > 1 && arguments[1] == "allow-change";
        BOOL isNew = 0;
        if (!invoke(ENTRY(SccGetProjPath), [&] {
                return scc.SccGetProjPath(context_, nullptr, user, projName, localPath, auxProjPath, allowChange,
                                          &isNew);
            }))
            return false;
        output("lpProjName", quoted(projName));
        output("lpAuxProjPath", quoted(auxProjPath));
        return true;
    }
    if (name == "SccCreateSubProject") {
        // SccCreateSubProject PARENTPATH SUBNAME
        char subProjPath[SCC_PRJPATH_LEN + 1] = "";
        char auxProjPath[SCC_PRJPATH_LEN + 1] = "";
        char user[SCC_USER_LEN + 1] = "";
        if (names.size() != 2) return false;
        if (!invoke(ENTRY(SccCreateSubProject), [&] {
                return scc.SccCreateSubProject(context_, nullptr, user, names[0], names[1], auxProjPath, subProjPath);
            }))
            return false;
        output("lpSubProjPath", quoted(subProjPath));
        return true;
    }
    if (name == "SccGetParentProjectPath") {
        // SccGetParentProjectPath PATH
        char parentProjPath[SCC_PRJPATH_LEN + 1] = "";
        char auxProjPath[SCC_PRJPATH_LEN + 1] = "";
        char user[SCC_USER_LEN + 1] = "";
        if (!invoke(ENTRY(SccGetParentProjectPath), [&] {
                return scc.SccGetParentProjectPath(context_, nullptr, user, first, auxProjPath, parentProjPath);
            }))
            return false;
        output("lpParentProjPath", quoted(parentProjPath));
        return true;
    }
    if (name == "SccQueryInfo") {  // SccQueryInfo FILE...
        std::vector<LONG> status(names.size(), -1);
        if (!invoke(ENTRY(SccQueryInfo), [&] { return scc.SccQueryInfo(context_, count, files, status.data()); }))
            return false;
        for (std::size_t i = 0; i < status.size(); ++i)
            output(names[i], hex(static_cast<std::uint32_t>(status[i])) + " " + statusWords(status[i]));
        return true;
    }
    if (name == "SccDirQueryInfo") {  // SccDirQueryInfo FOLDER...
        std::vector<LONG> status(names.size(), -1);
        if (!invoke(ENTRY(SccDirQueryInfo), [&] { return scc.SccDirQueryInfo(context_, count, files, status.data()); }))
            return false;
        for (std::size_t i = 0; i < status.size(); ++i) output(names[i], std::to_string(status[i]));
        return true;
    }
    if (name == "SccCheckin" || name == "SccAdd") {
        // SccCheckin [keep] COMMENT FILE...; SccAdd COMMENT FILE...
        bool keep = !names.empty() && arguments[0] == "keep";
        if (names.size() < (keep ? 2u : 1u) + 1) return false;
        std::vector<const char*> named(names.begin() + (keep ? 2 : 1), names.end());
        const char* comment = names[keep ? 1 : 0];
        LONG n = static_cast<LONG>(named.size());
        if (name == "SccAdd") {
            std::vector<LONG> options(named.size(), SCC_FILETYPE_AUTO);
            return invoke(ENTRY(SccAdd),
                          [&] { return scc.SccAdd(context_, nullptr, n, named.data(), comment, options.data(), nullptr); });
        }
        return invoke(ENTRY(SccCheckin), [&] {
            return scc.SccCheckin(context_, nullptr, n, named.data(), comment,
                                  keep ? LONG{SCC_KEEP_CHECKEDOUT} : LONG{0}, options_[2]);
        });
    }
    if (name == "SccRemove")  // SccRemove FILE...
        return invoke(ENTRY(SccRemove), [&] { return scc.SccRemove(context_, nullptr, count, files, "", 0, nullptr); });
    if (name == "SccRename") {  // SccRename OLD NEW
        if (names.size() != 2) return false;
        return invoke(ENTRY(SccRename), [&] { return scc.SccRename(context_, nullptr, names[0], names[1]); });
    }
    if (name == "SccDiff") {  // SccDiff FILE [FLAGS]: 0x10 and up compare quietly
        long flags = 0;
        if (names.empty() || (names.size() > 1 && !number(arguments[1], flags))) return false;
        return invoke(ENTRY(SccDiff),
                      [&] { return scc.SccDiff(context_, nullptr, first, static_cast<LONG>(flags), nullptr); });
    }
    if (name == "SccHistory")  // SccHistory FILE...
        return invoke(ENTRY(SccHistory), [&] { return scc.SccHistory(context_, nullptr, count, files, 0, nullptr); });
    if (name == "SccProperties")  // SccProperties FILE
        return invoke(ENTRY(SccProperties), [&] { return scc.SccProperties(context_, nullptr, first); });
    if (name == "SccGetCommandOptions") {  // SccGetCommandOptions COMMAND (0 get, 1 check-out, 2 check-in, ...)
        long command = 0;
        if (names.size() != 1 || !number(arguments[0], command)) return false;
        void* unused = nullptr;
        void** options = command >= 0 && command < 3 ? &options_[command] : &unused;
        if (!invoke(ENTRY(SccGetCommandOptions), [&] {
                return scc.SccGetCommandOptions(context_, nullptr, static_cast<SCCCOMMAND>(command), options);
            }))
            return false;
        output("ppvCmdOptions", *options ? "set" : "none");
        return true;
    }
    if (name == "SccGet")  // SccGet FILE...
        return invoke(ENTRY(SccGet), [&] { return scc.SccGet(context_, nullptr, count, files, 0, options_[0]); });
    if (name == "SccCheckout")  // SccCheckout FILE...
        return invoke(ENTRY(SccCheckout),
                      [&] { return scc.SccCheckout(context_, nullptr, count, files, "", 0, options_[1]); });
    if (name == "SccUncheckout")  // SccUncheckout FILE...
        return invoke(ENTRY(SccUncheckout),
                      [&] { return scc.SccUncheckout(context_, nullptr, count, files, 0, nullptr); });
    if (name == "SccCloseProject") return invoke(ENTRY(SccCloseProject), [&] { return scc.SccCloseProject(context_); });
    if (name == "SccRunScc") return invoke(ENTRY(SccRunScc), [&] { return scc.SccRunScc(context_, nullptr, count, files); });
    if (name == "SccBeginBatch") return invoke(ENTRY(SccBeginBatch), [&] { return scc.SccBeginBatch(); });
    if (name == "SccEndBatch") return invoke(ENTRY(SccEndBatch), [&] { return scc.SccEndBatch(); });
    if (name == "SccDirDiff")
        return invoke(ENTRY(SccDirDiff), [&] { return scc.SccDirDiff(context_, nullptr, first, 0, nullptr); });
#undef ENTRY

    std::fprintf(out_, "unknown command: %s\n", name.c_str());
    return false;
}
