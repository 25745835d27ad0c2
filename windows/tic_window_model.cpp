#include "windows/tic_window_model.h"

#include "app/fs.h"
#include "app/interface_texts.h"
#include "tic/keyword_line.h"

namespace brindle::windows {

TicWindowModel::TicWindowModel(WindowControls& window, ChildWindows& children,
                               SharedState& shared, std::string ticName)
    : window_(window), children_(children), shared_(shared), ticName_(std::move(ticName))
{
}

bool TicWindowModel::SetUp()
{
    if (!ParseTic(record_, ticName_)) {
        window_.EndModal(Outcome::Ok);
        return false;
    }
    window_.SetTitle("Tic: " + *record_.TicPath, TextKind::FileName);
    const auto put = [this](int id, const std::optional<std::string>& field) {
        window_.SetItemText(id, field.value_or(""));
    };
    put(TicId::File, record_.File);
    put(TicId::Size, record_.Size);
    put(TicId::FileTime, record_.FileTime);
    put(TicId::TicTime, record_.TicTime);
    put(TicId::Area, record_.Area);
    put(TicId::Destination, record_.Destination);
    put(TicId::AreaDesc, record_.AreaDesc);
    put(TicId::Desc, record_.Desc);
    put(TicId::Ldesc, record_.Ldesc);

    window_.SetItemText(TicId::FileFrame, Text(TextId::FilePrefix));
    window_.SetItemText(TicId::NameLabel, Text(TextId::Name));
    window_.SetItemText(TicId::SizeLabel, Text(TextId::Size));
    window_.SetItemText(TicId::FileTimeLabel, Text(TextId::Time));
    window_.SetItemText(TicId::TicTimeLabel, Text(TextId::Time));
    window_.SetItemText(TicId::FileInfo, Text(TextId::FileInfo));
    window_.SetItemText(TicId::DeleteFile, Text(TextId::DeleteFile));
    window_.SetItemText(TicId::DeleteTic, Text(TextId::DeleteTic));
    return true;
}

void TicWindowModel::Ok() { window_.EndModal(Outcome::Ok); }

void TicWindowModel::DeleteFile()
{
    const std::string& notFound = Text(TextId::NotFoundMarker);
    const bool marked =
        record_.File && record_.File->size() >= notFound.size() &&
        EqualsFoldingAscii(std::string_view(*record_.File).substr(0, notFound.size()), notFound);
    // Only the file the lookup found, and only inside the files path: the name is checked
    // here again, at the deletion, so that nothing outside it can ever be removed.
    if (record_.File && !marked && shared_.FilesPath && record_.AnnouncedName &&
        IsPlainFileName(*record_.AnnouncedName))
        fs::DeleteFile(*shared_.FilesPath + *record_.AnnouncedName);
    SetUp();
}

void TicWindowModel::DeleteTic()
{
    fs::DeleteFile(ticName_);
    ++shared_.PendingRefresh;
    window_.EndModal(Outcome::Ok);
}

void TicWindowModel::FileInfo() { children_.RunSameFileWindow(window_, record_); }

}  // namespace brindle::windows
