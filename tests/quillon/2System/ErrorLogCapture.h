/*
 * Joins the process-wide list when built and leaves it when destroyed, so it must be created
 * before the call whose log entry is wanted. Each write adds one element to both vectors, so the
 * same index in each belongs to the same entry.
 */
#pragma once
// Records what reaches the "SevError" target list while it lives.
#include "Log/Log.h"

#include <algorithm>
#include <string>
#include <vector>

namespace systest {

struct CErrorLogCapture : Log::CTarget {
    CErrorLogCapture() { Log::targetsSevError().push_back(this); }
    ~CErrorLogCapture() override {
        auto& list = Log::targetsSevError();
        list.erase(std::find(list.begin(), list.end(), this));
    }
    void write(const char*, int32_t, const char*, const char*, const char*, const char* module, const char* target,
               const char* severity, const Error::CMessage& message) override {
        entries.push_back(std::string(module) + "|" + target + "|" + severity);
        texts.push_back(message.getText(true));
    }
    std::vector<std::string> entries; // module|target|severity
    std::vector<std::wstring> texts;
};

} // namespace systest
