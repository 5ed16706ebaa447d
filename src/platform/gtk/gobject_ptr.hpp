#pragma once
// Owning handle of a GObject reference: unreferenced when the handle goes.

#include <glib-object.h>
#include <utility>

namespace tolvarium::gtk {

template <typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over one reference the caller owns.
    explicit GObjectPtr(T* owned) : ptr_(owned) {}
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
