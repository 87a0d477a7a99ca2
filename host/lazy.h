#pragma once

#include <functional>
#include <memory>

namespace quib::host {

// A service made on first use, so start-up does not pay for what a session may never need.
template <typename T>
class Lazy {
public:
    explicit Lazy(std::function<std::unique_ptr<T>()> make) : make_(std::move(make)) {}

    T& get() const
    {
        if (!value_)
            value_ = make_();
        return *value_;
    }
    T& operator*() const { return get(); }
    T* operator->() const { return &get(); }
    // The service if it has been made; nothing is made by asking.
    T* ifMade() const { return value_.get(); }

private:
    std::function<std::unique_ptr<T>()> make_;
    // Shared only for its deleter, taken where T is complete: owners may hold a Lazy<T> of an
    // incomplete T.
    mutable std::shared_ptr<T> value_;
};

} // namespace quib::host
