#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdlib.h>
#include <string>

#include "base/shared_state.h"
#include "settings/reg_file.h"
#include "settings/settings_store.h"

namespace brindle::bench {
namespace {

// A settings file that other tools have filled: our twelve values among count others,
// texts, dwords and hex lists alike, with a few sections of their own around ours.
std::string CrowdedSettings(int count)
{
    std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"Keep\"=\"me\"\n\n";
    text += "[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\n";
    text += "\"FilePath\"=\"/var/spool/fido/files/\"\n\"Language\"=dword:00000001\n";
    char line[96];
    for (int i = 0; i < count; ++i) {
        switch (i % 3) {
            case 0: std::snprintf(line, sizeof line, "\"Text%d\"=\"value %d\"\n", i, i); break;
            case 1: std::snprintf(line, sizeof line, "\"Dword%d\"=dword:%08x\n", i, i); break;
            default:
                std::snprintf(line, sizeof line, "\"Bin%d\"=hex:01,02,\\\n  %02x,04\n", i,
                              i & 0xFF);
        }
        text += line;
    }
    return text;
}

// Another tool's blob under a long name, continued over many short lines: half the
// bytes in the name, half in the lines.
std::string LongNamedBlob(int bytes)
{
    std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\n";
    text += "\"" + std::string(static_cast<std::size_t>(bytes / 2), 'N') + "\"=hex:00,\\\n";
    for (int done = 0; done < bytes / 2; done += 8)
        text += "  01,\\\n";
    text += "  ff\n";
    return text;
}

void BM_ParseLongNamedBlob(benchmark::State& state)
{
    const std::string content = LongNamedBlob(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const RegFile file = ParseRegFile(content);
        benchmark::DoNotOptimize(file.Sections.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(content.size()));
}
// Time per byte stays flat as the file grows: the parse is linear.
BENCHMARK(BM_ParseLongNamedBlob)
    ->Arg(1 << 16)
    ->Arg(1 << 18)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);

class SettingsHome {
public:
    explicit SettingsHome(const std::string& content)
    {
        char pattern[] = "/tmp/brindle-bench-settings-XXXXXX";
        if (mkdtemp(pattern))
            dir_ = pattern;
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        std::string sub = dir_ + "/Quarrow";
        mkdir(sub.c_str(), 0700);
        file_ = DefaultSettingsFile();
        std::ofstream(file_, std::ios::binary) << content;
    }
    ~SettingsHome()
    {
        std::remove(file_.c_str());
        rmdir((dir_ + "/Quarrow").c_str());
        rmdir(dir_.c_str());
    }

private:
    std::string dir_;
    std::string file_;
};

void BM_ParseAndWriteSettings(benchmark::State& state)
{
    const std::string content = CrowdedSettings(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const RegFile file = ParseRegFile(content);
        const std::string written = WriteRegFile(file);
        benchmark::DoNotOptimize(written.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(content.size()));
}
BENCHMARK(BM_ParseAndWriteSettings)->Arg(40000)->Unit(benchmark::kMillisecond);

// What the program does with that file: read it at start-up and save it at shutdown.
void BM_LoadAndSaveSettings(benchmark::State& state)
{
    SettingsHome home(CrowdedSettings(static_cast<int>(state.range(0))));
    // Made once the home is in place: its settings file is the one there.
    SharedState shared;
    SettingsStore settings;
    for (auto _ : state) {
        settings.Load(shared);
        benchmark::DoNotOptimize(settings.Save(shared).Kind);
    }
}
BENCHMARK(BM_LoadAndSaveSettings)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brindle::bench
