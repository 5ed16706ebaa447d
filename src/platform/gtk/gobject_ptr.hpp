#pragma once
// Owning handle of a GObject reference: unreferenced when the handle goes. Every GObject
// reference the GTK backend holds lives in one of these.

#include <glib-object.h>
#include <utility>

namespace tolvarium::gtk {

template <typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over one reference the caller owns.
    explicit GObjectPtr(T* owned) : ptr_(owned) {}
    // Takes a new object's floating reference (widgets, menus), so it is ours until the handle goes.
    static GObjectPtr sink(T* floating) { return GObjectPtr(static_cast<T*>(g_object_ref_sink(floating))); }
    // Adds a reference to an object someone else owns.
    static GObjectPtr share(T* borrowed) {
        if (borrowed != nullptr) g_object_ref(borrowed);
        return GObjectPtr(borrowed);
    }
    ~GObjectPtr() { reset(); }
    GObjectPtr(const GObjectPtr& other) : ptr_(other.ptr_) {
        if (ptr_ != nullptr) g_object_ref(ptr_);
    }
    GObjectPtr& operator=(GObjectPtr other) {
        std::swap(ptr_, other.ptr_);
        return *this;
    }
    GObjectPtr(GObjectPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}

    T* get() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    void reset() {
        if (ptr_ != nullptr) g_object_unref(std::exchange(ptr_, nullptr));
    }

private:
    T* ptr_ = nullptr;
};

}  // namespace tolvarium::gtk
