// Owning handles for GLib's reference-counted objects and g_free'd memory, so
// every reference the shell takes is dropped exactly once, on every path.
// Backend files only: it brings in GLib.
#pragma once

#include <glib-object.h>

#include <cstddef>
#include <type_traits>
#include <utility>

namespace tickwell {

// Holds one reference to `T`, dropped with `Unref`. With a `Ref` function it can
// be copied (each copy holds a reference of its own); without one it only moves.
template <class T, auto Unref, auto Ref = nullptr>
class Owned {
    static constexpr bool kCopyable = !std::is_same_v<decltype(Ref), std::nullptr_t>;

public:
    Owned() = default;
    // Takes over a reference the caller holds (a new object, or one it was handed).
    explicit Owned(T* object) : object_(object) {}
    Owned(Owned&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) reset(std::exchange(other.object_, nullptr));
        return *this;
    }
    Owned(const Owned& other)
        requires kCopyable
        : object_(other.object_ != nullptr ? static_cast<T*>(Ref(other.object_)) : nullptr) {}
    Owned& operator=(const Owned& other)
        requires kCopyable
    {
        if (this != &other) reset(other.object_ != nullptr ? static_cast<T*>(Ref(other.object_)) : nullptr);
        return *this;
    }
    ~Owned() { reset(); }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Gives the reference up to the caller.
    T* release() { return std::exchange(object_, nullptr); }
    void reset(T* object = nullptr) {
        if (object_ != nullptr) Unref(object_);
        object_ = object;
    }

private:
    T* object_ = nullptr;
};

template <class T>
using GRef = Owned<T, g_object_unref, g_object_ref>;

// Adds a reference of its own to an object someone else owns.
template <class T>
GRef<T> share(T* object) {
    return GRef<T>(object != nullptr ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

// A string (or any block) that GLib allocated and the caller must g_free.
using GText = Owned<char, g_free>;
using GErrorOwned = Owned<GError, g_error_free>;
using GBytesRef = Owned<GBytes, g_bytes_unref, g_bytes_ref>;
using GVariantRef = Owned<GVariant, g_variant_unref, g_variant_ref>;

}  // namespace tickwell
