// The journal of a finish. Several hosts share one in folder, and a host can
// die between two moves of a finish: the original already in Processed and
// its result still in the host's own working folder, or the original in
// Error without its report. So before its first move a finish records its
// planned steps in a folder of the data folder that every host sees, with
// the files that lie in this host's own folders staged into it, and locks
// that folder with a semaphore. A host that finds such a folder unlocked
// (its owner died) completes the steps that are still to do — a file that
// is no longer at its source was moved already — and removes the folder.
// Paths are kept relative to the watch folder's four folders, since each
// host may reach them through a drive letter of its own.
//
// What a journal holds is always accounted for by its record: before the
// first file is staged the record names what is about to be staged (the
// finish has moved nothing yet, so a completion may drop those files), and
// once staged the steps name each staged file. A staged file the record does
// not account for, or whose delivery failed, keeps the journal: it may be
// the only copy of a result or a report.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "ZNTErrors.h"
#include "ZNTFileIdentity.h"
#include "ZNTSemaphore.h"
#include "ZNTString.h"
#include "ZNTWatchFolder.h"

namespace {

constexpr const char* kPrefix = "Finishing ";
constexpr const char* kStepsName = "steps";
constexpr const char* kHead = "finish steps 1";
constexpr const char* kEnd = "end";
constexpr const char* kStageLine = "stage";
constexpr const char* kStagingEnd = "staging"; // the end of a record written before staging
constexpr const char* kLateLine = "late";      // steps are deliveries that failed once

bool isSemaphoreName(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot != std::string::npos && ZNTString::IsEqualNoCase(name.substr(dot + 1), ZNTFileTypeSemaphore.GetExtension());
}

std::vector<std::string> split(const std::string& line, char by) {
    std::vector<std::string> out(1);
    for (char c : line)
        if (c == by)
            out.emplace_back();
        else
            out.back() += c;
    return out;
}

// Moves a file of this host into the journal without telling the observers:
// staging is no delivery.
bool stage(const ZNTFileSpec& source, const ZNTFileSpec& target, bool keepSource) {
    if (!keepSource && MoveFileExA(source.GetPath().c_str(), target.GetPath().c_str(), 0))
        return true;
    if (source.FSCopyTo(target, 0) != ZNTNoErr)
        return false;
    if (!keepSource)
        (void)source.FSRemove(); // left over, the copy in the journal is the one moved on
    return true;
}

// A path as a record holds it: the role of the folder it lies below (in,
// result, processed, error) and the rest; empty when it is below none.
std::string describeBelow(const ZNTFileSpec* const (&roots)[4], const ZNTFileSpec& spec) {
    static const char roleNames[] = {'I', 'R', 'P', 'E'};
    std::string rest;
    // A folder that is not set has nothing below it: as an empty prefix it
    // would take every rooted and network path.
    for (size_t i = 0; i < 4; ++i)
        if (roots[i]->IsValid() && ZNTFileSpec::RelativeTo(spec.GetPath(), roots[i]->GetPath(), rest))
            return std::string(1, roleNames[i]) + "\t" + rest;
    return std::string();
}

std::string stepLine(int32_t operation, int32_t mode, const std::string& from, const std::string& to) {
    return ZNTString::FromLong(operation) + "\t" + ZNTString::FromLong(mode) + "\t" + from + "\t" + to + "\r\n";
}

} // namespace

