// Quillon's text services: a dictionary lookup, the parse of a 1 MB
// dictionary, the settings file of 1,000 settings written and read, and a
// message with 10 parameters resolved.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <set>
#include <sstream>
#include <string>

#include "bench_support.h"
#include "Dict/DictEntryMap.h"
#include "Dict/DictParser.h"
#include "Settings/SettingsEngine.h"
#include "Strings/StringsMessage.h"

// Two integers, a text and a byte string give each setting a mix of value types; CBenchSetting
// lists these four and fillEngine sets each of them.
QLN_SETTINGS_FEATURE(Bench_Feat_X, int32_t)
QLN_SETTINGS_FEATURE(Bench_Feat_Y, int32_t)
QLN_SETTINGS_FEATURE(Bench_Feat_Title, std::wstring)
QLN_SETTINGS_FEATURE(Bench_Feat_Data, Settings::CBinaryString)

namespace {

// ---- dictionary

std::string groupName(int g) {
    return "GROUP" + std::to_string(g);
}
std::string keyName(int k) {
    return "KEY" + std::to_string(k);
}

// A map with the texts of a plug-in's size: 50 groups of 100 keys in two
// languages, a short variant for every tenth key.
void fillMap(Dict::EntryMap& map) {
    // Adds 2 x 50 x 100 = 10,000 full texts and 1,000 short ones.
    for (const char* lang : {"ENG", "GER"})
        for (int g = 0; g < 50; ++g)
            for (int k = 0; k < 100; ++k) {
                // Widens the language code by taking exactly three characters, so a code added to
                // the list above must have at least that many.
                std::wstring text = L"Text " + std::to_wstring(g) + L"." + std::to_wstring(k) + L" of " +
                                    std::wstring(lang, lang + 3);
                map.addText(text, lang, groupName(g), keyName(k), "", "");
                if (k % 10 == 0)
                    map.addText(text + L" (short)", lang, groupName(g), keyName(k), "short", "");
            }
}

void BM_DictGetText(benchmark::State& state) {
    Dict::EntryMap map;
    fillMap(map);
    int i = 0;
    for (auto _ : state) {
        // Steps through keys by 7, which shares no factor with 100, so all 100 keys come up: pass
        // 1 asks for GROUP1 and KEY7, pass 15 for GROUP15 and KEY5. The pairs repeat after 100
        // passes, and each exists in the map. Building the two names is part of the time measured.
        const int g = i % 50, k = (i * 7) % 100;
        ++i;
        benchmark::DoNotOptimize(map.getText("GER", groupName(g), keyName(k), "", ""));
    }
}
BENCHMARK(BM_DictGetText);

// The language falls back to "ENG" when the text is not translated.
void BM_DictGetTextFallback(benchmark::State& state) {
    Dict::EntryMap map;
    fillMap(map);
    // Added on top of the full map, under a group fillMap does not use, so the German lookup
    // misses in a map of realistic size. With a German text here the fallback would no longer be
    // measured.
    map.addText(L"Only English", "ENG", "ONLY", "KEY", "", "");
    for (auto _ : state)
        benchmark::DoNotOptimize(map.getText("GER", "ONLY", "KEY", "", ""));
}
BENCHMARK(BM_DictGetTextFallback);

// A dictionary document of about `bytes` bytes.
std::string dictionary(size_t bytes) {
    std::string doc = "<veltra>\n<dict version=\"3.0\" lang=\"ENG\">\n<keys>\n";
    int g = 0;
    // The size is checked between groups, so the document ends on a whole group and can exceed
    // `bytes` by about 13 KB plus the closing tags. Each entry carries two values, and its &amp;
    // makes the parser decode an entity.
    while (doc.size() < bytes) {
        doc += "<group key=\"" + groupName(g++) + "\">\n";
        for (int k = 0; k < 100; ++k)
            doc += "  <entry key=\"" + keyName(k) + "\"><value>The text of key " + std::to_string(k) +
                   " in its group, with &amp; an entity</value><value var=\"short\">Short " +
                   std::to_string(k) + "</value></entry>\n";
        doc += "</group>\n";
    }
    return doc + "</keys>\n</dict>\n</veltra>\n";
}

// Counts the texts it is handed and stores none, so BM_DictParse1MB measures parsing without the
// cost of a map.
struct CountTexts : Dict::CDictParser::CProcessCB {
    int64_t count = 0;
    bool processData(const std::string&, const std::string&, const std::string&, const std::string&,
                     const std::string&, const std::wstring&) override {
        ++count;
        return false;
    }
};
// Does nothing on an include; the generated document has none.
struct NoIncludes : Dict::CDictParser::CIncludeCB {
    void include(Dict::CDictParser::CProcessCB&, const std::wstring&, const std::set<std::string>&) override {
    }
};

void BM_DictParse1MB(benchmark::State& state) {
    const std::string doc = dictionary(1 << 20);
    int64_t texts = 0;
    for (auto _ : state) {
        // A new counter for each pass makes `texts` the number from a single parse, not a sum over
        // the passes.
        CountTexts values;
        NoIncludes includes;
        Dict::EntryMap::CLangCallback acceptAll;
        Dict::CDictParser parser(values, includes, {}, acceptAll);
        // Copies the whole document, and this copy is inside the timed loop here and in
        // BM_DictParse1MBIntoMap alike.
        std::istringstream is(doc);
        parser.parse(is, L"C:\\dict\\bench.xml");
        texts = values.count;
    }
    // Uses the real length of the document, which is a little over 1 MB.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
    state.counters["texts"] = double(texts);
}
BENCHMARK(BM_DictParse1MB)->Unit(benchmark::kMillisecond);

// Parsed into the entry map, as the plug-in loads its dictionary.
void BM_DictParse1MBIntoMap(benchmark::State& state) {
    const std::string doc = dictionary(1 << 20);
    for (auto _ : state) {
        // Declared before the callback that points to it, so it outlives that callback. Filling
        // and freeing the map is what this adds to BM_DictParse1MB, so the gap between the two
        // figures is the price of storing the texts.
        Dict::EntryMap map;
        Dict::CDictParser::CStdProcessCB store(&map);
        NoIncludes includes;
        Dict::EntryMap::CLangCallback acceptAll;
        Dict::CDictParser parser(store, includes, {}, acceptAll);
        std::istringstream is(doc);
        parser.parse(is, L"C:\\dict\\bench.xml");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_DictParse1MBIntoMap)->Unit(benchmark::kMillisecond);

// ---- settings

typedef Settings::CStaticSetting<
    Settings::FeatureList<Bench_Feat_X, Bench_Feat_Y, Bench_Feat_Title, Bench_Feat_Data>, 1, 1>
    CBenchSetting;
typedef Settings::CStaticSettingsEngine<CBenchSetting> CBenchEngine;

// Appends at the end and sets the features through the iterator of the new entry. The number in
// each name keeps names unique, so reading such a file back meets no duplicates.
void fillEngine(CBenchEngine& engine, int count) {
    for (int i = 0; i < count; ++i) {
        auto it = engine.insertSetting(engine.end(), CBenchSetting(L"Setting " + std::to_wstring(i)));
        engine.accessFeature<Bench_Feat_X>(it) = i;
        engine.accessFeature<Bench_Feat_Y>(it) = -i;
        engine.accessFeature<Bench_Feat_Title>(it) = L"Title of setting " + std::to_wstring(i);
        Settings::CBinaryString data;
        for (int b = 0; b < 16; ++b)
            data.push_back(static_cast<unsigned char>(i + b));
        engine.accessFeature<Bench_Feat_Data>(it) = data;
    }
}

// GetTempPathW returns a path that ends in a backslash, so the file name is appended directly.
// Both file benchmarks call this after freshStandIn, which resets the drive.
std::wstring settingsPath() {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"bench-settings.xml";
}

// A fill of n settings through insertSetting, as the window store adds
// entries; quadratic in n, since each insert marks every entry (the store
// holds one entry per window, so n stays small in use).
void BM_SettingsInsertFill(benchmark::State& state) {
    for (auto _ : state) {
        // A new engine for each pass, since the cost of an insert depends on how many entries are
        // there already.
        CBenchEngine engine(L"BenchPrefs");
        fillEngine(engine, int(state.range(0)));
        benchmark::DoNotOptimize(engine.isModified());
    }
    state.SetComplexityN(state.range(0));
}
// Each size is four times the one before, so quadratic growth shows as about sixteen times the
// time.
BENCHMARK(BM_SettingsInsertFill)->Arg(1000)->Arg(4000)->Arg(16000)->Complexity()->Unit(benchmark::kMillisecond);

// The engine is filled once, outside the loop; each pass after the first writes over the file of
// the pass before.
void BM_SettingsWriteFile(benchmark::State& state) {
    benchsupport::freshStandIn();
    CBenchEngine engine(L"BenchPrefs");
    fillEngine(engine, int(state.range(0)));
    const std::wstring path = settingsPath();
    for (auto _ : state)
        engine.writeFile(path);
}
BENCHMARK(BM_SettingsWriteFile)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SettingsReadFile(benchmark::State& state) {
    benchsupport::freshStandIn();
    const std::wstring path = settingsPath();
    {
        // The scope ends this engine before the reads start, so the file alone carries the
        // settings over.
        CBenchEngine engine(L"BenchPrefs");
        fillEngine(engine, int(state.range(0)));
        engine.writeFile(path);
    }
    Settings::CDuplicateNameCB accept;
    for (auto _ : state) {
        // Starts empty on each pass; reading into one engine again and again would pile up
        // settings and bring in duplicate names.
        CBenchEngine engine(L"BenchPrefs");
        engine.readFile(path, false, accept);
        benchmark::DoNotOptimize(engine.begin());
    }
}
BENCHMARK(BM_SettingsReadFile)->Arg(1000)->Unit(benchmark::kMillisecond);

// The read alone on a file in memory, over 100 to 1,000 settings: the
// adder's duplicate check must not grow the read faster than its size.
void BM_SettingsReadStream(benchmark::State& state) {
    // Written once through an engine of its own and kept as text, so the loop below touches no
    // file system.
    std::string file;
    {
        CBenchEngine engine(L"BenchPrefs");
        fillEngine(engine, int(state.range(0)));
        std::ostringstream os;
        engine.write(os);
        file = os.str();
    }
    Settings::CDuplicateNameCB accept;
    for (auto _ : state) {
        CBenchEngine engine(L"BenchPrefs");
        std::istringstream is(file);
        engine.read(is, false, accept);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SettingsReadStream)
    ->RangeMultiplier(10)
    ->Range(100, 10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// ---- messages

void BM_MessageResolve10(benchmark::State& state) {
    // The ten placeholders match the ten names added below, so a renamed one must change in both
    // places. Numbers and texts are mixed, so the cost covers both sorts of parameter.
    std::wstring text = L"Job @(job): file @(file) of @(count) in @(folder), @(size) bytes, "
                        L"started @(start), ended @(end) by @(user) on @(computer) with status @(status).";
    Strings::CParameterList<wchar_t> params;
    params.add("job", L"Fast Web View");
    params.add("file", L"C:\\Hot\\In\\report 2026.pdf");
    params.add("count", 1000);
    params.add("folder", L"C:\\Hot\\Result");
    params.add("size", 482133);
    params.add("start", L"23:14:02");
    params.add("end", L"23:14:03");
    params.add("user", L"tester");
    params.add("computer", L"TESTPC");
    params.add("status", 0);
    for (auto _ : state) {
        // The message is built anew on each pass, so no result of an earlier pass can be reused;
        // the parameter list is shared and its setup is not timed.
        Strings::CMessage<> m(text, params);
        benchmark::DoNotOptimize(m.getText(true));
    }
}
BENCHMARK(BM_MessageResolve10);

} // namespace
