#pragma once
// The GUI tests' dictionary, started as the plug-in starts its own.
#include <string>

namespace guitest {

// Starts "DICT" over tests/data/gui/Quillon.xml in the sandbox, language "ENG".
void startDictionary();
// The same over a dictionary file's bytes.
void startDictionaryFrom(const std::string& bytes);
// Adds or replaces one text of the started dictionary.
void addText(const std::string& group, const std::string& key, const std::string& variant, const std::wstring& text);

} // namespace guitest