ZNTFileSpec ZNTWatchFolder::BeginFinishJournal() {
    const ZNTFileSpec data = GetDataFolder();
    if (!mInFolder.IsValid() || !mCurrentSpec)
        return ZNTFileSpec();
    // Its semaphore is taken before the folder exists, so that nobody meets
    // the folder unlocked while its owner lives; and it is the folder's lock
    // only while it is still the file at its name (one removed by someone
    // else in the moment before it was held is held in vain).
    ZNTFileSpec journal;
    static uint32_t counter = 0;
    for (int attempt = 0; attempt < 8 && !journal.IsValid(); ++attempt) {
        if (!data.FSIsValidFolder())
            (void)data.FSCreateFolder(); // another host may remove it while empty: tried again
        char name[32];
        std::snprintf(name, sizeof name, "%s%08lX", kPrefix,
                      (unsigned long)((GetCurrentProcessId() * 2654435761u) ^ (GetTickCount() << 8) ^ ++counter));
        ZNTFileSpec candidate = data + name;
        if (candidate.FSExists() || Lock(candidate) != ZNTNoErr)
            continue;
        if (!HoldsSemaphoreInPlace(candidate) || candidate.FSCreateFolder() != ZNTNoErr) {
            ReleaseSemaphore(candidate);
            continue;
        }
        journal = candidate;
    }
    if (!journal.IsValid())
        return journal; // the finish runs unrecorded, as it always could

    const ZNTFileSpec* const roots[4] = {&mInFolder, &mResultFolder, &mProcessedFolder, &mErrorFolder};
    auto describe = [&](const ZNTFileSpec& spec) {
        std::string below = describeBelow(roots, spec);
        return below.empty() ? "A\t" + spec.GetPath() : below; // A: only this host can reach it
    };
    const std::string head = std::string(kHead) + "\r\nitem\t" + describe(mCurrentSpec->mListedSpec) + "\r\n";

    // The files of this host's own folders and their places in the journal.
    struct Staged {
        ZNTFileSpec source, folder, target;
        bool keep; // a file only copied (an accompanying file) stays where it is
        bool done = false;
    };
    std::vector<Staged> staged;
    for (const FinishStep& s : mSteps) {
        if (s.mOperation == FinishStep::MakeFolder || s.mOperation == FinishStep::Reserve ||
            describe(s.mSource)[0] != 'A' || !s.mSource.FSExists())
            continue;
        bool known = false;
        for (const Staged& st : staged)
            known = known || st.source.GetPath() == s.mSource.GetPath();
        if (!known) {
            ZNTFileSpec into = journal + ZNTString::FromLong(int32_t(staged.size()));
            staged.push_back({s.mSource, into, into + s.mSource.GetFileName(), s.mOperation != FinishStep::Move});
        }
    }
    if (!staged.empty()) {
        std::string plan = head;
        for (const Staged& st : staged)
            plan += std::string(kStageLine) + "\t" + st.target.GetPath().substr(journal.GetPath().size() + 1) + "\r\n";
        plan += std::string(kStagingEnd) + "\r\n";
        if (ZNTWriteFileAtomically((journal + kStepsName).GetPath(), plan) != 0) {
            // Nothing staged without a record that says so: unrecorded, as it always could.
            (void)journal.FSRemove();
            ReleaseSemaphore(journal);
            return ZNTFileSpec();
        }
    }
    for (Staged& st : staged)
        st.done = st.folder.FSCreateFolder() == ZNTNoErr && stage(st.source, st.target, st.keep);

    std::string text = head;
    for (FinishStep& s : mSteps) {
        // A folder made for a delivery is made again by the delivery's replay.
        if (s.mOperation == FinishStep::MakeFolder)
            continue;
        const bool place = s.mOperation == FinishStep::Reserve;
        for (const Staged& st : staged)
            if (!place && st.done && st.source.GetPath() == s.mSource.GetPath())
                s.mSource = st.target;
        text += stepLine(s.mOperation, s.mMode, describe(s.mSource),
                         s.mOperation == FinishStep::Remove || place ? std::string("-\t") : describe(s.mDestination));
    }
    text += std::string(kEnd) + "\r\n";
    // Without it, a kill only repeats the run; the staging record, which
    // drops what was staged, must not stand in its place once steps may run.
    if (ZNTWriteFileAtomically((journal + kStepsName).GetPath(), text) != 0 && !staged.empty())
        (void)(journal + kStepsName).FSRemove();
    return journal;
}

