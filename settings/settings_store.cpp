#include "settings/settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/fs.h"
#include "base/interface_texts.h"
#include "base/text.h"
#include "settings/reg_file.h"

namespace brindle {
namespace {

constexpr std::string_view kKey = "HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle";

std::string ConfigHome()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return xdg;
    return fs::HomeDirectory() + "/.config";
}

// A settings file beyond this is nobody's settings; it is left alone rather than read.
constexpr std::uint64_t kMaxSettingsBytes = 64 * 1024 * 1024;

// What is on disk at the settings path: nothing, a settings file, or something that is
// there but cannot be taken as one (unreadable, not a file, not in the export form).
// Only the second may be parsed, and only the first two may be replaced by a save.
struct SettingsFile {
    enum class State { Missing, Read, Refused };
    State Kind = State::Missing;
    std::string Content;
    std::string Problem;
};

SettingsFile ReadSettingsFile(const std::string& path)
{
    SettingsFile file;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            file.Kind = SettingsFile::State::Refused;
            file.Problem = std::strerror(errno);
        }
        return file;
    }
    file.Kind = SettingsFile::State::Refused;
    if (!S_ISREG(st.st_mode)) {
        file.Problem = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        return file;
    }
    if (static_cast<std::uint64_t>(st.st_size) > kMaxSettingsBytes) {
        file.Problem = "larger than " + std::to_string(kMaxSettingsBytes >> 20) + " MiB";
        return file;
    }
    // The settings file's name is absolute: no directory of the session's leads there.
    auto content = fs::ReadFile(AT_FDCWD, path, kMaxSettingsBytes + 1);
    if (!content) {
        file.Problem = fs::ReadProblem(AT_FDCWD, path).value_or("cannot be read");
        return file;
    }
    if (content->size() > kMaxSettingsBytes) {
        file.Problem = "larger than " + std::to_string(kMaxSettingsBytes >> 20) + " MiB";
        return file;
    }
    if (!content->empty() && !HasRegFileHeader(*content)) {
        file.Problem = "not in the REGEDIT4 form";
        return file;
    }
    file.Kind = SettingsFile::State::Read;
    file.Content = std::move(*content);
    return file;
}

// A text value: missing, of another type or empty reads as unset; a zero byte ends it.
std::optional<std::string> ReadText(const RegSection& key, std::string_view name)
{
    const RegValue* v = FindValue(key, name);
    if (!v || v->Kind != RegValue::Type::Text)
        return std::nullopt;
    std::string text = v->Text.substr(0, v->Text.find('\0'));
    if (text.empty())
        return std::nullopt;
    return text;
}

template <typename Field>
void ReadNumber(const RegSection& key, std::string_view name, Field& field)
{
    const RegValue* v = FindValue(key, name);
    if (v && v->Kind == RegValue::Type::Dword)
        field = static_cast<Field>(v->Dword);
}

RegValue TextValue(std::string name, const std::optional<std::string>& text)
{
    RegValue v;
    v.Name = std::move(name);
    v.Kind = RegValue::Type::Text;
    v.Text = text.value_or("");
    return v;
}

template <typename Field>
RegValue NumberValue(std::string name, Field field)
{
    RegValue v;
    v.Name = std::move(name);
    v.Kind = RegValue::Type::Dword;
    v.Dword = static_cast<std::uint32_t>(field);
    return v;
}

// The new content goes where the settings file really is: a link standing for it stays
// a link, and the file it names is the one replaced. Returns 0 or the errno that failed.
int ReplaceSettingsFile(const std::string& path, const std::string& content)
{
    const std::string dir = path.substr(0, path.rfind('/'));
    if (!fs::MakeDirectories(dir, 0700))
        return errno != 0 ? errno : ENOTDIR;
    errno = 0;
    const std::optional<std::string> target = fs::FollowLinks(path);
    if (!target)
        return errno != 0 ? errno : ELOOP;
    return fs::TryReplaceFile(*target, content, 0600);
}

// Whether the line already there reads as what the program holds, so that a hand-written
// form of the same value ("dword:0", a files path without its final "/") is kept.
bool ReadsAs(const RegSection& key, const RegValue& held)
{
    const RegValue* there = FindValue(key, held.Name);
    if (!there)
        return false;
    if (held.Kind == RegValue::Type::Dword)
        return there->Kind == RegValue::Type::Dword && there->Dword == held.Dword;
    std::optional<std::string> text = ReadText(key, held.Name);
    if (text && EqualsFoldingAscii(held.Name, "FilePath") && text->back() != '/')
        *text += '/';
    return text.value_or("") == held.Text;
}

}  // namespace

