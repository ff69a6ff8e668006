#pragma once
// Names the job dialogs share with the engine start: the jobs deleted in the
// job list whose files are still to be removed, and the job the job folder
// dialog edits. Built on first use; BPReleaseGlobals empties them.
#include <set>
#include <string>

// Ordered byte by byte; the engine start empties it before the job list opens.
std::set<std::string>& BPDeletedJobNames();
// The name the job folder dialog edits, and the name that job had when the
// dialog opened (they differ once the job was renamed).
std::string& BPCurrentJobName();
std::string& BPOriginalJobName();