// Writes the record of the deliveries still to do (each from the journal,
// which keeps its files) in place of the journal's record; true when written.
bool ZNTWatchFolder::WriteLateDeliveries(const ZNTFileSpec& journal, const ZNTFileSpec& item,
                                         const std::vector<FinishStep>& steps) const {
    const ZNTFileSpec* const roots[4] = {&mInFolder, &mResultFolder, &mProcessedFolder, &mErrorFolder};
    std::string text = std::string(kHead) + "\r\nitem\t" + describeBelow(roots, item) + "\r\n" + kLateLine + "\r\n";
    for (const FinishStep& s : steps) {
        const std::string from = describeBelow(roots, s.mSource), to = describeBelow(roots, s.mDestination);
        if (from.empty() || to.empty())
            return false;
        text += stepLine(s.mOperation, s.mMode, from, to);
    }
    text += std::string(kEnd) + "\r\n";
    return ZNTWriteFileAtomically((journal + kStepsName).GetPath(), text) == 0;
}

bool ZNTWatchFolder::EndFinishJournal(const ZNTFileSpec& journal, bool madeDataFolder,
                                      const std::vector<FinishStep>& undelivered) {
    if (!journal.IsValid())
        return false;
    // A result or report that could not be delivered stays staged, with a
    // record of its delivery, for the next scan of any host: never removed
    // with the journal. Only when even that record cannot be written is the
    // journal's own record left as it is, which completes it the same way.
    std::vector<FinishStep> pending;
    for (const FinishStep& s : undelivered)
        if (ZNTIsInside(s.mSource, journal) && s.mSource.FSExists())
            pending.push_back(s);
    if (!pending.empty()) {
        (void)WriteLateDeliveries(journal, mCurrentSpec ? mCurrentSpec->mListedSpec : ZNTFileSpec(), pending);
        ReleaseSemaphore(journal);
        return true;
    }
    // What was staged goes first (what is left of it was only copied on),
    // then the record: a kill before the folder is gone leaves only what the
    // steps did not need, and nothing the record would not account for.
    for (const ZNTFileSpec& part :
         journal.FSScanFolder(nullptr, ZNTFileTypeList(ZNTFileTypeAll), ZNTFileSpec::FoldersOnly))
        (void)part.FSRemove();
    (void)(journal + kStepsName).FSRemove();
    (void)journal.FSRemove();
    ReleaseSemaphore(journal);
    if (madeDataFolder)
        (void)RemoveDirectoryA(GetDataFolder().GetPath().c_str()); // only when empty
    return false;
}

std::vector<ZNTWatchFolder::FinishStep> ZNTWatchFolder::ReplayFinishSteps(const std::vector<FinishStep>& steps,
                                                                            bool late) {
    std::vector<FinishStep> failed;
    for (FinishStep s : steps) {
        if (s.mOperation == FinishStep::Reserve)
            continue; // once the moves are done
        if (!s.mSource.FSExists())
            continue; // done before the kill
        // By the text: with the folder gone, EnterParentFolder would stay at
        // the destination and make a folder of the file's name.
        const ZNTFileSpec folder = s.mOperation == FinishStep::CopyToFolder ? s.mDestination : ParentOf(s.mDestination);
        if (s.mOperation != FinishStep::Remove)
            (void)MakeDestinationFolder(folder);
        // Every destination was a free name chosen for this finish: what lies
        // there now is a part of this finish's own copy, and is replaced. A
        // delivery that failed once may come long after: what lies at its
        // name by then is someone else's, and it takes a free name beside it.
        if (late && s.mOperation != FinishStep::CopyToFolder && s.mDestination.FSExists() &&
            !s.mDestination.FSGetIndexedFileName()) {
            failed.push_back(s);
            continue;
        }
        int32_t e = ZNTNoErr;
        switch (s.mOperation) {
        case FinishStep::Move:
            // A folder moves as a copy and then the removal of its source:
            // killed in the removal, what is left at the source is less than
            // the copy, which it must complete, never replace.
            if (!late && s.mSource.FSIsValidFolder() && s.mDestination.FSIsValidFolder()) {
                if (CompleteFolderCopy(s.mSource, s.mDestination))
                    e = RemoveFile(s.mSource);
                break;
            }
            e = MoveFile(s.mSource, s.mDestination, 1, nullptr);
            break;
        case FinishStep::Copy:
        case FinishStep::CopyToFolder: {
            ZNTFileSpec target = s.mOperation == FinishStep::Copy ? s.mDestination : s.mDestination + s.mSource.GetFileName();
            if (!late && target.FSExists() && !target.FSIsValidFolder() &&
                target.FSGetFileSize() == s.mSource.FSGetFileSize())
                break; // copied whole before the kill
            e = CopyFile(s.mSource, target, 1);
            break;
        }
        default:
            e = RemoveFile(s.mSource);
            break;
        }
        if (e != ZNTNoErr && s.mSource.FSExists())
            failed.push_back(s);
    }
    // The dead host's marks at the bag's places, each once nobody holds it:
    // never the live mark of another finish.
    for (const FinishStep& s : steps)
        if (s.mOperation == FinishStep::Reserve) {
            ZNTSemaphore mark(s.mSource);
            (void)RemoveAbandoned(mark);
        }
    return failed;
}

