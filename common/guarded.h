#pragma once

#include <mutex>
#include <utility>

namespace kelvaro {

// A value and the mutex that guards it. The value can be reached only while the mutex is held.
template <typename T>
class Guarded {
public:
    template <typename Value>
    class Access {
    public:
        Access(std::mutex& mutex, Value& value) : lock_(mutex), value_(&value) {}

        Value* operator->() const { return value_; }
        Value& operator*() const { return *value_; }

        // For waiting on a condition variable.
        std::unique_lock<std::mutex>& held() { return lock_; }

    private:
        std::unique_lock<std::mutex> lock_;
        Value* value_;
    };

    template <typename... Args>
    explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

    Access<T> lock() { return {mutex_, value_}; }
    Access<const T> lock() const { return {mutex_, value_}; }

    T copy() const { return *lock(); }

private:
    mutable std::mutex mutex_;
    T value_;
};

}  // namespace kelvaro
