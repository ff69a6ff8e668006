#pragma once
// The log of a ZNT plug-in: one HTML or text file, never held open, to which
// entries are appended with a level, optional date, time and memory columns
// and optional table cells. A file is started on its first entry (the
// previous one of that name moves to an indexed name), gets a header, and is
// closed with a footer.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ZNTFileSpec.h"

struct ZNTLogCell {
    std::string text;
    std::string attributes; // written into the opening tag
    int32_t user = 0;       // the caller's; not read here
    bool bold = false;
};

class ZNTLogFile {
public:
    enum Level { Always = 0, Extended = 1, Debug = 2 };
    enum Options : uint32_t {
        WriteOnlyIfFileExists = 1,
        CreateNewFileEachDay = 2,
        KeepLast3FilesOnly = 4,
        CreateDestinationFolder = 8,
        CurrentDateEachLine = 16,
        HTMLOutput = 32,
        LogFreeMem = 64,
    };
    static constexpr uint32_t kDefaultOptions = WriteOnlyIfFileExists | KeepLast3FilesOnly | HTMLOutput;

    // The plug-in's application log file, built on first use.
    static ZNTLogFile& GetLogFile();
    // The same, or none while it is being built (alerts raised then are not logged).
    static ZNTLogFile* GetLogFileSafe();

    ZNTLogFile();
    ZNTLogFile(const ZNTLogFile&) = delete;
    ZNTLogFile& operator=(const ZNTLogFile&) = delete;
    virtual ~ZNTLogFile() = default; // writes no footer

    void SetLogFile(const ZNTFileSpec& file, bool prepare);
    ZNTFileSpec GetLogFileSpec() const { return mLogFile; }
    void SetOptions(uint32_t options, bool prepare);
    uint32_t GetOptions() const { return mOptions; }
    void SetLevel(int32_t level) { mLevel = level; }
    int32_t GetLevel() const { return mLevel; }
    void SetActive(bool active) { mActive = active; }
    bool IsActive() const { return mActive; }
    bool IsReady() const { return mReady; }
    bool IsStarted() const { return mStarted; }

    // Prepares the log: whether it may be written now.
    bool Open();
    void AddColumn(int32_t width);

    void Write(int32_t level, const std::string& text, const std::vector<ZNTLogCell>* cells = nullptr);
    void WriteCells(const std::vector<ZNTLogCell>& cells);
    void BeginRow(const std::string& text);
    void WriteCell(const std::string& text);
    void EndRow();
    void Flush();
    void Close();

    static std::string GetDatePlaceholder();
    // A line at level Always in the application log, while it is active and ready.
    static void LogAlways(const std::string& text);

    // The settings file: 1 newly written, 0 overwritten, -43 not writable.
    int32_t WriteSettings(const ZNTFileSpec& file) const;
    // 0 read and applied, 1 no such file, -10 not a settings file, -43 not readable.
    int32_t ReadSettings(const ZNTFileSpec& file);

protected:
    virtual void WriteHeader(FILE* out);
    virtual void WriteFooter(FILE* out);

private:
    struct Application {};
    explicit ZNTLogFile(Application);
    void Init();

    bool Html() const { return mOptions & HTMLOutput; }
    FILE* OpenForAppend() const;
    void ComputeLayout();
    std::string TableStart() const;
    std::string RowStart() const;
    int32_t ContentColumns() const;
    bool CheckDay();
    void StartFile();
    void RotateOldFiles();
    void WriteHeaderToFile();

    uint32_t mOptions = kDefaultOptions;
    int32_t mLevel = Always;
    ZNTFileSpec mLogFile;
    std::string mDate;
    bool mActive = true;
    bool mReady = false;
    bool mStarted = false;
    bool mRowOpen = false;
    int32_t mRowLength = 0;
    std::vector<int32_t> mColumnWidths;
    std::vector<int32_t> mFixedWidths;
    std::vector<int32_t> mScaledWidths;
    std::vector<int32_t> mLayoutWidths;
    bool mStarting = false; // a file is started at most once per entry
};
