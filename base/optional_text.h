#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace brindle {

// A text or none, as std::optional<std::string> is, in 16 bytes instead of 40: up to 15
// bytes (a tic's values, most file names) are held in place, a longer text on the heap.
// For records kept by the hundred thousand, where the optional strings were most of the
// memory. Its value is read as a std::string_view.
class OptionalText {
public:
    OptionalText() noexcept { SetNone(); }
    OptionalText(std::nullopt_t) noexcept { SetNone(); }
    OptionalText(std::string_view text) { Set(text); }
    OptionalText(const std::string& text) { Set(text); }
    OptionalText(const char* text) { Set(text); }
    OptionalText(const std::optional<std::string>& text)
    {
        if (text)
            Set(*text);
        else
            SetNone();
    }
    ~OptionalText() { Free(); }

    OptionalText(const OptionalText& other)
    {
        if (other)
            Set(*other);
        else
            SetNone();
    }
    OptionalText(OptionalText&& other) noexcept
    {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.SetNone();
    }
    OptionalText& operator=(const OptionalText& other)
    {
        if (this != &other) {
            if (other) {
                // A copy first: other may share nothing with this, but be safe anyway.
                OptionalText copy(*other);
                *this = std::move(copy);
            } else {
                reset();
            }
        }
        return *this;
    }
    OptionalText& operator=(OptionalText&& other) noexcept
    {
        if (this != &other) {
            Free();
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
            other.SetNone();
        }
        return *this;
    }
    OptionalText& operator=(std::nullopt_t) noexcept
    {
        reset();
        return *this;
    }
    OptionalText& operator=(std::string_view text) { return *this = OptionalText(text); }
    OptionalText& operator=(const std::string& text) { return *this = OptionalText(text); }
    OptionalText& operator=(const char* text) { return *this = OptionalText(text); }
    OptionalText& operator=(const std::optional<std::string>& text)
    {
        return *this = OptionalText(text);
    }

    bool has_value() const noexcept { return bytes_[kTag] != kNone; }
    explicit operator bool() const noexcept { return has_value(); }
    // The text; only when there is one.
    std::string_view operator*() const noexcept
    {
        const unsigned char tag = bytes_[kTag];
        if (tag <= kMaxInPlace)
            return {reinterpret_cast<const char*>(bytes_), tag};
        const char* heap;
        std::uint32_t size = 0;
        std::memcpy(&heap, bytes_, sizeof heap);
        std::memcpy(&size, bytes_ + sizeof heap, sizeof size);
        return {heap, size};
    }
    std::string value_or(std::string_view otherwise) const
    {
        return std::string(has_value() ? **this : otherwise);
    }
    operator std::optional<std::string>() const
    {
        return has_value() ? std::optional<std::string>(std::string(**this)) : std::nullopt;
    }
    void reset() noexcept
    {
        Free();
        SetNone();
    }

    friend bool operator==(const OptionalText& a, const OptionalText& b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const OptionalText& a, std::nullopt_t) { return !a.has_value(); }
    friend bool operator==(const OptionalText& a, std::string_view b)
    {
        return a.has_value() && *a == b;
    }
    friend bool operator==(const OptionalText& a, const std::string& b)
    {
        return a == std::string_view(b);
    }
    friend bool operator==(const OptionalText& a, const char* b)
    {
        return a == std::string_view(b);
    }
    friend bool operator==(const OptionalText& a, const std::optional<std::string>& b)
    {
        return b ? a == *b : !a.has_value();
    }
    friend std::ostream& operator<<(std::ostream& out, const OptionalText& text)
    {
        return text ? out << '"' << *text << '"' : out << "nullopt";
    }

private:
    static constexpr std::size_t kTag = 15;
    static constexpr unsigned char kMaxInPlace = 15;
    static constexpr unsigned char kHeap = 0x80;
    static constexpr unsigned char kNone = 0xFF;
    // After the heap pointer, the size: no value of a tic comes near 4 GiB (a tic is read
    // up to a few megabytes), and a longer text is cut there.

    void SetNone() noexcept
    {
        std::memset(bytes_, 0, sizeof bytes_);
        bytes_[kTag] = kNone;
    }
    void Set(std::string_view text)
    {
        std::memset(bytes_, 0, sizeof bytes_);
        if (text.size() <= kMaxInPlace) {
            std::memcpy(bytes_, text.data(), text.size());
            bytes_[kTag] = static_cast<unsigned char>(text.size());
            return;
        }
        const std::uint32_t size =
            static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), UINT32_MAX));
        char* heap = new char[size];
        std::memcpy(heap, text.data(), size);
        std::memcpy(bytes_, &heap, sizeof heap);
        std::memcpy(bytes_ + sizeof heap, &size, sizeof size);
        bytes_[kTag] = kHeap;
    }
    void Free() noexcept
    {
        if (bytes_[kTag] != kHeap)
            return;
        char* heap;
        std::memcpy(&heap, bytes_, sizeof heap);
        delete[] heap;
        bytes_[kTag] = kNone;
    }

    alignas(8) unsigned char bytes_[16];
};

}  // namespace brindle
