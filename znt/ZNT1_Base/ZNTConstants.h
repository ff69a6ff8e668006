#pragma once
// Constants that many parts of a ZNT plug-in share. Each plug-in holds its
// own (hidden symbols); none depends on another or on the order of start-up.
#include <string>
#include <string_view>

// Content of every semaphore file; 0xA1 (an inverted exclamation mark in
// Windows-1252) at both ends, whatever the code page.
inline constexpr std::string_view ZNTSemaphoreMarker{"\xA1~~$ veltra software semaphore $~~\xA1", 35};
static_assert(ZNTSemaphoreMarker.size() == 35);

inline constexpr std::string_view ZNTArrowText{"->"};
inline constexpr std::string_view ZNTTabText{"\t"};
inline constexpr std::string_view ZNTLineEndText{"\r\n"};

// HTML cells of the log file.
inline constexpr std::string_view ZNTLogCellStart{"<TD>"};
inline constexpr std::string_view ZNTLogCellEnd{"</TD>"};
inline constexpr std::string_view ZNTLogCellHead{"<TD BGCOLOR=\"#FFCC66\">"};
// "<TD COLSPAN=10 BGCOLOR="#FFCC66">": the statement head of the column heads.
const std::string& ZNTLogCellHeadSpan();

inline constexpr std::string_view ZNTLogDatePlaceholder{"<Date>"};

// The log settings file.
inline constexpr std::string_view ZNTLogPrefsHeader{"##ZNTLogFilePrefs"};
inline constexpr std::string_view ZNTLogKeyWriteOnlyIfFileExists{"WriteOnlyIfFileExists"};
inline constexpr std::string_view ZNTLogKeyCreateNewFileEachDay{"CreateNewFileEachDay"};
inline constexpr std::string_view ZNTLogKeyKeepLast3FilesOnly{"KeepLast3FilesOnly"};
inline constexpr std::string_view ZNTLogKeyCreateDestinationFolder{"CreateDestinationFolder"};
inline constexpr std::string_view ZNTLogKeyCurrentDateEachLine{"CurrentDateEachLine"};
inline constexpr std::string_view ZNTLogKeyHTMLOutput{"HTMLOutput"};
inline constexpr std::string_view ZNTLogKeyLogFreeMem{"LogFreeMem"};
inline constexpr std::string_view ZNTLogKeyLevel{"Level"};
inline constexpr std::string_view ZNTLogKeyLogFilePath{"LogFilePath"};
inline constexpr std::string_view ZNTLogKeyActive{"Active"};

inline constexpr std::string_view ZNTLogLevelNames[3] = {"Always", "Extended", "Debug"};
