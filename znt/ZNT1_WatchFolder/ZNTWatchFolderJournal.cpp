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
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "ZNTErrors.h"
#include "ZNTSemaphore.h"
#include "ZNTString.h"
#include "ZNTWatchFolder.h"

namespace {

constexpr const char* kPrefix = "Finishing ";
constexpr const char* kStepsName = "steps";
constexpr const char* kHead = "finish steps 1";
constexpr const char* kEnd = "end";

bool relativeTo(const std::string& path, const std::string& folder, std::string& rest) {
    std::string prefix = folder + "\\";
    if (folder.empty() || path.size() <= prefix.size() ||
        !ZNTString::IsEqualNoCase(path.substr(0, prefix.size()), prefix))
        return false;
    rest = path.substr(prefix.size());
    return true;
}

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

// A name no file can have (a control character, NUL included, or one of the
// system's reserved characters) cannot stand for a file of a finish.
bool isFileNamePart(const std::string& part) {
    for (unsigned char c : part)
        if (c < 0x20 || std::strchr("<>:\"/|?*", c) != nullptr)
            return false;
    return true;
}
} // namespace

ZNTFileSpec ZNTWatchFolder::BeginFinishJournal() {
    const ZNTFileSpec data = GetDataFolder();
    if (!mInFolder.IsValid() || !mCurrentSpec)
        return ZNTFileSpec();
    // Its semaphore is taken before the folder exists, so that nobody meets
    // the folder unlocked while its owner lives.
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
        if (candidate.FSCreateFolder() != ZNTNoErr) {
            ReleaseSemaphore(candidate);
            continue;
        }
        journal = candidate;
    }
    if (!journal.IsValid())
        return journal; // the finish runs unrecorded, as it always could

    const ZNTFileSpec* roots[] = {&mInFolder, &mResultFolder, &mProcessedFolder, &mErrorFolder};
    const char roleNames[] = {'I', 'R', 'P', 'E'};
    auto describe = [&](const ZNTFileSpec& spec) {
        std::string rest;
        for (size_t i = 0; i < 4; ++i)
            if (roots[i]->IsValid() && relativeTo(spec.GetPath(), roots[i]->GetPath(), rest))
                return std::string(1, roleNames[i]) + "\t" + rest;
        return "A\t" + spec.GetPath(); // only this host can reach it
    };
    std::vector<std::pair<std::string, ZNTFileSpec>> staged;
    std::string text = std::string(kHead) + "\r\nitem\t" + describe(mCurrentSpec->mListedSpec) + "\r\n";
    for (FinishStep& s : mSteps) {
        // A folder made for a delivery is made again by the delivery's replay.
        if (s.mOperation == FinishStep::MakeFolder)
            continue;
        const bool place = s.mOperation == FinishStep::Reserve;
        if (!place && describe(s.mSource)[0] == 'A' && s.mSource.FSExists()) {
            const ZNTFileSpec* known = nullptr;
            for (const auto& [path, at] : staged)
                if (path == s.mSource.GetPath())
                    known = &at;
            if (!known) {
                ZNTFileSpec into = journal + ZNTString::FromLong(int32_t(staged.size()));
                ZNTFileSpec target = into + s.mSource.GetFileName();
                // A file only copied (an accompanying file) stays where it is.
                bool keep = s.mOperation != FinishStep::Move;
                if (into.FSCreateFolder() == ZNTNoErr && stage(s.mSource, target, keep)) {
                    staged.push_back({s.mSource.GetPath(), target});
                    known = &staged.back().second;
                }
            }
            if (known)
                s.mSource = *known;
        }
        text += ZNTString::FromLong(s.mOperation) + "\t" + ZNTString::FromLong(s.mMode) + "\t" + describe(s.mSource) +
                "\t" + (s.mOperation == FinishStep::Remove || place ? std::string("-\t") : describe(s.mDestination)) +
                "\r\n";
    }
    text += std::string(kEnd) + "\r\n";
    (void)ZNTWriteFileAtomically((journal + kStepsName).GetPath(), text); // without it, a kill only repeats the run
    return journal;
}

void ZNTWatchFolder::EndFinishJournal(const ZNTFileSpec& journal, bool madeDataFolder) {
    if (!journal.IsValid())
        return;
    // The record goes first: a kill before the folder is gone leaves only
    // what the steps did not need.
    (void)(journal + kStepsName).FSRemove();
    (void)journal.FSRemove();
    ReleaseSemaphore(journal);
    if (madeDataFolder)
        (void)RemoveDirectoryA(GetDataFolder().GetPath().c_str()); // only when empty
}