bool ZNTWatchFolder::CompleteFolderCopy(const ZNTFileSpec& source, const ZNTFileSpec& copy) {
    bool whole = true;
    for (const ZNTFileSpec& entry :
         source.FSScanFolder(nullptr, ZNTFileTypeList(ZNTFileTypeAll), ZNTFileSpec::FoldersAndFiles)) {
        ZNTFileSpec target = copy + entry.GetFileName();
        if (entry.FSIsValidFolder()) {
            whole = (target.FSIsValidFolder() || target.FSCreateFolder() == ZNTNoErr) &&
                    CompleteFolderCopy(entry, target) && whole;
        } else if (!target.FSExists() || target.FSIsValidFolder() || target.FSGetFileSize() != entry.FSGetFileSize()) {
            whole = CopyFile(entry, target, 1) == ZNTNoErr && whole; // not copied whole before the kill
        }
    }
    return whole;
}

// The record of a finish: its item and steps, both empty when it is missing,
// damaged or not written whole (the record is replaced whole, never torn);
// or, written before staging, the files being staged.
void ZNTWatchFolder::ReadFinishRecord(const ZNTFileSpec& journal, FinishRecord& record) const {
    std::string text;
    HANDLE h = CreateFileA((journal + kStepsName).GetPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
            text.append(buffer, got);
        CloseHandle(h);
    }
    const ZNTFileSpec* roots[] = {&mInFolder, &mResultFolder, &mProcessedFolder, &mErrorFolder};
    auto plainParts = [](const std::string& rest) {
        for (const std::string& part : split(rest, '\\'))
            if (part.empty() || part == "." || part == ".." || !ZNTFileSpec::IsValidName(part))
                return false;
        return !rest.empty();
    };
    // Anyone who can drop files into the in folder can write a record:
    // only paths below the four folders are followed, never a path of
    // one host alone, nor one through a link below them.
    auto resolve = [&](const std::string& role, const std::string& rest, ZNTFileSpec& out) {
        const std::string roles = "IRPE";
        size_t at = role.size() == 1 ? roles.find(role[0]) : std::string::npos;
        if (at == std::string::npos || !roots[at]->IsValid() || !plainParts(rest))
            return false;
        out = *roots[at] + rest;
        return ZNTIsInsideWithoutLinks(out, *roots[at]);
    };
    const ZNTFileSpec data = GetDataFolder();
    record = FinishRecord();
    bool complete = false, staging = false;
    std::vector<std::string> lines = split(text, '\n');
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> f = split(line, '\t');
        if (i == 0) {
            if (line != kHead)
                break;
        } else if (line == kEnd) {
            complete = record.mStaging.empty();
            break;
        } else if (line == kStagingEnd) {
            staging = !record.mStaging.empty() && record.mSteps.empty() && !record.mLate;
            break;
        } else if (line == kLateLine && i == 2) {
            record.mLate = true;
        } else if (f.size() == 3 && f[0] == "item") {
            if (f[1] != "I" || !resolve(f[1], f[2], record.mItem))
                break;
        } else if (f.size() == 2 && f[0] == kStageLine) {
            // A staged file lies in a numbered folder of its own journal.
            std::vector<std::string> parts = split(f[1], '\\');
            if (parts.size() != 2 || !plainParts(f[1]) || parts[0].find_first_not_of("0123456789") != std::string::npos)
                break;
            record.mStaging.push_back(journal + f[1]);
        } else if (f.size() == 6) {
            FinishStep s;
            s.mOperation = ZNTString::ToLong(f[0]);
            s.mMode = ZNTString::ToLong(f[1]);
            // A removal only in the in folder, and never of a staged file; a
            // delivery and a bag's place only out of it.
            const bool place = s.mOperation == FinishStep::Reserve;
            bool usable = s.mOperation >= FinishStep::Move && s.mOperation <= FinishStep::Reserve &&
                          resolve(f[2], f[3], s.mSource) &&
                          (s.mOperation == FinishStep::Remove ? f[2] == "I" && !ZNTIsInsideOrSame(s.mSource, data)
                           : place                            ? f[2] != "I"
                                                              : f[4] != "I" && resolve(f[4], f[5], s.mDestination));
            if (usable)
                record.mSteps.push_back(s);
        } else {
            break;
        }
    }
    // A record damaged or not written whole moves nothing: without one the
    // original is still in the in folder and is simply taken again.
    if (!record.mItem.IsValid() || (!complete && !staging))
        record = FinishRecord();
    if (!complete)
        record.mSteps.clear();
    if (!staging)
        record.mStaging.clear();
}

