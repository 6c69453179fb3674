/*
 * Answers the requests of one connection. handle picks the handler by message type: transactions
 * and logins are taken from anyone, the rest only once user_ is set, and those go through perform,
 * which turns exceptions into an error response. A handler that needs the store gives it a
 * callback; the callback builds the answer from what the store found and returns a Delivery, which
 * queues the answer with the commit it must wait for. Code that reads user_ without the mutex
 * relies on one thread calling handle.
 */
#include "server/Session.h"

#include "protocol/Responses.h"
#include "server/Log.h"
#include "server/WireRecords.h"

namespace server {

namespace {

// What a client is told when the store itself failed; the log has the cause.
constexpr const char* kServerFailure = "The server could not carry out the request.";

// The choice falls at compile time: a request type without an appendedPath belongs to no folder
// and gets an empty key, so perform can call this for whatever type it handles.
template <class Request>
DirectoryKey directoryOf(const Request& request) {
    if constexpr (requires { request.appendedPath; })
        return {request.projectName.get(), request.viewName.get(), request.appendedPath.get()};
    else
        return {};
}

template <class Response, class Request>
void setDirectory(Response& response, const Request& request) {
    response.projectName = request.projectName;
    response.viewName = request.viewName;
    response.appendedPath = request.appendedPath;
}

std::string textOf(const WireByteArray& bytes) { return {bytes.get().begin(), bytes.get().end()}; }

// The value types give their contents only to read; the request is the
// session's own and ends with this call, so its contents move on uncopied.
Bytes taken(WireByteArray& bytes) { return std::move(const_cast<Bytes&>(bytes.get())); }

// The file name of a client's full workfile name, a Windows path.
std::string shortNameOf(const std::string& fullWorkfileName) {
    // Either separator counts, whichever comes last: "C:\work\a.c" gives "a.c", and a bare name is
    // returned whole.
    auto separator = fullWorkfileName.find_last_of("\\/");
    return separator == std::string::npos ? fullWorkfileName : fullWorkfileName.substr(separator + 1);
}

}  // namespace

void Outbox::send(const WireMessage& message) {
    MessagePart part{std::make_shared<const Bytes>(encodeMessage(message)), nullptr};
    // Commit 0: such an answer tells of no change, so there is no commit to wait for.
    send({&part, 1}, 0);
}

Session::Session(const Services& services, Follower& follower, Outbox& outbox, Peer& peer, std::string name)
    : store_(services.store),
      hub_(services.hub),
      logins_(services.logins),
      follower_(follower),
      outbox_(outbox),
      peer_(peer),
      serverName_(services.serverName),
      maxContentBytes_(services.maxContentBytes),
      name_(std::move(name)) {}

void Session::handle(ClientRequestMessage& request) {
    const int type = request.getMessageType();
    switch (type) {
        case ClientRequestTransactionBegin::messageType: {
            const auto& begin = static_cast<const ClientRequestTransactionBegin&>(request);
            ServerResponseTransactionBegin answer;
            answer.transactionNumber = begin.transactionNumber;
            answer.serverName = begin.serverName;
            return outbox_.send(answer);
        }
        case ClientRequestTransactionEnd::messageType: {
            const auto& end = static_cast<const ClientRequestTransactionEnd&>(request);
            ServerResponseTransactionEnd answer;
            answer.transactionNumber = end.transactionNumber;
            answer.serverName = end.serverName;
            return outbox_.send(answer);
        }
        case ClientRequestLogin::messageType:
            return login(static_cast<const ClientRequestLogin&>(request));
    }
    // Only login sets user_, and handle itself calls it, so the test takes no lock. From here on
    // the handlers may dereference user_.
    if (!user_) {
        logBeforeLogin({name_, ": request ", Decimal(type), " before a login, not answered"});
        return;
    }
    switch (type) {
        // Each case has to name the handler that takes that very type, because perform casts the
        // message to the handler's parameter type unchecked.
        case ClientRequestListProjects::messageType:
            return perform(request, &Session::listProjects);
        case ClientRequestHeartBeat::messageType:
            return perform(request, &Session::heartBeat);
        case ClientRequestRegisterClientListener::messageType:
            return perform(request, &Session::registerListener);
        case ClientRequestGetRevision::messageType:
            return perform(request, &Session::getRevision);
        case ClientRequestGetLogfileInfo::messageType:
            return perform(request, &Session::getLogfileInfo);
        case ClientRequestCreateArchive::messageType:
            return perform(request, &Session::createArchive);
        case ClientRequestLock::messageType:
            return perform(request, &Session::lock);
        case ClientRequestCheckIn::messageType:
            return perform(request, &Session::checkIn);
        case ClientRequestUnlock::messageType:
            return perform(request, &Session::unlock);
        case ClientRequestSetObsolete::messageType:
            return perform(request, &Session::setObsolete);
        case ClientRequestRename::messageType:
            return perform(request, &Session::rename);
    }
    // The request factory makes no other type.
    throw std::logic_error("request type " + std::to_string(type) + " has no handler");
}

// Request is deduced from the handler's parameter. A Refusal's reason goes to the client as it is;
// the text of another exception goes only to the log, and the client gets kServerFailure. Neither
// kind leaves this function, so the connection carries on.
template <class Request>
void Session::perform(ClientRequestMessage& message, void (Session::*operation)(Request&)) {
    auto& request = static_cast<Request&>(message);
    try {
        (this->*operation)(request);
    } catch (const Refusal& refusal) {
        refuse(directoryOf(request), Request::messageType, refusal.reason());
    } catch (const std::exception& error) {
        logLine({name_, ": request ", Decimal(Request::messageType), " failed: ", error.what()});
        refuse(directoryOf(request), Request::messageType, kServerFailure);
    }
}

void Session::refuse(const DirectoryKey& directory, int requestType, const std::string& reason) {
    logLine({name_, ": request ", Decimal(requestType), " in ", clientText(directory.project), "::",
             clientText(directory.view), "::", clientText(directory.appendedPath), " refused: ", clientText(reason)});
    ServerResponseError error;
    error.errorMessage = reason;
    error.projectName = directory.project;
    error.viewName = directory.view;
    error.appendedPath = directory.appendedPath;
    outbox_.send(error);
}

std::string Session::user() const {
    // Another thread may ask while login is setting the name, hence the lock and the copy. Before
    // a login the result is empty.
    std::lock_guard guard(userMutex_);
    return user_.value_or("");
}

Bytes Session::contentOf(WireByteArray& content, const std::string& shortWorkfileName) const {
    // Checked before the move, so the message can still give the size. A file of exactly the limit
    // passes. Afterwards the request's content is spent, so call this once per request.
    if (content.get().size() > maxContentBytes_)
        throw Refusal("'" + shortWorkfileName + "' has " + std::to_string(content.get().size()) +
                      " bytes; this server takes files of up to " + std::to_string(maxContentBytes_) + ".");
    return taken(content);
}

// Encoded at once, while what the store handed to the callback is still there; only the finished
// bytes wait for the commit.
Delivery Session::encoded(const WireMessage& response) {
    return delivering({MessagePart{std::make_shared<const Bytes>(encodeMessage(response)), nullptr}});
}

Delivery Session::delivering(std::vector<MessagePart> parts) {
    // The closure owns the parts, so it may run after the callback has returned. It is called with
    // the commit that the answer tells of, and the answer is held back until that commit is
    // durable.
    return [this, parts = std::move(parts)](CommitNumber after) { outbox_.send(parts, after); };
}

// The tests that cost nothing come first, so the wait and the password check are spent only on a
// login that might succeed. An answer is queued for a refused login too, before a connection with
// too many refusals is closed.
void Session::login(const ClientRequestLogin& request) {
    ServerResponseLogin answer;
    answer.serverName = request.serverName;
    const std::string& user = request.userName.get();
    // True until shown otherwise, so a failure of the store counts towards the limit as well. A
    // repeated login on a connection that is logged in does not.
    bool refused = true;
    if (user_) {
        // One identity per connection: what it follows and holds stays its own.
        answer.failureReason = "Already logged in as " + *user_ + ".";
        refused = false;
    } else if (peer_.sentBeforeLoginAnswer()) {
        // Queued behind the one before: a client that waits for its answers
        // never sends one, so it is not worth a hash.
        answer.failureReason = "One login at a time: this one came before the answer to the one before.";
    } else if (request.passwordDigest.get().size() != kPasswordDigestBytes) {
        answer.failureReason = kWrongLogin;  // no SHA-1 digest, not worth a hash either
    } else {
        // The wait falls before the password check and goes by this user and by the refusals on
        // this connection, so no guess is tested before its wait is over.
        peer_.pause(logins_.delayFor(user, refusedLogins_));
        try {
            // Throws when the login is refused, so the lines after it run only for an accepted
            // one. The lock is taken after it, so user() does not wait for the password check.
            store_.login(user, textOf(request.passwordDigest));
            std::lock_guard guard(userMutex_);
            user_ = user;
            answer.loginResult = true;
            answer.secondLoginResult = true;
            refused = false;
        } catch (const Refusal& refusal) {
            // A guess at this user's password: the user's next logins wait too.
            logins_.refused(user);
            answer.failureReason = refusal.reason();
        } catch (const std::exception& error) {
            logLine({name_, ": login failed: ", error.what()});
            answer.failureReason = kServerFailure;
        }
    }
    if (answer.loginResult.get())
        logLine({name_, ": login ", clientText(user), " accepted"});
    else if (user_)
        logLine({name_, ": login ", clientText(user), " refused: ", answer.failureReason.get()});
    else
        logBeforeLogin({name_, ": login ", clientText(user), " refused: ", answer.failureReason.get()});
    // Done after the log line, which still has the plain name; later ones carry the user. It
    // happens once at most, since a second login takes the first branch above.
    if (user_ && answer.loginResult.get()) name_ += " (" + *user_ + ")";
    outbox_.send(answer);
    // Comes after the send, because from here on a new login counts as sent after this answer.
    peer_.loginAnswered();
    if (refused) {
        // Thrown only after the answer is queued, so the last refusal has its reason on the way
        // before the connection ends.
        if (++refusedLogins_ == kMostRefusedLogins)
            throw Closing(std::to_string(kMostRefusedLogins) + " refused logins");
    }
}

void Session::listProjects(ClientRequestListProjects&) {
    ServerResponseListProjects answer;
    answer.serverName = serverName_;
    WireStringList::ValueType names;
    WireStringMapList::ValueType properties;
    for (auto& project : store_.listProjects()) {
        // Both lists are filled in step: the properties at an index belong to the name at the same
        // index.
        names.push_back(std::move(project.name));
        properties.push_back(std::move(project.properties));
    }
    answer.projectNames = std::move(names);
    answer.projectProperties = std::move(properties);
    outbox_.send(answer);
}

void Session::heartBeat(ClientRequestHeartBeat&) {
    ServerResponseHeartBeat answer;
    answer.serverName = serverName_;
    outbox_.send(answer);
}

void Session::registerListener(ClientRequestRegisterClientListener& request) {
    auto directory = directoryOf(request);
    if (directory.appendedPath.size() > limit::kPath)
        throw Refusal("The folder is longer than " + std::to_string(limit::kPath) + " bytes.");
    auto key = keyOf(directory);
    // A folder already followed may be asked for again at the limit, since it takes no new place.
    if (!followed_.count(key) && followed_.size() >= kMostFollowed)
        throw Refusal("This connection follows " + std::to_string(kMostFollowed) + " folders, the most it may.");
    store_.listDirectory(directory, [&](const std::vector<ArchiveSummary>& summaries) {
        ServerResponseRegisterClientListener answer;
        setDirectory(answer, request);
        answer.summaries.reserve(summaries.size());
        for (const auto& summary : summaries) answer.summaries.push_back(skinnyLogfileInfo(summary));
        // The client follows the directory before any later change commits:
        // its first notification comes after its listing.
        return [this, directory, key, sent = encoded(answer)](CommitNumber after) {
            sent(after);
            hub_.follow(directory, follower_);
            // Counted only after follow has returned, so a listing that fails takes none of the
            // kMostFollowed places.
            followed_.insert(key);
        };
    });
}

void Session::getRevision(ClientRequestGetRevision& request) {
    const auto& args = request.commandArgs;
    bool byLabel = args.byLabelFlag.get();
    RevisionChoice choice{byLabel, byLabel ? args.labelString.get() : args.revisionString.get()};
    store_.getRevision(directoryOf(request), args.shortWorkfileName.get(), choice, [&](const FetchedRevision& fetched) {
        ServerResponseGetRevision answer;
        answer.workfileName = args.workfileName;
        setDirectory(answer, request);
        answer.revisionString = revisionString(fetched.revision);
        if (byLabel) answer.labelString = args.labelString;
        answer.summary = skinnyLogfileInfo(fetched.info.summary);
        // Keyword expansion needs the revision's header, author and labels.
        if (fetched.info.summary.attributeBits & attribute::EXPANDKEYWORDS) {
            answer.hasLogfileInfo = true;
            answer.logfileInfo = logfileInfo(fetched.info);
        }
        return [this, parts = encodeGetRevision(answer, fetched.content)](CommitNumber after) {
            outbox_.send(parts, after);
        };
    });
}

void Session::getLogfileInfo(ClientRequestGetLogfileInfo& request) {
    store_.archiveInfo(directoryOf(request), request.shortWorkfileName.get(), [&](const ArchiveInfo& info) {
        ServerResponseGetLogfileInfo answer;
        setDirectory(answer, request);
        answer.shortWorkfileName = info.summary.shortWorkfileName;
        answer.logfileInfo = logfileHeaderInfo(info);
        return delivering(encodeWithHistory(answer, info));
    });
}

void Session::createArchive(ClientRequestCreateArchive& request) {
    const auto& args = request.commandArgs;
    auto name = shortNameOf(args.fullWorkfileName.get());
    // contentOf moves the content out of the request and may refuse it, all before the store is
    // called. Bits that were not given stay nullopt, which leaves the choice to the store. Given
    // ones pass through uint16_t so that a negative value does not fill the upper half: -32768
    // becomes 0x00008000, not 0xFFFF8000.
    NewArchive archive{.shortWorkfileName = name,
                       .content = contentOf(request.workfileContent, name),
                       .archiveDescription = args.archiveDescription.get(),
                       .workfileTimestamp = args.workfileTimestamp.get(),
                       .attributeBits = args.attributesGiven.get()
                                            ? std::optional<std::uint32_t>(static_cast<std::uint16_t>(args.attributeBits.get()))
                                            : std::nullopt};
    store_.createArchive(directoryOf(request), *user_, std::move(archive), [&](const ArchiveInfo& info) {
        ServerResponseCreateArchive answer;
        setDirectory(answer, request);
        answer.logfileInfo = logfileHeaderInfo(info);
        answer.summary = skinnyLogfileInfo(info.summary);
        return delivering(encodeWithHistory(answer, info));
    });
}

void Session::lock(ClientRequestLock& request) {
    const auto& args = request.commandArgs;
    // The answer is built only in the callback, so a Refusal thrown before it leaves perform's
    // error as the sole answer. checkIn, unlock and rename work the same way.
    store_.lock(directoryOf(request), *user_, args.shortWorkfileName.get(), args.revisionString.get(),
                args.fullWorkfileName.get(), [&](const ArchiveSummary& summary) {
                    ServerResponseLock answer;
                    answer.workfileName = args.workfileName;
                    answer.summary = skinnyLogfileInfo(summary);
                    return encoded(answer);
                });
}

void Session::checkIn(ClientRequestCheckIn& request) {
    const auto& args = request.commandArgs;
    // A label is passed on only with its flag: nullopt means none was asked for, whatever text the
    // field holds. The content leaves the request here, so nothing later may read it from there.
    CheckIn checkIn{.shortWorkfileName = args.shortWorkfileName.get(),
                    .fullWorkfileName = args.fullWorkfileName.get(),
                    .content = contentOf(request.workfileContent, args.shortWorkfileName.get()),
                    .checkInComment = args.checkInComment.get(),
                    .lockFlag = args.lockFlag.get(),
                    .labelString = args.applyLabelFlag.get() ? std::optional(args.labelString.get()) : std::nullopt,
                    .workfileTimestamp = args.workfileTimestamp.get()};
    store_.checkIn(directoryOf(request), *user_, std::move(checkIn), [&](const ArchiveInfo& info) {
        ServerResponseCheckIn answer;
        answer.workfileName = args.fullWorkfileName;
        setDirectory(answer, request);
        answer.summary = skinnyLogfileInfo(info.summary);
        // The provider expands the new revision's keywords from these.
        answer.hasLogfileInfo = true;
        answer.logfileInfo = logfileHeaderInfo(info);
        // Reads the first two revisions listed, so the store has to call back with at least two:
        // the check-in adds one to an archive that had one before.
        answer.revisionPair.firstRevision = revisionHeader(info.revisions()[0]);
        answer.revisionPair.secondRevision = revisionHeader(info.revisions()[1]);
        return delivering(encodeWithHistory(answer, info));
    });
}

void Session::unlock(ClientRequestUnlock& request) {
    const auto& args = request.commandArgs;
    store_.unlock(directoryOf(request), *user_, args.shortWorkfileName.get(), [&](const ArchiveSummary& summary) {
        ServerResponseUnlock answer;
        answer.workfileName = args.workfileName;
        answer.shortWorkfileName = summary.shortWorkfileName;
        setDirectory(answer, request);
        answer.summary = skinnyLogfileInfo(summary);
        return encoded(answer);
    });
}

// Answered by the notification alone.
void Session::setObsolete(ClientRequestSetObsolete& request) {
    // The empty Delivery means that success queues nothing here; a Refusal still comes back as an
    // error through perform.
    store_.setObsolete(directoryOf(request), *user_, request.shortWorkfileName.get(), request.obsoleteFlag.get(),
                       [](const ArchiveSummary&) { return Delivery(); });
}

void Session::rename(ClientRequestRename& request) {
    store_.rename(directoryOf(request), *user_, request.oldShortWorkfileName.get(), request.newShortWorkfileName.get(),
                  [&](const ArchiveSummary& summary) {
                      // Laid out as the rename notification: old name, new name, directory.
                      ServerResponseRename answer;
                      // The old name comes from the request, since the summary already carries the
                      // new one. The folder is laid out as path, project, view, unlike the order
                      // in setDirectory.
                      answer.ignoredTextA = request.oldShortWorkfileName;
                      answer.ignoredTextB = summary.shortWorkfileName;
                      answer.ignoredTextC = request.appendedPath;
                      answer.ignoredTextD = request.projectName;
                      answer.ignoredTextE = request.viewName;
                      answer.summary = skinnyLogfileInfo(summary);
                      return encoded(answer);
                  });
}

}  // namespace server
