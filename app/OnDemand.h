#pragma once

#include <functional>
#include <utility>

// An object made the first time it is used, or earlier by Make(). It reads
// like the pointer it holds. The main window's dialogs cost more to build
// than the window itself and are not needed to show it.
template <typename T> class OnDemand
{
public:
    explicit OnDemand(std::function<T *()> make) : make(std::move(make)) {}
    OnDemand(const OnDemand &) = delete;
    OnDemand &operator=(const OnDemand &) = delete;

    T *Make() const
    {
        if (!object)
            object = make();
        return object;
    }
    T *operator->() const { return Make(); }
    operator T *() const { return Make(); }

private:
    std::function<T *()> make;
    mutable T *object = nullptr;
};