// Whether every file the journal holds besides its record is accounted for
// by `record`, now that its steps were done: a file being staged, or the
// source of a copy that arrived whole. Anything else may be the only copy.
bool ZNTWatchFolder::JournalIsSettled(const ZNTFileSpec& journal, const FinishRecord& record) const {
    for (const ZNTFileSpec& folder :
         journal.FSScanFolder(nullptr, ZNTFileTypeList(ZNTFileTypeAll), ZNTFileSpec::FoldersAndFiles)) {
        const std::string name = folder.GetFileName();
        if (!folder.FSIsValidFolder()) {
            // The record and what a killed writer of it left.
            if (ZNTString::IsEqualNoCase(name, kStepsName) ||
                (name.size() > 7 && ZNTString::IsEqualNoCase(name.substr(0, 3), "ZNT") &&
                 ZNTString::IsEqualNoCase(name.substr(name.size() - 4), ".tmp")))
                continue;
            return false;
        }
        for (const ZNTFileSpec& file :
             folder.FSScanFolder(nullptr, ZNTFileTypeList(ZNTFileTypeAll), ZNTFileSpec::FoldersAndFiles)) {
            bool accounted = false;
            for (const ZNTFileSpec& st : record.mStaging)
                accounted = accounted || st.IsSamePathNoCase(file);
            for (const FinishStep& s : record.mSteps) {
                if (accounted || !s.mSource.IsSamePathNoCase(file) || file.FSIsValidFolder())
                    continue;
                const ZNTFileSpec target =
                    s.mOperation == FinishStep::CopyToFolder ? s.mDestination + file.GetFileName() : s.mDestination;
                accounted = (s.mOperation == FinishStep::Copy || s.mOperation == FinishStep::CopyToFolder) &&
                            target.FSExists() && target.FSGetFileSize() == file.FSGetFileSize();
            }
            if (!accounted)
                return false;
        }
    }
    return true;
}