std::string DefaultSettingsFile() { return ConfigHome() + "/Quarrow/Brindle.reg"; }

SettingsStore::SettingsStore(std::optional<std::string> file)
    : path_(file ? std::move(*file) : DefaultSettingsFile())
{
}

std::optional<std::string> SettingsStore::LoadProblem() const
{
    if (lastLoadProblem_.empty())
        return std::nullopt;
    return lastLoadProblem_;
}

void ClearFilter(FilterSettings& filter) { filter = FilterSettings{}; }

void CopyFilter(FilterSettings& target, const FilterSettings& source)
{
    // The record owns its texts, so assignment already leaves the target with copies
    // of its own and nothing of what it held before.
    target = source;
}

void SettingsStore::Load(SharedState& shared)
{
    ClearFilter(shared.FilterSettings);
    const SettingsFile stored = ReadSettingsFile(path_);
    lastLoadProblem_ = stored.Kind == SettingsFile::State::Refused ? stored.Problem : "";
    if (stored.Kind == SettingsFile::State::Read) {
        RegFile file = ParseRegFile(stored.Content);
        if (const RegSection* key = file.Find(kKey)) {
            FilterSettings& f = shared.FilterSettings;
            shared.FilesPath = ReadText(*key, "FilePath");
            // The path is joined straight onto a tic's file name, so one written without
            // its final "/" (by hand, or by another tool) gets it as the Settings window
            // would have given it.
            if (shared.FilesPath && shared.FilesPath->back() != '/')
                *shared.FilesPath += '/';
            ReadNumber(*key, "FilterDay", f.FilterDay);
            ReadNumber(*key, "FilterHour", f.FilterHour);
            ReadNumber(*key, "Language", shared.Language);
            f.FilterKey = ReadText(*key, "FilterKey");
            f.FilterKey2 = ReadText(*key, "FilterKey2");
            ReadNumber(*key, "FilterMin", f.FilterMin);
            ReadNumber(*key, "FilterMode", f.FilterMode);
            ReadNumber(*key, "FilterMonth", f.FilterMonth);
            f.FilterVal = ReadText(*key, "FilterVal");
            f.FilterVal2 = ReadText(*key, "FilterVal2");
            ReadNumber(*key, "FilterYear", f.FilterYear);
        }
    }
    SelectTexts(shared, shared.Language);
}

SaveResult SettingsStore::Save(const SharedState& shared) const
{
    const std::string& path = path_;
    const SettingsFile stored = ReadSettingsFile(path);
    // Replacing a file that could not be read would lose whatever it holds.
    if (stored.Kind == SettingsFile::State::Refused)
        return {SaveResult::Outcome::LeftAlone, stored.Problem};

    const FilterSettings& f = shared.FilterSettings;
    const RegValue held[] = {
        TextValue("FilePath", shared.FilesPath), NumberValue("FilterDay", f.FilterDay),
        NumberValue("FilterHour", f.FilterHour), TextValue("FilterKey", f.FilterKey),
        TextValue("FilterKey2", f.FilterKey2),   NumberValue("FilterMin", f.FilterMin),
        NumberValue("FilterMode", f.FilterMode), NumberValue("FilterMonth", f.FilterMonth),
        TextValue("FilterVal", f.FilterVal),     TextValue("FilterVal2", f.FilterVal2),
        NumberValue("FilterYear", f.FilterYear), NumberValue("Language", shared.Language),
    };
    // Only what differs from the file is written; every other byte of it stays.
    RegFile file = ParseRegFile(stored.Content);
    const RegSection* existing = file.Find(kKey);
    std::vector<RegValue> changed;
    for (const RegValue& v : held) {
        if (!existing || !ReadsAs(*existing, v))
            changed.push_back(v);
    }
    const int error = ReplaceSettingsFile(path, UpdateRegFile(stored.Content, kKey, changed));
    if (error != 0)
        return {SaveResult::Outcome::Failed, std::strerror(error)};
    return {SaveResult::Outcome::Saved, {}};
}

}  // namespace brindle
