// What the server tells of an archive: the summary that travels with nearly
// every answer and notification, and the full archive information (header,
// labels, revision headers). Only the server writes them; the provider reads.
#pragma once

#include "protocol/WireValues.h"

#include <optional>
#include <string>
#include <vector>

// The Io of fields() that decodes received bytes. What a record derives from
// its fields on arrival (texts handed from a container to its parts) is done
// for it alone: writing only reads a record.
template <class Io>
concept Decoding = requires { requires Io::decodes; };

// The archive summary of one file. A listing holds thousands: the fields
// rarely present are sparse, and the members are ordered to pack (fields()
// gives the wire order).
struct SkinnyLogfileInfo {
    // Provided, so that a listing's vector does not zero each summary before
    // its members construct themselves.
    SkinnyLogfileInfo() {}

    WireInlineString shortWorkfileName;      // the key of the summary in its directory cache
    WireInlineString defaultRevisionString;  // the tip revision, such as 1.7
    Sparse<WireString> lockedByString;      // names the users who hold locks
    Sparse<WireString> ignoredTextD;
    Sparse<WireString> lockedWorkfileName;  // full workfile name recorded with the lock
    Sparse<WireString> ignoredTextG;
    Sparse<WireStringMap> lockedRevisions;  // user name to the revision that user locked
    WireDate ignoredDateC;
    WireInt attributeBits;
    WireInt lockCount;
    WireInt ignoredIntM;
    WireInt ignoredIntN;
    WireDigest defaultRevisionDigest;  // SHA-1 of the tip revision as stored
    WireBool obsoleteFlag;

    template <class Io>
    void fields(Io& io) {
        io(shortWorkfileName);
        io(lockedByString);
        io(ignoredDateC);
        io(ignoredTextD);
        io(defaultRevisionString);
        io(lockedWorkfileName);
        io(ignoredTextG);
        io(attributeBits);
        io(defaultRevisionDigest);
        io(lockedRevisions);
        io(lockCount);
        io(obsoleteFlag);
        io(ignoredIntM);
        io(ignoredIntN);
    }
};

struct LogfileHeader {
    WireShort ignoredShortA;
    WireShort ignoredShortB;
    WireShort ignoredShortC;
    WireShort attributeBits;  // widened with its sign to make the archive attributes
    WireShort ignoredShortE;
    WireShort revisionCount;
    WireShort descriptorDepth;  // above 0: the default branch follows the header
    WireShort ignoredShortH;
    WireShort ignoredShortI;
    WireShort ignoredShortJ;
    WireShort ignoredShortK;
    WireShort ignoredShortL;
    WireShort ignoredShortM;
    WireShort ignoredShortN;
    WireShort ignoredShortO;

    template <class Io>
    void fields(Io& io) {
        io(ignoredShortA);
        io(ignoredShortB);
        io(ignoredShortC);
        io(attributeBits);
        io(ignoredShortE);
        io(revisionCount);
        io(descriptorDepth);
        io(ignoredShortH);
        io(ignoredShortI);
        io(ignoredShortJ);
        io(ignoredShortK);
        io(ignoredShortL);
        io(ignoredShortM);
        io(ignoredShortN);
        io(ignoredShortO);
    }
};

// One branch level of a revision number.
struct RevisionNumberElement {
    WireShort minorNumber;
    WireShort ignoredShortB;
    WireShort majorNumber;
    WireShort ignoredShortD;

    // "major.minor", or "major" alone when the minor number is -1.
    std::string text() const;

    template <class Io>
    void fields(Io& io) {
        io(minorNumber);
        io(ignoredShortB);
        io(majorNumber);
        io(ignoredShortD);
    }
};

struct RevisionDescriptor {
    WireShort ignoredShortA;
    WireShort ignoredShortB;
    std::vector<RevisionNumberElement> elements;  // trunk first; counted by a WireInt

    // The elements' texts joined with ".", such as 1.4 or 1.2.1.3.
    std::string revisionString() const;

    template <class Io>
    void fields(Io& io) {
        io(ignoredShortA);
        io(ignoredShortB);
        io.list(elements);
    }
};

struct LabelNumberPair {
    WireShort majorNumber;
    WireShort minorNumber;

    template <class Io>
    void fields(Io& io) {
        io(majorNumber);
        io(minorNumber);
    }
};

struct LabelInfo {
    WireShort pairCount;  // the number of pairs; two other fields come between it and them
    WireShort ignoredShortB;
    WireShort ignoredShortC;
    std::vector<LabelNumberPair> pairs;  // the labelled revision's numbers, trunk first
    WireString labelString;

    // The pairs' texts ("major.minor", or "major" when the minor is -1) joined with ".".
    std::string revisionString() const;

