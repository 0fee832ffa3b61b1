#pragma once
// Ref<T>: a retaining pointer to a KFObject (or anything with retain()/release()).
// An empty Ref stands for nil.
#include <cstddef>
#include <functional>
#include <utility>

template <typename T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    Ref(T* p) noexcept : m_ptr(p) { if (m_ptr) m_ptr->retain(); }
    Ref(const Ref& other) noexcept : Ref(other.m_ptr) {}
    Ref(Ref&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) noexcept : Ref(other.get()) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(Ref<U>&& other) noexcept : m_ptr(other.take()) {}
    ~Ref() { if (m_ptr) m_ptr->release(); }

    Ref& operator=(Ref other) noexcept { std::swap(m_ptr, other.m_ptr); return *this; }

    // Makes a new object and holds it.
    template <typename... Args>
    static Ref create(Args&&... args) { return Ref(new T(std::forward<Args>(args)...)); }

    T* get() const noexcept { return m_ptr; }
    T* operator->() const noexcept { return m_ptr; }
    T& operator*() const noexcept { return *m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }
    void reset() noexcept { Ref().swap(*this); }
    void swap(Ref& other) noexcept { std::swap(m_ptr, other.m_ptr); }
    // Gives up ownership without releasing; the caller now owns one reference.
    T* take() noexcept { return std::exchange(m_ptr, nullptr); }

    template <typename U> friend bool operator==(const Ref& a, const Ref<U>& b) noexcept { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return !a.m_ptr; }
    friend bool operator==(const Ref& a, const T* b) noexcept { return a.m_ptr == b; }

private:
    T* m_ptr = nullptr;
};

template <typename T, typename... Args>
Ref<T> makeRef(Args&&... args) { return Ref<T>(new T(std::forward<Args>(args)...)); }

// Downcast that keeps the reference; empty when the object is not a U.
template <typename U, typename T>
Ref<U> dynamicRefCast(const Ref<T>& r) { return Ref<U>(dynamic_cast<U*>(r.get())); }

template <typename T>
struct std::hash<Ref<T>> {
    std::size_t operator()(const Ref<T>& r) const noexcept { return std::hash<T*>()(r.get()); }
};