bool ZNTWatchFolder::CompleteInterruptedFinishes(const ZNTFileSpec* held) {
    const ZNTFileSpec data = GetDataFolder();
    if (!mInFolder.IsValid() || !data.FSIsValidFolder())
        return true;
    const std::string pattern = std::string(kPrefix) + "*";
    bool clear = true, completed = false;
    for (const ZNTFileSpec& entry :
         data.FSScanFolder(pattern.c_str(), ZNTFileTypeList(ZNTFileTypeAll), ZNTFileSpec::FoldersAndFiles)) {
        const std::string name = entry.GetFileName();
        if (isSemaphoreName(name)) {
            // The semaphore of a journal that is gone, or not made yet, is
            // removed once it is judged stale as any semaphore is: one just
            // made, whose owner has not written its marker yet, is live.
            ZNTFileSpec folder = entry;
            folder.SetFileName(name.substr(0, name.rfind('.')));
            ZNTSemaphore probe(folder);
            if (!folder.FSExists() && LockedByOthers(probe) == ZNTNoErr && !entry.FSExists())
                completed = true;
            continue;
        }
        if (!entry.FSIsValidFolder() || IsLockedByThisProcess(entry))
            continue;

        // Read before the lock only to know whose it is; what is done is read
        // again under the lock, since a live owner may write it meanwhile.
        FinishRecord record;
        ReadFinishRecord(entry, record);
        const ZNTFileSpec item = record.mItem;
        const bool mine = held && item.IsValid() && item.IsSamePathNoCase(*held);
        ZNTSemaphore probe(entry);
        if (LockedByOthers(probe) != ZNTNoErr || Lock(entry) != ZNTNoErr) {
            clear = clear && !mine; // another host completes it
            continue;
        }
        if (!HoldsSemaphoreInPlace(entry)) {
            ReleaseSemaphore(entry); // taken from under this host: its holder goes on
            continue;
        }
        // The item's own lock too, so that nobody takes its original again
        // meanwhile; a pick that holds it completes the finish itself.
        bool itemLocked = false;
        if (item.IsValid() && !mine) {
            ZNTSemaphore itemProbe(item);
            if (IsLockedByThisProcess(item) || LockedByOthers(itemProbe) != ZNTNoErr) {
                ReleaseSemaphore(entry);
                continue;
            }
            itemLocked = Lock(item) == ZNTNoErr;
            // An item that cannot be locked and is not there (a name no file
            // can have) has no original to keep from others; waiting for its
            // lock would keep the record for ever.
            if (!itemLocked && item.FSExists()) {
                ReleaseSemaphore(entry);
                continue;
            }
        }
        FinishRecord locked;
        ReadFinishRecord(entry, locked);
        if (!locked.mItem.IsSamePathNoCase(item)) {
            // Written after the first look: taken again, with its item's lock, at the next scan.
            ReleaseSemaphore(entry);
            if (itemLocked)
                ReleaseSemaphore(item);
            continue;
        }
        // What failed from the journal's own files is delivered later; what
        // failed elsewhere was told by the operation, as in any finish.
        std::vector<FinishStep> undelivered;
        for (const FinishStep& s : ReplayFinishSteps(locked.mSteps, locked.mLate))
            if (ZNTIsInside(s.mSource, entry))
                undelivered.push_back(s);
        if (!undelivered.empty() && WriteLateDeliveries(entry, locked.mItem, undelivered)) {
            locked.mSteps = undelivered;
            locked.mLate = true;
        }
        // Kept with what it still holds, for the next scan, when a delivery
        // failed or something in it is not accounted for.
        // The dead host's marks at a bag's places go only once they are seen
        // stale, which may take a later scan: until then the record stays, or
        // nobody would remove them.
        bool marksLeft = false;
        for (const FinishStep& s : locked.mSteps)
            marksLeft = marksLeft || (s.mOperation == FinishStep::Reserve && ZNTSemaphore(s.mSource).GetSpec().FSExists());
        const bool settled = undelivered.empty() && !marksLeft && JournalIsSettled(entry, locked);
        if (settled) {
            (void)(entry + kStepsName).FSRemove();
            (void)entry.FSRemove();
        }
        ReleaseSemaphore(entry);
        if (itemLocked)
            ReleaseSemaphore(item);
        completed = completed || settled;
    }
    if (completed)
        (void)RemoveDirectoryA(data.GetPath().c_str()); // only when empty, as a finish leaves it
    return clear;
}