void ZNTWatchFolder::ReplayFinishSteps(const std::vector<FinishStep>& steps) {
    for (const FinishStep& s : steps) {
        if (s.mOperation == FinishStep::Reserve)
            continue; // once the moves are done
        if (!s.mSource.FSExists())
            continue; // done before the kill
        ZNTFileSpec folder = s.mDestination;
        if (s.mOperation != FinishStep::CopyToFolder)
            folder.EnterParentFolder();
        if (s.mOperation != FinishStep::Remove)
            (void)ZNTFileSpec().FSEnterSubFolder(folder.GetPath(), ZNTFileSpec::SubCreateRecursive);
        // Every destination was a free name chosen for this finish: what lies
        // there now is a part of this finish's own copy, and is replaced.
        switch (s.mOperation) {
        case FinishStep::Move:
            // A folder moves as a copy and then the removal of its source:
            // killed in the removal, what is left at the source is less than
            // the copy, which it must complete, never replace.
            if (s.mSource.FSIsValidFolder() && s.mDestination.FSIsValidFolder()) {
                if (CompleteFolderCopy(s.mSource, s.mDestination))
                    (void)RemoveFile(s.mSource);
                break;
            }
            (void)MoveFile(s.mSource, s.mDestination, 1, nullptr);
            break;
        case FinishStep::Copy:
        case FinishStep::CopyToFolder: {
            ZNTFileSpec target = s.mOperation == FinishStep::Copy ? s.mDestination : s.mDestination + s.mSource.GetFileName();
            if (target.FSExists() && !target.FSIsValidFolder() && target.FSGetFileSize() == s.mSource.FSGetFileSize())
                break; // copied whole before the kill
            (void)CopyFile(s.mSource, target, 1);
            break;
        }
        default:
            (void)RemoveFile(s.mSource);
            break;
        }
    }
    // The dead host's marks at the bag's places, each once nobody holds it:
    // never the live mark of another finish.
    for (const FinishStep& s : steps)
        if (s.mOperation == FinishStep::Reserve) {
            ZNTSemaphore mark(s.mSource);
            (void)RemoveAbandoned(mark);
        }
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
// damaged or not written whole (the record is replaced whole, never torn).
void ZNTWatchFolder::ReadFinishRecord(const ZNTFileSpec& journal, ZNTFileSpec& item,
                                      std::vector<FinishStep>& steps) const {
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
    // Anyone who can drop files into the in folder can write a record:
    // only paths below the four folders are followed, never a path of
    // one host alone.
    auto resolve = [&](const std::string& role, const std::string& rest, ZNTFileSpec& out) {
        const std::string roles = "IRPE";
        size_t at = role.size() == 1 ? roles.find(role[0]) : std::string::npos;
        if (at == std::string::npos || !roots[at]->IsValid() || rest.empty())
            return false;
        for (const std::string& part : split(rest, '\\'))
            if (part.empty() || part == "." || part == ".." || !isFileNamePart(part))
                return false;
        out = *roots[at] + rest;
        return true;
    };
    item = ZNTFileSpec();
    steps.clear();
    bool complete = false;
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
            complete = true;
            break;
        } else if (f.size() == 3 && f[0] == "item") {
            if (f[1] != "I" || !resolve(f[1], f[2], item))
                break;
        } else if (f.size() == 6) {
            FinishStep s;
            s.mOperation = ZNTString::ToLong(f[0]);
            s.mMode = ZNTString::ToLong(f[1]);
            // A removal only in the in folder, a delivery and a bag's place
            // only out of it.
            const bool place = s.mOperation == FinishStep::Reserve;
            bool usable = s.mOperation >= FinishStep::Move && s.mOperation <= FinishStep::Reserve &&
                          resolve(f[2], f[3], s.mSource) &&
                          (s.mOperation == FinishStep::Remove ? f[2] == "I"
                           : place                            ? f[2] != "I"
                                                              : f[4] != "I" && resolve(f[4], f[5], s.mDestination));
            if (usable)
                steps.push_back(s);
        } else {
            break;
        }
    }
    // A record damaged or not written whole moves nothing: without one the
    // original is still in the in folder and is simply taken again.
    if (!complete || !item.IsValid()) {
        steps.clear();
        item = ZNTFileSpec();
    }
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
            // removed once nobody holds it, also when its owner died before
            // its marker was written whole.
            ZNTFileSpec folder = entry;
            folder.SetFileName(name.substr(0, name.rfind('.')));
            if (!folder.FSExists() && entry.FSCanOpen(ZNTFileSpec::OpenRead) && entry.FSRemove() == ZNTNoErr)
                completed = true;
            continue;
        }
        if (!entry.FSIsValidFolder() || IsLockedByThisProcess(entry))
            continue;

        // Read before the lock only to know whose it is; what is done is read
        // again under the lock, since a live owner may write it meanwhile.
        ZNTFileSpec item;
        std::vector<FinishStep> steps;
        ReadFinishRecord(entry, item, steps);
        const bool mine = held && item.IsValid() && item.IsSamePathNoCase(*held);
        ZNTSemaphore probe(entry);
        if (LockedByOthers(probe) != ZNTNoErr || Lock(entry) != ZNTNoErr) {
            clear = clear && !mine; // another host completes it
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
        ZNTFileSpec lockedItem;
        ReadFinishRecord(entry, lockedItem, steps);
        if (!lockedItem.IsSamePathNoCase(item)) {
            // Written after the first look: taken again, with its item's lock, at the next scan.
            ReleaseSemaphore(entry);
            if (itemLocked)
                ReleaseSemaphore(item);
            continue;
        }
        ReplayFinishSteps(steps);
        (void)(entry + kStepsName).FSRemove();
        (void)entry.FSRemove();
        ReleaseSemaphore(entry);
        if (itemLocked)
            ReleaseSemaphore(item);
        completed = true;
    }
    if (completed)
        (void)RemoveDirectoryA(data.GetPath().c_str()); // only when empty, as a finish leaves it
    return clear;
}