    template <class Io>
    void fields(Io& io) {
        io(pairCount);
        io(ignoredShortB);
        io(ignoredShortC);
        io.repeat(pairCount, pairs);
        io(labelString);
    }
};

struct LogfileHeaderInfo {
    LogfileHeader logfileHeader;
    RevisionDescriptor defaultBranch;  // on the wire only when descriptorDepth > 0
    std::vector<LabelInfo> labels;     // in order; counted by a WireInt
    WireString accessList;
    WireString modifierList;  // user names separated by commas; see RevisionHeader::creatorIndex
    WireString commentPrefix;
    WireString owner;
    WireString moduleDescription;
    WireByteArray ignoredBytesJ;

    template <class Io>
    void fields(Io& io) {
        io(logfileHeader);
        if (logfileHeader.descriptorDepth.get() > 0) io(defaultBranch);
        io.list(labels);
        io(accessList);
        io(modifierList);
        io(commentPrefix);
        io(owner);
        io(moduleDescription);
        io(ignoredBytesJ);
    }
};

struct RevisionOptionalData {
    WireInt ignoredIntA;
    WireInt ignoredIntB;
    WireShort ignoredShortC;

    template <class Io>
    void fields(Io& io) {
        io(ignoredIntA);
        io(ignoredIntB);
        io(ignoredShortC);
    }
};

// One revision. Its author is the entry at creatorIndex of the modifierList
// of the archive's LogfileHeaderInfo, which every revision header travels with.
struct RevisionHeader {
    // Not on the wire: the archive's texts this header was read with.
    std::string accessList;
    std::string modifierList;

    WireShort ignoredShortA;
    WireShort creatorIndex;
    WireShort ignoredShortC;
    WireInt ignoredIntD;
    WireDate ignoredDateE;
    WireDate checkInDate;
    WireByte ignoredByteG;
    WireByte ignoredByteH;
    WireByte hasOptionalData;  // not 0: optionalData follows the descriptor
    WireByte labelFallbackFlag;
    WireShort depth;  // branch depth, 0 on the trunk
    WireShort ignoredShortL;
    WireShort ignoredShortM;
    WireShort ignoredShortN;
    WireShort ignoredShortO;
    RevisionDescriptor revisionDescriptor;
    RevisionOptionalData optionalData;
    WireString description;  // the check-in comment

    std::string revisionString() const { return revisionDescriptor.revisionString(); }
    // The element at creatorIndex of the comma-separated modifierList (the
    // text after the last comma is the last element); none when there is no
    // such element.
    std::optional<std::string> author() const;
    void takeArchiveTexts(const LogfileHeaderInfo& header) {
        accessList = header.accessList.get();
        modifierList = header.modifierList.get();
    }

    template <class Io>
    void fields(Io& io) {
        io(ignoredShortA);
        io(creatorIndex);
        io(ignoredShortC);
        io(ignoredIntD);
        io(ignoredDateE);
        io(checkInDate);
        io(ignoredByteG);
        io(ignoredByteH);
        io(hasOptionalData);
        io(labelFallbackFlag);
        io(depth);
        io(ignoredShortL);
        io(ignoredShortM);
        io(ignoredShortN);
        io(ignoredShortO);
        io(revisionDescriptor);
        if (hasOptionalData.get() != 0) io(optionalData);
        io(description);
    }
};

struct RevisionInformation {
    std::vector<RevisionHeader> revisionHeaders;  // newest first; counted by a WireInt

    void takeArchiveTexts(const LogfileHeaderInfo& header) {
        for (RevisionHeader& revision : revisionHeaders) revision.takeArchiveTexts(header);
    }

    template <class Io>
    void fields(Io& io) {
        io.list(revisionHeaders);
    }
};

// The full archive information.
struct LogfileInfo {
    LogfileHeaderInfo header;
    RevisionInformation revisions;
    WireString ignoredTextC;

    template <class Io>
    void fields(Io& io) {
        io(header);
        io(revisions);
        if constexpr (Decoding<Io>) revisions.takeArchiveTexts(header);
        io(ignoredTextC);
    }
};

// Carried by a check-in answer right after the LogfileInfo whose header names
// the two revisions' authors; its reader hands it that header's texts.
struct RevisionHeaderPair {
    RevisionHeader firstRevision;
    RevisionHeader secondRevision;
    WireInt ignoredIntC = -1;
    WireInt ignoredIntD = -1;

    void takeArchiveTexts(const LogfileHeaderInfo& header) {
        firstRevision.takeArchiveTexts(header);
        secondRevision.takeArchiveTexts(header);
    }

    template <class Io>
    void fields(Io& io) {
        io(firstRevision);
        io(secondRevision);
        io(ignoredIntC);
        io(ignoredIntD);
    }
};
