#pragma once
// hoststand --progress: a line on standard output as each file of a hot
// folder is taken and as it ends, and a summary at the end. The lines come
// from the day's job log that Ferrow writes ("Ferrow Log yyyy-MM-dd.html" in
// its Logfiles folder), followed as it grows: the host reads what the engine
// logged, the plug-in writes nothing to the terminal.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace host {

class JobLogFollower {
public:
    using Print = std::function<void(const std::string&)>;
    // `folder` holds the day's logs; what they held before is not reported.
    JobLogFollower(std::string folder, Print print);
    ~JobLogFollower();
    JobLogFollower(const JobLogFollower&) = delete;
    JobLogFollower& operator=(const JobLogFollower&) = delete;

    // Reads what was logged since the last call and prints its files' lines.
    void poll();
    // Polls on a thread of its own every quarter of a second, until stop().
    void start();
    // Stops the thread, reads the rest and prints the summary.
    void stop();
    // "3 files taken: 2 done, 1 failed, 0 unfinished".
    std::string summary() const;

private:
    void readRows();
    void row(const std::vector<std::string>& cells);

    std::string folder_;
    Print print_;
    std::string file_; // the day's log being followed
    unsigned long long offset_ = 0;
    std::string pending_; // the start of a row not yet complete
    std::string job_, inFolder_, name_, movedTo_, note_;
    size_t statement_ = 1; // the cell where a row's statement starts
    bool inFile_ = false;
    int taken_ = 0, done_ = 0, failed_ = 0;
    mutable std::mutex lock_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    bool stopped_ = false;
};

// The cells of one HTML table row as text: tags dropped (a <BR> parts the
// cell's lines), entities decoded (the job log writes what is not ASCII as
// "&#252;").
std::vector<std::string> logRowCells(const std::string& row);

} // namespace host
