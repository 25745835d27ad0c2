#include "base/shared_state.h"

#include <algorithm>

namespace brindle {

std::uint64_t OwnDeletionLog::Announce(DirectoryId dir, std::string_view name)
{
    std::lock_guard lock(lock_);
    if (watchers_ == 0)
        return 0;
    Notice notice;
    notice.Ticket = nextTicket_++;
    notice.Dir = dir;
    notice.Name = std::string(name);
    notices_.push_back(std::move(notice));
    return notices_.back().Ticket;
}

void OwnDeletionLog::Settle(std::uint64_t ticket, bool removed)
{
    if (ticket == 0)
        return;
    std::lock_guard lock(lock_);
    const auto it = std::find_if(notices_.begin(), notices_.end(),
                                 [ticket](const Notice& n) { return n.Ticket == ticket; });
    if (it == notices_.end())
        return;  // the watcher detached meanwhile
    if (!removed) {
        // Nothing of ours will come; an event already taken was somebody else's.
        if (it->Taken)
            pendingRefresh_.fetch_add(1);
        notices_.erase(it);
        return;
    }
    if (it->Taken) {
        notices_.erase(it);
        return;
    }
    it->Unlinking = false;
    // A pass begun later than this reads the event, if the watch saw one at all.
    it->SettledInPass = passesBegun_;
}

void OwnDeletionLog::Attach()
{
    std::lock_guard lock(lock_);
    ++watchers_;
}

void OwnDeletionLog::Detach()
{
    std::lock_guard lock(lock_);
    if (--watchers_ == 0)
        notices_.clear();
}

std::uint64_t OwnDeletionLog::BeginPass()
{
    std::lock_guard lock(lock_);
    return ++passesBegun_;
}

void OwnDeletionLog::EndPass(std::uint64_t pass)
{
    {
        std::lock_guard lock(lock_);
        // Notices whose event this pass would have read and did not: the deletion was in
        // a directory not watched, or under a watch given up. Keeping them could swallow
        // somebody else's deletion of the same name later.
        std::erase_if(notices_,
                      [pass](const Notice& n) { return !n.Unlinking && n.SettledInPass < pass; });
        passesEnded_ = std::max(passesEnded_, pass);
    }
    passEnded_.notify_all();
}

bool OwnDeletionLog::TakeDeletion(DirectoryId dir, std::string_view name)
{
    std::lock_guard lock(lock_);
    for (auto it = notices_.begin(); it != notices_.end(); ++it) {
        if (it->Taken || it->Dir != dir || it->Name != name)
            continue;
        if (it->Unlinking)
            it->Taken = true;  // Settle decides whose it was
        else
            notices_.erase(it);
        return true;
    }
    return false;
}

bool OwnDeletionLog::WaitForDrain(std::chrono::milliseconds bound)
{
    std::unique_lock lock(lock_);
    const std::uint64_t target = passesBegun_ + 1;
    return passEnded_.wait_for(lock, bound, [&] { return passesEnded_ >= target; });
}

}  // namespace brindle
